/*
 * Converts an image plane to and from range-coded byte differences. Each call starts from a fresh
 * DeltaModel and a previous value of 0, so planes decode independently, and both directions must
 * feed the model the same symbols in the same order.
 */
#include "noise/profile/SampleImageCodec.h"

#include <cstring>

#include "noise/profile/FrequencyModel.h"
#include "noise/profile/RangeDecoder.h"
#include "noise/profile/RangeEncoder.h"

namespace {

// The adaptive model both directions start from, with its counts.
struct DeltaModel {
    uint32_t counts[SampleImageCodec::SymbolCount];
    FrequencyModel model;
    DeltaModel()
    {
        model.Init(SampleImageCodec::SymbolCount, counts, nullptr, SampleImageCodec::Increment,
                   SampleImageCodec::Limit, 1);
    }
    // The model keeps a pointer to `counts`.
    DeltaModel(const DeltaModel&) = delete;
    DeltaModel& operator=(const DeltaModel&) = delete;
};

// Buffer lengths arrive signed; a negative one holds nothing.
uint64_t BufferLength(int64_t length)
{
    // A plain cast would turn -1 into 2^64 - 1 and defeat the coders' bounds checks.
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

} // namespace

int64_t SampleImageCodec::Encode(const uint8_t* plane, int64_t length, uint8_t* output,
                                 int64_t capacity)
{
    DeltaModel delta;
    RangeEncoder encoder;
    encoder.Init(nullptr, output, BufferLength(capacity));
    uint8_t previous = 0;
    for (int64_t i = 0; i < length; ++i) {
        // The cast wraps: 3 after 250 gives -247, coded as 9, and Decode's 250 + 9 = 259 wraps
        // back to 3.
        encoder.Encode(delta.model, static_cast<uint8_t>(plane[i] - previous));
        previous = plane[i];
    }
    // Must precede ByteCount; even an empty plane yields these four bytes if they fit.
    encoder.Flush();
    return encoder.ByteCount();
}

int32_t SampleImageCodec::Decode(const uint8_t* coded, int64_t codedLength, uint8_t* output,
                                 int64_t sampleCount)
{
    DeltaModel delta;
    RangeDecoder decoder;
    decoder.Init(nullptr, coded, BufferLength(codedLength));
    uint8_t previous = 0;
    for (int64_t i = 0; i < sampleCount; ++i) {
        const int32_t symbol = decoder.Decode(delta.model);
        if (symbol < 0) {
            std::memset(output + i, 0, static_cast<size_t>(sampleCount - i));
            return RangeDecoder::ErrorCorrupt;
        }
        previous = static_cast<uint8_t>(previous + symbol);
        output[i] = previous;
    }
    // A complete stream leaves state 0: Init and the shifts read exactly as many bytes as the
    // encoder emitted, flush included.
    return decoder.ErrorState();
}
