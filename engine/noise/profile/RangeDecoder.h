#pragma once

#include <cstdint>
#include <cstdio>

class FrequencyModel;

// Decoder matching RangeEncoder. Reading past the end of a memory source
// gives zeros (error state 2); past the end of a file 0xFF (error state 2).
// A value the model cannot hold marks the data corrupt (error state 1), and
// from then on every Decode returns -1 at once: the range is no longer
// meaningful, and shrinking it further would end in a division by zero.
class RangeDecoder
{
public:
    enum : int32_t { ErrorNone = 0, ErrorCorrupt = 1, ErrorInput = 2 };

    // file null: read from bytes[0..length).
    void Init(FILE* file, const uint8_t* bytes, uint64_t length);
    // Returns the symbol, or -1 with error state 1 when the data is corrupt.
    int32_t Decode(FrequencyModel& model);

    uint32_t ByteCount() const { return count; }
    int32_t ErrorState() const { return error; }

private:
    uint8_t Next();

    uint32_t low = 0;
    uint32_t code = 0;
    uint32_t range = 0;
    uint32_t count = 0;
    int32_t error = 0;
    FILE* file = nullptr;
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};
