/*
 * Supplies the defaults a strip codec inherits: hooks that simply succeed, byte swapping after
 * decoding, strip and tile sizes, and care of the raw buffer. The raw fields move together:
 * rawCurrent is the next position in rawData, and rawCount is the number of bytes left to decode
 * or gathered so far when encoding.
 */
#include "core/tiff/TiffCodec.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffSwap.h"

TiffCodec::TiffCodec()
    : directory(nullptr), io(nullptr), image(nullptr), row(-1), rawData(nullptr), rawDataSize(0), rawCurrent(nullptr),
      rawCount(0), ownsRawData(false)
{
}

TiffCodec::~TiffCodec()
{
    freeRawData();
}

void TiffCodec::freeRawData()
{
    // A borrowed buffer is merely forgotten. Clearing every field makes a second call harmless.
    if (ownsRawData)
        delete[] rawData;
    rawData = nullptr;
    rawDataSize = 0;
    rawCurrent = nullptr;
    rawCount = 0;
    ownsRawData = false;
}

void TiffCodec::ensureWriteBuffer()
{
    // An existing buffer is kept with its position and count, so encoders can call this at the
    // start of each piece of data.
    if (rawData)
        return;
    rawData = new uint8_t[8192];
    rawDataSize = 8192;
    ownsRawData = true;
    if (io)
        io->flags |= TiffIOFlag::OwnsRawBuffer;
    rawCurrent = rawData;
    rawCount = 0;
}

bool TiffCodec::initCodec(TiffDirectory* d, TiffIO* stream, TiffImage* owner)
{
    if (!directory) {
        directory = d;
        io = stream;
        image = owner;
    }
    return true;
}

bool TiffCodec::setupDecode() { return true; }
bool TiffCodec::setupEncode() { return true; }
bool TiffCodec::preDecode(uint16_t) { return true; }
bool TiffCodec::preEncode() { return true; }
bool TiffCodec::postEncode() { return true; }

void TiffCodec::postDecode(uint8_t* buffer, int32_t n)
{
    if (!io || !(io->flags & TiffIOFlag::Swab) || n <= 0)
        return;
    // The sample size of the first channel decides for the whole buffer; sizes other than 16 and
    // 32 bits are left as they are.
    const uint16_t bits = directory->firstBitsPerSample();
    // The division leaves an incomplete last sample untouched: 7 bytes at 16 bits swap 3 samples.
    if (bits == 16)
        swapArray16(buffer, static_cast<size_t>(n) / 2);
    else if (bits == 32)
        swapArray32(buffer, static_cast<size_t>(n) / 4);
}

void TiffCodec::closeCodec() {}

bool TiffCodec::seekCodec(int32_t)
{
    throw TiffError(TiffErrorCode::General, "Compression algorithm does not support random access");
}

void TiffCodec::cleanupCodec() {}

uint32_t TiffCodec::defaultStripSize(int32_t requested)
{
    if (requested > 0)
        return static_cast<uint32_t>(requested);
    const uint32_t scanline = directory->scanlineSize();
    // Also guards the division below against an empty scanline.
    if (scanline == 0)
        return 8192;
    // Aims at strips of about 8192 bytes but at least one row: a 3000-byte scanline gives 2 rows,
    // a 10000-byte one gives 0, raised to 1.
    const uint32_t rows = 8192 / scanline;
    return rows == 0 ? 1 : rows;
}

void TiffCodec::defaultTileSize(int32_t& width, int32_t& height)
{
    if (width <= 0)
        width = 256;
    if (height <= 0)
        height = 256;
    // Rounds up to a multiple of 16: 100 becomes 112, while 256 stays.
    width = (width + 15) & ~15;
    height = (height + 15) & ~15;
}
