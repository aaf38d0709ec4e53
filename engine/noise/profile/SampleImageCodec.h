#pragma once

#include <cstdint>

// Codes one 8-bit plane of a profile's sample image: each byte becomes its
// difference from the previous byte (modulo 256), and the differences are
// range coded with an adaptive 256-symbol model (increment 4, limit
// 0xFFFF). The coded bytes are part of the .dnp format, so the coder must
// stay bit for bit as it is.
class SampleImageCodec
{
public:
    static constexpr uint32_t SymbolCount = 256;
    static constexpr uint32_t Increment = 4;
    static constexpr uint32_t Limit = 0xFFFF;

    // Returns the number of coded bytes written; bytes beyond `capacity` are
    // dropped, so a full buffer returns exactly `capacity`.
    static int64_t Encode(const uint8_t* plane, int64_t length, uint8_t* output, int64_t capacity);

    // Decodes exactly `sampleCount` bytes into `output`, never reading beyond
    // coded[0..codedLength). Returns the decoder's state: 0 clean, 2 the
    // coded bytes ran out (the rest decoded from zeros), 1 corrupt data:
    // decoding stopped there and the remaining samples are 0.
    static int32_t Decode(const uint8_t* coded, int64_t codedLength, uint8_t* output,
                          int64_t sampleCount);
};
