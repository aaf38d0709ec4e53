#pragma once

#include <cstdint>
#include <cstdio>

class FrequencyModel;

// Carry-less adaptive range encoder of the profile's sample image. Bytes go
// either to an open file or to a memory buffer; a full buffer drops the
// remaining bytes and sets error state 2.
class RangeEncoder
{
public:
    enum : int32_t { ErrorNone = 0, ErrorSymbol = 1, ErrorOutput = 2 };

    // file null: write into buffer[0..capacity).
    void Init(FILE* file, uint8_t* buffer, uint64_t capacity);
    // Returns 0, or -1 with error state 1 when the symbol is not below n.
    int32_t Encode(FrequencyModel& model, int32_t symbol);
    // Emits the four bytes of low, most significant first.
    void Flush();

    uint32_t ByteCount() const { return count; }
    int32_t ErrorState() const { return error; }

private:
    void Emit(uint8_t byte);

    uint32_t low = 0;
    uint32_t range = 0;
    uint32_t count = 0;
    int32_t error = 0;
    FILE* file = nullptr;
    uint8_t* buffer = nullptr;
    uint64_t capacity = 0;
};
