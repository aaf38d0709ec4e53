/*
 * Narrows a 32-bit interval, low plus range, by each symbol's share of the model's total and emits
 * its top byte once settled. Init must come first and Flush last; without Flush the final symbols
 * cannot be decoded.
 */
#include "noise/profile/RangeEncoder.h"

#include "noise/profile/FrequencyModel.h"

void RangeEncoder::Init(FILE* outFile, uint8_t* outBuffer, uint64_t outCapacity)
{
    low = 0;
    range = 0xFFFFFFFFu;
    count = 0;
    error = ErrorNone;
    file = outFile;
    buffer = outBuffer;
    capacity = outBuffer ? outCapacity : 0;
}

void RangeEncoder::Emit(uint8_t byte)
{
    if (file) {
        if (putc(byte, file) == EOF)
            error = ErrorOutput;
        else
            ++count;
        return;
    }
    if (count < capacity)
        buffer[count++] = byte;
    else
        error = ErrorOutput;
}

int32_t RangeEncoder::Encode(FrequencyModel& model, int32_t symbol)
{
    if (symbol < 0 || static_cast<uint32_t>(symbol) >= model.SymbolCount() || model.Total() == 0) {
        error = ErrorSymbol;
        return -1;
    }
    // A model whose total exceeds the range (Init refused its counts) would
    // leave a zero range, and normalising that never ends.
    if (range / model.Total() == 0) {
        error = ErrorSymbol;
        return -1;
    }
    const uint32_t s = static_cast<uint32_t>(symbol);
    const uint32_t cumulative = model.CumulativeBelow(s);
    range /= model.Total();
    low += cumulative * range;
    range *= model.Count(s);
    for (;;) {
        if ((low ^ (low + range)) >= 0x1000000u) {
            if (range >= 0x10000u)
                break;
            // The top bytes still differ although the range is small: cut it at the next 64K
            // boundary so that no carry can follow. With low 0x12FFFFF0 and range 0x20 the range
            // becomes 0x10, and 0x12 can be emitted.
            range = (0u - low) & 0xFFFFu;
        }
        Emit(static_cast<uint8_t>(low >> 24));
        low <<= 8;
        range <<= 8;
    }
    model.Adapt(s);
    return 0;
}

void RangeEncoder::Flush()
{
    // All four bytes are needed because the decoder's code holds four.
    for (int i = 0; i < 4; ++i) {
        Emit(static_cast<uint8_t>(low >> 24));
        low <<= 8;
    }
}
