#include "core/imagefiles/ImageIO.h"

#include "core/exif/ExifTagValue.h"
#include "core/files/FileIO.h"
#include "core/imagefiles/TiffRowConverter.h"
#include "core/memory/Memory.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffImageFile.h"

#include <cmath>
#include <sys/stat.h>

#include <new>
#include <vector>

namespace Dovrin {

namespace {

const uint32_t TagBitsPerSample = 258;
const uint32_t TagCompression = 259;
const uint32_t TagPhotometric = 262;
const uint32_t TagSamplesPerPixel = 277;
const uint32_t TagXResolution = 282;
const uint32_t TagYResolution = 283;
const uint32_t TagResolutionUnit = 296;
const uint32_t TagSubIfds = 330;
const uint32_t TagSampleFormat = 339;
const uint32_t TagImageSourceData = 37724;
const uint32_t LayerDataMinimumCount = 128;

const uint16_t CompressionNone = 1;
const uint16_t CompressionLzw = 5;
const uint16_t CompressionDeflate = 8;
const uint16_t CompressionPackBits = 32773;

const uint16_t SampleFormatUnsigned = 1;
const uint16_t SampleFormatFloat = 3;
const uint16_t SampleFormatVoid = 4;

// How many decoded bytes one stored byte can give at most: PackBits
// repeats a byte up to 128 times in a 2-byte packet; LZW codes of up to 12
// bits grow by one byte each until the table resets; Deflate copies at most
// 258 bytes with a few bits.
uint64_t MaxCompressionRatio(uint16_t compression) {
    switch (compression) {
    case CompressionPackBits: return 64;
    case CompressionLzw: return 1400;
    case CompressionDeflate: return 1100;
    default: return 1;
    }
}

// A refusal with its load code, raised inside the reader and turned into
// the result in one place.
struct TiffRefusal {
    int32_t code;
};

[[noreturn]] void Refuse(int32_t code) { throw TiffRefusal{code}; }

// The SampleFormat of every sample, when the tag says one thing for all.
uint16_t SampleFormatOf(const TiffDirectory* d) {
    std::vector<uint32_t> formats;
    if (!ExifTagUnsignedList(d, TagSampleFormat, TiffFieldType::Short, formats) || formats.empty())
        return SampleFormatUnsigned;
    for (uint32_t f : formats)
        if (f != formats[0]) return 0;
    return uint16_t(formats[0]);
}

// Samples this reader can take: 8 and 16-bit unsigned integers and 32-bit
// floats. 32-bit integers, 16-bit half floats and signed samples would
// decode as noise.
ImageBitDepth DepthOf(const TiffDirectory* d) {
    const uint16_t bits = d->firstBitsPerSample();
    const uint16_t format = SampleFormatOf(d);
    if (bits == 8 || bits == 16) {
        if (format != SampleFormatUnsigned && format != SampleFormatVoid) Refuse(LoadBadTiff);
        return bits == 8 ? BitDepth8 : BitDepth16;
    }
    if (bits == 32 && format == SampleFormatFloat) return BitDepthFloat;
    Refuse(LoadBadTiff);
}

// Uncompressed and PackBits strips must lie inside the file: a hostile byte
// count would otherwise size the strip buffer.
void CheckStripsInsideFile(const TiffDirectory* d, int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_size < 0) Refuse(LoadBadTiff);
    const uint64_t fileSize = uint64_t(status.st_size);
    const std::vector<uint32_t> offsets = d->getStripOffsets();
    const std::vector<uint32_t> counts = d->getStripByteCounts();
    if (offsets.size() < counts.size()) Refuse(LoadBadTiff);
    for (size_t i = 0; i < counts.size(); ++i)
        if (uint64_t(offsets[i]) + counts[i] > fileSize) Refuse(LoadBadTiff);
}

void DecodeOwnStrips(ImageIO& image, TiffDirectory* d, TiffRowConverter& converter, bool planar, int planes,
                     const std::atomic<bool>& cancel) {
    TiffImage* tiffImage = d->getImage();
    if (tiffImage == nullptr) Refuse(LoadBadTiff);
    const int64_t scanline = d->scanlineSize();
    // The library's idea of a row must hold what the converter reads.
    if (scanline < (planar ? converter.PlaneRowBytes() : converter.ContiguousRowBytes())) Refuse(LoadBadTiff);
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    for (int sample = 0; sample < (planar ? planes : 1); ++sample) {
        for (int64_t y = 0; y < image.height; ++y) {
            if (cancel.load()) return;
            if (tiffImage->readScanline(row.data(), uint32_t(y), uint16_t(sample)) != 1) Refuse(LoadBadTiff);
            if (planar) converter.ConvertPlane(row.data(), y, sample);
            else converter.ConvertContiguous(row.data(), y);
        }
    }
}

int32_t ReadTiffFile(ImageIO& image, TiffImageFile& file, int fd, const char* path, bool decode) {
    const int own = DuplicateFromStart(fd);
    if (own < 0) Refuse(LoadBadTiff);
    file.openDescriptor(own, path != nullptr ? path : "", "r");
    TiffDirectory* d = file.getDirectory(0);
    if (d == nullptr) Refuse(LoadBadTiff);
    if (d->isTiled()) Refuse(LoadBadTiff);

    image.KeepExifDirectory(d);
    image.exifDirectory->removeTag(TagSubIfds);

    const int64_t width = d->getImageWidth();
    const int64_t height = d->getImageLength();

    const TiffTagEntry* layers = d->getTag(TagImageSourceData);
    if (layers != nullptr && layers->type == TiffFieldType::Undefined && layers->count >= LayerDataMinimumCount)
        Refuse(LoadTiffLayers);

    const uint16_t compression = d->getCompression();
    if (d->getTag(TagCompression) != nullptr && compression != CompressionNone && compression != CompressionLzw &&
        compression != CompressionDeflate && compression != CompressionPackBits)
        Refuse(LoadTiffCompression);

    if (d->getTag(TagPhotometric) == nullptr) Refuse(LoadBadTiff);
    const uint16_t photometric = d->getPhotometric();
    if (photometric > 2) Refuse(LoadBadTiff);

    if (d->getTag(TagBitsPerSample) == nullptr) Refuse(LoadBadTiff);
    const ImageBitDepth depth = DepthOf(d);

    const uint16_t samplesPerPixel = d->getSamplesPerPixel();
    const bool grey = photometric != 2;
    if (!grey && (d->getTag(TagSamplesPerPixel) == nullptr || (samplesPerPixel != 3 && samplesPerPixel != 4)))
        Refuse(LoadTiffSamples);
    // A greyscale file without samples has nothing to read.
    if (grey && samplesPerPixel == 0) Refuse(LoadBadTiff);

    if (decode) {
        const uint64_t stored = uint64_t(width) * uint64_t(height) * SampleBytes[depth] * (grey ? 1 : 3);
        if (width == 0 || height == 0 || !PlaneSizeAcceptable(width, height, SampleBytes[depth]) ||
            !DecodedSizePlausible(stored, FileSizeOf(fd), MaxCompressionRatio(compression)) ||
            !image.Allocate(width, height, depth, grey, false, true))
            Refuse(LoadBadTiff);
    } else {
        image.SetHeaderOnly(width, height, depth, grey, false);
    }

    float xr = 0, yr = 0;
    if (ExifTagFloat(d, TagXResolution, xr) && ExifTagFloat(d, TagYResolution, yr)) {
        // libtiff writes YResolution 0 when only XResolution was set: one
        // axis without a usable value means square pixels, none means the
        // default stays.
        const bool xUsable = std::isfinite(xr) && xr > 0.0f;
        const bool yUsable = std::isfinite(yr) && yr > 0.0f;
        if (xUsable || yUsable) {
            image.xResolution = xUsable ? xr : yr;
            image.yResolution = yUsable ? yr : xr;
        }
    }
    uint16_t unit = 0;
    if (ExifTagShort(d, TagResolutionUnit, unit) && unit == 3) {
        image.xResolution *= 2.54f;
        image.yResolution *= 2.54f;
    }

    const uint16_t planarConfiguration = d->getPlanarConfiguration();
    if (planarConfiguration != 1 && planarConfiguration != 2) Refuse(LoadBadTiff);

    if (decode) {
        if (compression == CompressionLzw || compression == CompressionDeflate) {
            if (!ReadTiffWithLibtiff(fd, path, &image, &image.cancelLoad) && !image.cancelLoad.load())
                Refuse(LoadBadTiff);
        } else {
            CheckStripsInsideFile(d, fd);
            TiffRowConverter converter(image, depth, photometric, samplesPerPixel);
            DecodeOwnStrips(image, d, converter, planarConfiguration == 2, grey ? 1 : 3, image.cancelLoad);
        }
    }

    image.sourceType = FileTypeTiff;
    // Marked before the steps below can fail, so that the caller's Clear
    // frees the planes.
    if (decode) {
        image.allocated = true;
        image.swappedOut = false;
    }
    image.ReadExifSummary(d);
    file.closeFile();
    return LoadOk;
}

}  // namespace

ImageIOResult ImageIO::ReadTiff(int fd, const char* path, bool decode) {
    ImageIOResult result;
    TiffImageFile file;
    try {
        result.code = ReadTiffFile(*this, file, fd, path, decode);
    } catch (const TiffRefusal& refusal) {
        result.code = refusal.code;
    } catch (...) {
        // TIFF library errors, refused allocations: not readable as TIFF.
        result.code = LoadBadTiff;
    }
    if (result.code != LoadOk) {
        try {
            file.closeFile();
        } catch (...) {
        }
        Clear();
        return result;
    }
    return FinishRead(result, decode);
}

}  // namespace Dovrin
