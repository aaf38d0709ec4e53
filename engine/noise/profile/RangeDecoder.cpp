/*
 * Turns range-coded bytes back into symbols, mirroring RangeEncoder step by step. Init loads four
 * bytes into code; Decode locates code within the current range, narrows low and range to the
 * symbol found, and shifts in new bytes as the leading ones settle.
 */
#include "noise/profile/RangeDecoder.h"

#include "noise/profile/FrequencyModel.h"

void RangeDecoder::Init(FILE* inFile, const uint8_t* inBytes, uint64_t inLength)
{
    low = 0;
    range = 0xFFFFFFFFu;
    count = 0;
    error = ErrorNone;
    file = inFile;
    bytes = inBytes;
    // A null pointer counts as empty, so without a file even Init's first read sets ErrorInput.
    length = inBytes ? inLength : 0;
    position = 0;
    code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | Next();
}

uint8_t RangeDecoder::Next()
{
    if (file) {
        int c = getc(file);
        if (c == EOF) {
            error = ErrorInput;
            return 0xFF;
        }
        ++count;
        return static_cast<uint8_t>(c);
    }
    if (position >= length) {
        error = ErrorInput;
        return 0;
    }
    ++count;
    return bytes[position++];
}

int32_t RangeDecoder::Decode(FrequencyModel& model)
{
    const uint32_t total = model.Total();
    // ErrorInput does not stop decoding; only corruption is final.
    if (error == ErrorCorrupt || total == 0 || range / total == 0) {
        error = ErrorCorrupt;
        return -1;
    }
    range /= total;
    const uint32_t value = (code - low) / range;
    if (value >= total) {
        error = ErrorCorrupt;
        return -1;
    }
    uint32_t cumulative = 0;
    const uint32_t s = model.FindSymbol(value, &cumulative);
    low += cumulative * range;
    range *= model.Count(s);
    for (;;) {
        if ((low ^ (low + range)) >= 0x1000000u) {
            if (range >= 0x10000u)
                break;
            range = (0u - low) & 0xFFFFu;
        }
        if (range == 0) {
            // Cannot happen with a sound model; stop rather than spin.
            error = ErrorCorrupt;
            return -1;
        }
        code = (code << 8) | Next();
        low <<= 8;
        range <<= 8;
    }
    // Adapting comes last, as in the encoder, so that both sides code each symbol with equal
    // counts.
    model.Adapt(s);
    return static_cast<int32_t>(s);
}
