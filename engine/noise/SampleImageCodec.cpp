/*
 * Codes a plane of bytes as differences between neighbouring samples through a range coder, and
 * restores it. Both directions must start from a zero predecessor and the same model settings, or
 * the decoded symbols no longer match.
 */
#include "noise/SampleImageCodec.h"

#include <cstring>

#include "noise/FrequencyModel.h"
#include "noise/RangeDecoder.h"
#include "noise/RangeEncoder.h"

int64_t SampleImageCodec::Encode(const uint8_t* plane, int64_t length, uint8_t* output,
                                 int64_t capacity)
{
    uint32_t counts[SymbolCount];
    FrequencyModel model;
    model.Init(SymbolCount, counts, nullptr, Increment, Limit, 1);
    RangeEncoder encoder;
    encoder.Init(nullptr, output, capacity > 0 ? static_cast<uint64_t>(capacity) : 0);
    uint8_t previous = 0;
    for (int64_t i = 0; i < length; ++i) {
        // The difference wraps modulo 256: after 250, a sample of 3 is coded as 9, and the
        // decoder's 250 + 9 wraps back to 3.
        encoder.Encode(model, static_cast<uint8_t>(plane[i] - previous));
        previous = plane[i];
    }
    encoder.Flush();
    return encoder.ByteCount();
}

int32_t SampleImageCodec::Decode(const uint8_t* coded, int64_t codedLength, uint8_t* output,
                                 int64_t sampleCount)
{
    uint32_t counts[SymbolCount];
    FrequencyModel model;
    model.Init(SymbolCount, counts, nullptr, Increment, Limit, 1);
    RangeDecoder decoder;
    decoder.Init(nullptr, coded, codedLength > 0 ? static_cast<uint64_t>(codedLength) : 0);
    uint8_t previous = 0;
    for (int64_t i = 0; i < sampleCount; ++i) {
        const int32_t symbol = decoder.Decode(model);
        if (symbol < 0) {
            // Later samples build on this one, so the rest is zeroed; those already decoded stay.
            std::memset(output + i, 0, static_cast<size_t>(sampleCount - i));
            return RangeDecoder::ErrorCorrupt;
        }
        previous = static_cast<uint8_t>(previous + symbol);
        output[i] = previous;
    }
    return decoder.ErrorState();
}
