/*
 * Packs and unpacks byte runs. A packet starts with a signed header: 0 to 127 announces header + 1
 * literal bytes, -127 to -1 one byte to be repeated 1 - header times, and -128 is skipped. All
 * decoding goes through packBitsDecode. Strips and tiles are encoded through encodeChunks, which
 * calls packBitsEncode a row at a time, so preEncode must have set the row size first.
 */
#include "core/tiff/TiffCodecPackBits.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffImage.h"

#include <algorithm>
#include <cstring>

bool TiffCodecPackBits::preEncode()
{
    const uint32_t size = directory->isTiled() ? directory->tileRowSize() : directory->scanlineSize();
    // Capped because the size is an unsigned 32-bit value and rowSize is signed.
    rowSize = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
    return true;
}

int TiffCodecPackBits::decodeRow(uint8_t* buffer, int32_t n, uint16_t) { return packBitsDecode(buffer, n); }
int TiffCodecPackBits::encodeRow(const uint8_t* buffer, int32_t n, uint16_t) { return packBitsEncode(buffer, n); }
int TiffCodecPackBits::decodeStrip(uint8_t* buffer, int32_t n, uint16_t) { return packBitsDecode(buffer, n); }
int TiffCodecPackBits::encodeStrip(const uint8_t* buffer, int32_t n, uint16_t) { return encodeChunks(buffer, n); }
int TiffCodecPackBits::decodeTile(uint8_t* buffer, int32_t n, uint16_t) { return packBitsDecode(buffer, n); }
int TiffCodecPackBits::encodeTile(const uint8_t* buffer, int32_t n, uint16_t) { return encodeChunks(buffer, n); }

int TiffCodecPackBits::encodeChunks(const uint8_t* buffer, int32_t n)
{
    // A row size of zero would make every step empty and the loop endless, so the whole input then
    // counts as one chunk. With rows of 100, an input of 250 is packed as 100, 100 and 50, and no
    // packet crosses a row boundary.
    const int32_t chunk = rowSize > 0 ? rowSize : n;
    while (n > 0) {
        const int32_t take = std::min(chunk, n);
        if (packBitsEncode(buffer, take) < 0)
            return -1;
        buffer += take;
        n -= take;
    }
    return 1;
}

int TiffCodecPackBits::packBitsDecode(uint8_t* buffer, int32_t n)
{
    // Works on local copies of the read position; they are written back before the shortage test,
    // so the fields match what was consumed even when it throws.
    const uint8_t* in = rawCurrent;
    int32_t inLeft = rawCount;
    uint8_t* out = buffer;
    int32_t left = n;
    while (left > 0 && inLeft > 0) {
        // The cast gives the header its sign: 0xFE is -2, a run of 3 bytes.
        const int header = static_cast<int8_t>(*in++);
        --inLeft;
        if (header == -128)
            continue;
        if (header < 0) {
            // A run header without its byte ends the loop; the row is then still short, and the
            // test after the loop reports it.
            if (inLeft < 1)
                break;
            const uint8_t value = *in++;
            --inLeft;
            // A run longer than the row has left is cut at the row's end.
            const int32_t put = std::min(1 - header, left);
            std::memset(out, value, static_cast<size_t>(put));
            out += put;
            left -= put;
        } else {
            // A literal is taken only as far as the strip holds bytes and
            // the row has room; the rest of it is passed over.
            const int32_t available = std::min(header + 1, inLeft);
            const int32_t put = std::min(available, left);
            std::memcpy(out, in, static_cast<size_t>(put));
            out += put;
            left -= put;
            in += available;
            inLeft -= available;
        }
    }
    rawCurrent = const_cast<uint8_t*>(in);
    rawCount = inLeft;
    if (left > 0)
        throw TiffError::format(TiffErrorCode::General, "PackBitsDecode: Not enough data for scanline %d", row);
    return 1;
}

// Appends packets for one piece of input to the raw buffer. Base means no packet can be extended,
// Literal that the one at lastLiteral is open, Run that a run was written last, and LiteralRun
// that a run directly follows an open literal and may still be merged into it. The state is local,
// so packets are not extended across calls.
int TiffCodecPackBits::packBitsEncode(const uint8_t* in, int32_t n)
{
    ensureWriteBuffer();
    enum State { Base, Literal, Run, LiteralRun };
    State state = Base;
    uint8_t* out = rawCurrent;
    uint8_t* const limit = rawData + rawDataSize;
    uint8_t* lastLiteral = nullptr;
    while (n > 0) {
        const uint8_t value = *in++;
        --n;
        int32_t length = 1;
        // Measures the whole run of equal bytes, which may exceed what one packet can hold.
        while (n > 0 && *in == value) {
            ++length;
            ++in;
            --n;
        }
        for (;;) {
            // Tested before each step, because a step writes at most two bytes.
            if (out + 2 >= limit) {
                // Full: flush what is finished; an open literal moves to the
                // front of the emptied buffer so that it can still grow.
                if (state == Literal || state == LiteralRun) {
                    const auto keep = static_cast<int32_t>(out - lastLiteral);
                    // Counts the bytes up to the open literal, so that the flush writes finished
                    // packets and leaves the literal out.
                    rawCount += static_cast<int32_t>(lastLiteral - rawCurrent);
                    uint8_t* const old = lastLiteral;
                    if (!image->flushData())
                        return -1;
                    // The flushed buffer is reused, so source and target may overlap, which
                    // memmove allows.
                    std::memmove(rawCurrent, old, static_cast<size_t>(keep));
                    lastLiteral = rawCurrent;
                    out = rawCurrent + keep;
                } else {
                    rawCount += static_cast<int32_t>(out - rawCurrent);
                    if (!image->flushData())
                        return -1;
                    out = rawCurrent;
                }
            }
            bool again = false;
            switch (state) {
            case Base:
            case Run:
            case Literal:
                if (length > 1) {
                    state = state == Literal ? LiteralRun : Run;
                    // A packet holds at most 128 repeats: a run of 300 becomes 128, 128 and 44,
                    // with headers -127, -127 and -43.
                    const int32_t run = std::min(length, 128);
                    *out++ = static_cast<uint8_t>(1 - run);
                    *out++ = value;
                    length -= run;
                    again = length > 0;
                    // The run goes on past this packet, so it cannot be the run of two that a
                    // literal may absorb.
                    if (again && state == LiteralRun)
                        state = Run;
                } else if (state == Literal) {
                    // The header holds the count less one, so adding a byte raises it by one.
                    ++*lastLiteral;
                    *out++ = value;
                    // 127 stands for 128 bytes, the most a literal can hold; the next byte must
                    // open a new packet.
                    if (*lastLiteral == 127)
                        state = Base;
                } else {
                    lastLiteral = out;
                    *out++ = 0;
                    *out++ = value;
                    state = Literal;
                }
                break;
            case LiteralRun:
                // A literal, a run of exactly two and a single byte: the
                // run joins the literal, which is shorter than two packets.
                if (length == 1 && out[-2] == static_cast<uint8_t>(-1) && *lastLiteral < 126) {
                    *lastLiteral = static_cast<uint8_t>(*lastLiteral + 2);
                    // The limit of 126 above keeps the sum at 127 or less; at 127 the literal is
                    // full and is closed.
                    state = *lastLiteral == 127 ? Base : Literal;
                    // Overwrites the run's header with its value, turning the pair into two
                    // literal bytes. For A B B C the buffer goes from 00 A FF B to 02 A B B, and C
                    // then makes it 03 A B B C: five bytes instead of six.
                    out[-2] = out[-1];
                } else {
                    state = Run;
                }
                // This state writes nothing for the pending byte, so the loop must pass again in
                // the new state.
                again = true;
                break;
            }
            if (!again)
                break;
        }
    }
    // Adds the bytes written since the last flush. They stay in the buffer for later calls to
    // append to, until it fills or is flushed elsewhere.
    rawCount += static_cast<int32_t>(out - rawCurrent);
    rawCurrent = out;
    return 1;
}
