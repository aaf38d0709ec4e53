/*
 * Reads scanlines from the strips of a TIFF image and appends encoded data to its strips or tiles.
 * initImage has to run first, since it counts the strips and creates the codec that the other
 * methods work through. A read finds the strip of a row, loads it unless it is current, and
 * decodes forward to the row; the codec's row, rawCurrent and rawCount hold the place within the
 * strip. For writing, flushData passes the codec's pending bytes to appendToStrip, which also
 * updates the offset and count lists in the directory.
 */
#include "core/tiff/TiffImage.h"

#include "core/tiff/TiffBitReverse.h"
#include "core/tiff/TiffCodecNone.h"
#include "core/tiff/TiffCodecPackBits.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffIO.h"

#include <fcntl.h>

#include <new>

namespace {

TiffError general(const char* fmt, unsigned long a, unsigned long b)
{
    return TiffError::format(TiffErrorCode::General, fmt, a, b);
}

} // namespace

// A currentStrip of -1 matches no strip, so the first read has to load one.
TiffImage::TiffImage(TiffDirectory* directory, TiffIO* io, bool tiled)
    : directory(directory), io(io), stripsPerImage(0), stripCount(0), codecReady(0), postEncodePending(0),
      isTiled(tiled ? 1 : 0), unitSize(0), currentStrip(-1), currentTile(0)
{
}

TiffImage::~TiffImage() = default;

int32_t TiffImage::getUnitSize() const
{
    return unitSize;
}

// The tags are TileOffsets and StripOffsets; countsTag gives the matching byte counts.
uint32_t TiffImage::offsetsTag() const
{
    return isTiled ? 324 : 273;
}

uint32_t TiffImage::countsTag() const
{
    return isTiled ? 325 : 279;
}

void TiffImage::initImage()
{
    uint32_t n = 0;
    // Tag 323 is TileLength and 278 is RowsPerStrip. Without the tag the image counts one tile or
    // strip per sample.
    if (isTiled)
        n = directory->getTag(323) ? directory->numberOfTiles() : directory->getSamplesPerPixel();
    else
        n = directory->getTag(278) ? directory->numberOfStrips() : directory->getSamplesPerPixel();
    stripCount = n;
    stripsPerImage = n;
    // With separate planes the strips of one sample follow those of the one before. 12 strips and
    // 3 samples make 4 strips per plane.
    if (directory->getPlanarConfiguration() == 2) {
        const uint16_t samples = directory->getSamplesPerPixel();
        if (samples == 0)
            throw TiffError(TiffErrorCode::General, io->name + ": Zero samples per pixel");
        stripsPerImage = n / samples;
    }
    const uint16_t compression = directory->getCompression();
    // 1 stands for uncompressed data and 32773 for PackBits.
    if (compression == 1)
        codec = std::make_unique<TiffCodecNone>();
    else if (compression == 32773)
        codec = std::make_unique<TiffCodecPackBits>();
    else
        throw TiffError::format(TiffErrorCode::General, "%s: Unsupported tiff compression in file ;", io->name.c_str());
    if (!codec->initCodec(directory, io, this))
        throw TiffError::format(TiffErrorCode::General, "%s: Problem intializing codec in;", io->name.c_str());
    // The bound that follows grows with the stream: with a read limit of 1000 bytes, a row may
    // have up to 64063. A negative size turns into a huge unsigned one and is refused too.
    computeUnitSize();
    // Callers size their row buffer from this; a row that even PackBits at
    // its best (2 bytes for 128) could not have stored in the stream is a
    // hostile size, refused before anyone allocates for it.
    if (static_cast<uint64_t>(unitSize) / 64 > io->handle->readLimit())
        throw TiffError::format(TiffErrorCode::General, "%s: Row of %ld bytes larger than the data", io->name.c_str(),
            static_cast<long>(unitSize));
}

// Returns 1 for a decoded row and -1 when the codec gives up; bad arguments and bad file data
// raise instead.
int TiffImage::readScanline(void* buffer, uint32_t row, uint16_t sample)
{
    if (!checkRead(false))
        return -1;
    if (!seekRow(row, sample))
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    const int decoded = codec->decodeRow(out, unitSize, sample);
    // Keeps the codec's row in step, so reading the next row of the strip needs no seek.
    ++codec->row;
    if (decoded <= 0)
        return -1;
    codec->postDecode(out, unitSize);
    return 1;
}

// Returns true or raises; it has no false result.
bool TiffImage::checkRead(bool tiles) const
{
    if ((io->mode & O_ACCMODE) == O_WRONLY)
        throw TiffError(TiffErrorCode::General, io->name + ": File not open for reading");
    if (tiles != (isTiled != 0))
        throw TiffError(TiffErrorCode::General,
            io->name + (tiles ? ": Can not read tiles from a stripped image" : ": Can not read scanlines from a tiled image"));
    return true;
}

// Brings the codec to the start of the given row. Rows decode only forwards, so a later row is
// reached by skipping and an earlier one by starting its strip again.
bool TiffImage::seekRow(uint32_t row, uint16_t sample)
{
    const uint32_t length = directory->getImageLength();
    // Rows are counted in the codec's signed 32-bit row; larger ones are
    // out of range as well.
    if (row >= length || row >= static_cast<uint32_t>(INT32_MAX))
        throw general("%lu: Row out of range, max %lu", row, length);
    const uint32_t rowsPerStrip = directory->getRowsPerStrip();
    if (rowsPerStrip == 0)
        throw TiffError(TiffErrorCode::General, io->name + ": Zero rows per strip");
    // With 32 rows per strip, row 70 lies in strip 2. In separate planes of 4 strips each, sample
    // 1 moves that to strip 6. The sample has no effect when the samples are interleaved.
    uint64_t strip = row / rowsPerStrip;
    if (directory->getPlanarConfiguration() == 2) {
        const uint16_t samples = directory->getSamplesPerPixel();
        if (sample >= samples)
            throw general("%lu: Sample out of range, max %lu", sample, samples);
        strip += static_cast<uint64_t>(sample) * stripsPerImage;
    }
    if (strip >= stripCount)
        throw general("%lu: Strip out of range, max %lu", static_cast<unsigned long>(strip), stripCount);
    if (static_cast<int64_t>(strip) != currentStrip) {
        if (!fillStrip(static_cast<uint32_t>(strip)))
            return false;
    } else if (static_cast<int64_t>(row) < codec->row) {
        // The strip's raw bytes are still in the buffer, so going back needs no second read from
        // the stream.
        if (!startStrip(static_cast<uint32_t>(strip)))
            return false;
    }
    if (static_cast<int64_t>(row) != codec->row) {
        if (static_cast<int64_t>(row) < codec->row)
            throw general("%lu: Row before its strip, strip %lu", row, static_cast<unsigned long>(strip));
        // The codec is told how many rows to skip: 6 for row 70 when the strip starts at row 64.
        if (!codec->seekCodec(static_cast<int32_t>(row) - codec->row))
            return false;
        codec->row = static_cast<int32_t>(row);
    }
    return true;
}

// Loads the raw bytes of a strip into the codec's buffer and starts decoding it. The byte count
// and the offset come from the file and are checked before memory is spent on them.
bool TiffImage::fillStrip(uint32_t strip)
{
    uint32_t count = 0;
    uint32_t offset = 0;
    // Strip numbers come from rows and planes, the lists from the file:
    // both must agree before either list is indexed.
    if (strip >= stripCount || !directory->getLongAt(countsTag(), strip, count) ||
        !directory->getLongAt(offsetsTag(), strip, offset))
        throw general("%lu: Strip out of range, max %lu", strip, stripCount);
    // Counts above INT32_MAX turn negative here and are refused together with 0.
    const auto bytes = static_cast<int32_t>(count);
    if (bytes <= 0)
        throw TiffError::format(TiffErrorCode::BadStripByteCount, "%lu: Invalid strip byte count, strip %lu",
            static_cast<unsigned long>(count), static_cast<unsigned long>(strip));
    // A strip that cannot lie in the stream is refused before its buffer is
    // allocated.
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(bytes) > io->handle->readLimit())
        throw TiffError::format(TiffErrorCode::ReadError, "%s: Read error at scanline %lu", io->name.c_str(),
            static_cast<unsigned long>(codec->row));
    if (codec->rawDataSize < bytes) {
        // The old contents are about to go, so no strip may count as loaded if getting the new
        // buffer fails.
        currentStrip = -1;
        // A buffer supplied by a caller has a fixed size and is not replaced.
        if (!(io->flags & TiffIOFlag::OwnsRawBuffer))
            throw TiffError::format(TiffErrorCode::General, "%s: Data buffer too small to hold strip %lu",
                io->name.c_str(), static_cast<unsigned long>(strip));
        setupReadBuffer(nullptr, bytes);
    }
    if (readRawStrip(strip, codec->rawData, bytes) != bytes)
        return false;
    // The bits are reversed in place, once per load. Starting the same strip again must not repeat
    // this, which is why it is not part of startStrip.
    if (needsBitReverse())
        tiffReverseBits(codec->rawData, static_cast<size_t>(bytes));
    return startStrip(strip);
}

// Returns n or raises; a short read counts as an error. The buffer must have room for n bytes.
int32_t TiffImage::readRawStrip(uint32_t strip, uint8_t* buffer, int32_t n)
{
    uint32_t offset = 0;
    if (!directory->getLongAt(offsetsTag(), strip, offset))
        throw general("%lu: Strip out of range, max %lu", strip, stripCount);
    if (io->handle->seek(offset, 0) != offset)
        throw TiffError::format(TiffErrorCode::SeekError, "%s: Seek error at scanline %lu, strip %lu", io->name.c_str(),
            static_cast<unsigned long>(codec->row), static_cast<unsigned long>(strip));
    if (io->handle->read(buffer, n) != n)
        throw TiffError::format(TiffErrorCode::ReadError, "%s: Read error at scanline %lu", io->name.c_str(),
            static_cast<unsigned long>(codec->row));
    return n;
}

// Rewinds the codec to the first row of a strip whose bytes are already in the buffer.
bool TiffImage::startStrip(uint32_t strip)
{
    // The codec's setup is done once per image; if it fails, the next strip tries again.
    if (!codecReady) {
        if (!codec->setupDecode())
            return false;
        codecReady = 1;
    }
    if (stripsPerImage == 0)
        throw general("%lu: Strip out of range, max %lu", strip, 0);
    uint32_t count = 0;
    // rawCount is taken from this count, so it must not exceed the buffer that the codec reads
    // from.
    if (!directory->getLongAt(countsTag(), strip, count) || static_cast<int64_t>(count) > codec->rawDataSize)
        throw general("%lu: Strip out of range, max %lu", strip, stripCount);
    // The row restarts with each plane. Strip 6, with 4 strips per plane and 32 rows per strip, is
    // strip 2 of plane 1 and begins at row 64.
    const uint64_t firstRow = static_cast<uint64_t>(strip % stripsPerImage) * directory->getRowsPerStrip();
    if (firstRow >= static_cast<uint64_t>(INT32_MAX))
        throw general("%lu: Row out of range, max %lu", static_cast<unsigned long>(firstRow), INT32_MAX);
    currentStrip = static_cast<int32_t>(strip);
    codec->row = static_cast<int32_t>(firstRow);
    codec->rawCurrent = codec->rawData;
    codec->rawCount = static_cast<int32_t>(count);
    return codec->preDecode(static_cast<uint16_t>(strip / stripsPerImage));
}

// Installs the caller's buffer, or allocates one when given null. ownsRawData and the
// OwnsRawBuffer flag have to change together: fillStrip relies on the flag to know whether it may
// replace the buffer.
void TiffImage::setupReadBuffer(uint8_t* buffer, int32_t size)
{
    codec->freeRawData();
    if (buffer) {
        codec->rawData = buffer;
        codec->rawDataSize = size;
        codec->ownsRawData = false;
        io->flags &= ~TiffIOFlag::OwnsRawBuffer;
        return;
    }
    // Rounds up to whole kilobytes, so 1500 becomes 2048. The 64-bit sum cannot overflow near
    // INT32_MAX, and a result beyond that limit is refused below.
    const int64_t rounded = (static_cast<int64_t>(size) + 1023) / 1024 * 1024;
    uint8_t* made = nullptr;
    if (size >= 0 && rounded <= INT32_MAX) {
        try {
            // A failed allocation is turned into the library's own error, so callers have one
            // exception type to handle.
            made = new uint8_t[static_cast<size_t>(rounded)];
        } catch (const std::bad_alloc&) {
            made = nullptr;
        }
    }
    if (!made)
        throw TiffError::format(TiffErrorCode::NoDataBuffer, "%s: No space for data buffer at scanline %ld",
            io->name.c_str(), static_cast<long>(codec->row));
    codec->rawData = made;
    codec->rawDataSize = static_cast<int32_t>(rounded);
    codec->ownsRawData = true;
    io->flags |= TiffIOFlag::OwnsRawBuffer;
}

// The fill order values 1 and 2 equal the flag bits for the two orders, so a zero result means
// that they differ. A fill order of 2 against flag 0x1 gives 0, and the bits are reversed unless
// NoBitReverse is set.
bool TiffImage::needsBitReverse() const
{
    const uint16_t fillOrder = directory->getFillOrder();
    return !(fillOrder & (io->flags & TiffIOFlag::FillOrderMask)) && !(io->flags & TiffIOFlag::NoBitReverse);
}

// Returns false when nothing has been written yet, as well as when the codec fails.
bool TiffImage::flushData()
{
    if (!(io->flags & TiffIOFlag::BeenWriting))
        return false;
    // The codec finishes before rawCount is examined, so bytes it adds at this point are flushed
    // too.
    if (postEncodePending) {
        postEncodePending = 0;
        if (!codec->postEncode())
            return false;
    }
    if (codec->rawCount > 0) {
        if (needsBitReverse())
            tiffReverseBits(codec->rawData, static_cast<size_t>(codec->rawCount));
        // A currentStrip of -1 becomes the largest unsigned number, which appendToStrip refuses as
        // out of range.
        const auto strip = static_cast<uint32_t>(isTiled ? currentTile : currentStrip);
        if (!appendToStrip(strip, codec->rawData, codec->rawCount))
            return false;
    }
    codec->rawCount = 0;
    codec->rawCurrent = codec->rawData;
    return true;
}

bool TiffImage::appendToStrip(uint32_t strip, const uint8_t* data, int32_t n)
{
    // The limit of 2^24 strips keeps each of the two lists below at 64 MiB or less.
    if (strip >= stripCount || stripCount > (1u << 24) || n < 0)
        throw general("%lu: Strip out of range, max %lu", strip, stripCount);
    std::vector<uint32_t> offsets(stripCount, 0);
    std::vector<uint32_t> counts(stripCount, 0);
    for (uint32_t i = 0; i < stripCount; ++i) {
        directory->getLongAt(offsetsTag(), i, offsets[i]);
        directory->getLongAt(countsTag(), i, counts[i]);
    }
    uint64_t position = 0;
    // An offset of 0 means that the strip has no place yet, and it gets one at the end of the
    // stream. Otherwise the data continues behind what the strip holds: offset 8 with 100 bytes
    // continues at 108.
    if (offsets[strip] != 0) {
        position = static_cast<uint64_t>(offsets[strip]) + counts[strip];
        if (io->handle->seek(position, 0) != position)
            throw TiffError::format(TiffErrorCode::General, "%s: Seek error at scanline %lu", io->name.c_str(),
                static_cast<unsigned long>(codec->row));
    } else {
        position = io->handle->seek(0, 2);
        if (position > 0xFFFFFFFFu)
            throw TiffError::format(TiffErrorCode::General, "%s: Seek error at scanline %lu", io->name.c_str(),
                static_cast<unsigned long>(codec->row));
        offsets[strip] = static_cast<uint32_t>(position);
    }
    // The end of the data must fit in 32 bits as well, or later appends could not be addressed.
    if (position + static_cast<uint64_t>(n) > 0xFFFFFFFFu || io->handle->write(data, n) != n)
        throw TiffError::format(TiffErrorCode::General, "%s: Write error at scanline %lu", io->name.c_str(),
            static_cast<unsigned long>(codec->row));
    counts[strip] += static_cast<uint32_t>(n);
    // The lists reach the directory only after the write succeeded, so a failed write leaves its
    // tags as they were.
    directory->setTag(TiffLongListEntry(offsetsTag(), TiffFieldType::Long, stripCount, std::move(offsets)));
    directory->setTag(TiffLongListEntry(countsTag(), TiffFieldType::Long, stripCount, std::move(counts)));
    return true;
}
