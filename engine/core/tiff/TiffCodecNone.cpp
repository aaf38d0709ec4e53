/*
 * Copies strip bytes unchanged between the caller and the raw buffer. Rows, strips and tiles share
 * one decode and one encode routine, since raw data has no packets or row marks to respect.
 * Decoding uses up rawCount as rawCurrent advances; encoding raises both and has the image flush
 * the buffer whenever it is full.
 */
#include "core/tiff/TiffCodecNone.h"

#include "core/tiff/TiffError.h"
#include "core/tiff/TiffImage.h"

#include <algorithm>
#include <cstring>

int TiffCodecNone::decodeRow(uint8_t* buffer, int32_t n, uint16_t) { return dumpModeDecode(buffer, n); }
int TiffCodecNone::encodeRow(const uint8_t* buffer, int32_t n, uint16_t) { return dumpModeEncode(buffer, n); }
int TiffCodecNone::decodeStrip(uint8_t* buffer, int32_t n, uint16_t) { return dumpModeDecode(buffer, n); }
int TiffCodecNone::encodeStrip(const uint8_t* buffer, int32_t n, uint16_t) { return dumpModeEncode(buffer, n); }
int TiffCodecNone::decodeTile(uint8_t* buffer, int32_t n, uint16_t) { return dumpModeDecode(buffer, n); }
int TiffCodecNone::encodeTile(const uint8_t* buffer, int32_t n, uint16_t) { return dumpModeEncode(buffer, n); }
bool TiffCodecNone::seekCodec(int32_t rows) { return dumpModeSeek(rows); }

int TiffCodecNone::dumpModeDecode(uint8_t* buffer, int32_t n)
{
    // Checked before anything moves, so a failed call leaves the read position as it was.
    if (n < 0 || rawCount < n)
        throw TiffError::format(TiffErrorCode::General, "DumpModeDecode: Not enough data for scanline %d", row);
    // The caller may already be working in the raw buffer itself; then there is nothing to copy,
    // and memcpy must not be given overlapping ranges.
    if (n > 0 && buffer != rawCurrent)
        std::memcpy(buffer, rawCurrent, static_cast<size_t>(n));
    rawCurrent += n;
    rawCount -= n;
    return 1;
}

int TiffCodecNone::dumpModeEncode(const uint8_t* buffer, int32_t n)
{
    ensureWriteBuffer();
    while (n > 0) {
        if (rawCount >= rawDataSize && !image->flushData())
            return -1;
        // With 8000 of 8192 bytes gathered and 500 to write, the first chunk is 192 and the next
        // 308. The loop relies on flushData to reset rawCurrent and rawCount; otherwise the next
        // chunk would be empty.
        const int32_t chunk = std::min(n, rawDataSize - rawCount);
        std::memcpy(rawCurrent, buffer, static_cast<size_t>(chunk));
        rawCurrent += chunk;
        rawCount += chunk;
        buffer += chunk;
        n -= chunk;
        // Flushing as soon as the buffer fills means a successful call does not leave a full one
        // behind.
        if (rawCount >= rawDataSize && !image->flushData())
            return -1;
    }
    return 1;
}

bool TiffCodecNone::dumpModeSeek(int32_t rows)
{
    // The skip is checked against what the strip holds: a strip shorter
    // than its rows must not move the read pointer past the raw buffer.
    const int64_t bytes = static_cast<int64_t>(rows) * image->unitSize;
    // The product is taken in 64 bits, so a huge row count cannot wrap round and pass this test.
    // Passing it also means the byte count fits the 32-bit cast below.
    if (rows < 0 || bytes > rawCount)
        throw TiffError::format(TiffErrorCode::General, "DumpModeSeek: Not enough data for scanline %d", row);
    rawCurrent += bytes;
    rawCount -= static_cast<int32_t>(bytes);
    return true;
}
