/*
 * Saves an image as an uncompressed, interleaved TIFF, optionally with the source's EXIF data.
 * WriteTiffImage checks the image and runs WriteAttempt, which works on a temporary file: copied
 * EXIF tags first, then the layout tags, then strips of rows built by FillRow, and last the strip
 * offsets and sizes. Only a complete file is committed to the target path. When the copied EXIF
 * data is what made the attempt fail, a second attempt writes the pixels without it.
 */
#include "core/imagefiles/ImageEncoders.h"

#include "core/exif/ExifOutput.h"
#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/memory/Memory.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Dovrin {

namespace {

const int64_t StripTargetBytes = 65536;
// 1 / 2.2 as the reader's single-precision exponent; its inverse here makes
// a float file written by us load as the samples we were given.
const double ReaderGammaExponent = double(0.45454545f);

const uint32_t TagFillOrder = 266;
const uint32_t TagStripOffsets = 273;
const uint32_t TagStripByteCounts = 279;
const uint32_t TagXResolution = 282;
const uint32_t TagYResolution = 283;
const uint32_t TagPlanarConfiguration = 284;
const uint32_t TagResolutionUnit = 296;
const uint32_t TagExtraSamples = 338;
const uint32_t TagSampleFormat = 339;
const uint16_t ExtraSampleUnassociatedAlpha = 2;
const uint16_t SampleFormatFloat = 3;

// Tags of the source's main directory that describe its own pixel data and
// would be wrong, or dangerous, beside ours.
const uint32_t SourceLayoutTags[] = {
    254, 256, 257, 258, 259, 262, 263, 264, 265, 266, 273, 277, 278, 279, 280, 281, 284, 290, 291, 317, 318,
    319, 320, 321, 322, 323, 324, 325, 330, 338, 339, 340, 341, 347, 512, 513, 514, 515, 517, 518, 519, 520,
    521, 529, 530, 531, 532, 37724};

// Thrown out of the row loop so that a cancel shares the cleanup of a failure, yet its type keeps
// the two result codes apart.
struct TiffCancelled {};

double ExponentForFloat() { return 1.0 / ReaderGammaExponent; }

float LinearFromStored(float s) {
    // The inverse of the reader's g(v) x 255 with g(v) = v^(1/2.2), odd for
    // negative values.
    const double unit = double(s) / 255.0;
    // The sign is taken out first because pow gives NaN for a negative base with a fractional
    // exponent. A stored 255 becomes 1.0, and 127.5 becomes 0.5^2.2, about 0.218.
    const double v = unit > 0.0 ? std::pow(unit, ExponentForFloat()) : -std::pow(-unit, ExponentForFloat());
    return float(v);
}

// Zero, negative, NaN and infinite resolutions all become 72 per inch, the unit SetLayoutTags
// declares.
float SafeResolution(float r) { return std::isfinite(r) && r > 0.01f && r < 1.0e6f ? r : 72.0f; }

// The EXIF data to carry: the source's directory, or the first directory
// inside a JPEG source's "Exif" segment. False when there is none.
bool CopySourceExif(ImageIO& image, TiffDirectory* d) {
    if (image.exifDirectory != nullptr) {
        d->copyFrom(*image.exifDirectory);
    } else {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!image.FindExifSegment(data, length)) return false;
        TiffImageFile source;
        // A damaged segment must not stop the save: its exceptions end here, and a directory left
        // empty gives false below.
        try {
            source.openMemory(static_cast<const void*>(data), int64_t(length), "r");
            if (TiffDirectory* first = source.getDirectory(0)) d->copyFrom(*first);
        } catch (...) {
        }
        CloseQuietly(source);
    }
    // SetLayoutTags writes some of these only when they apply, so a source's ExtraSamples or
    // SampleFormat left here would survive into a file without alpha or with integer samples.
    for (uint32_t tag : SourceLayoutTags) d->removeTag(tag);
    if (d->tags.empty()) return false;
    // The EXIF block states the pixel size a second time; it has to match the image being saved,
    // not the source.
    if (TiffDirectory* sub = d->getSubDirectory(ExifOutputTag::ExifPointer, 0)) {
        SetLongTag(sub, ExifOutputTag::PixelXDimension, uint32_t(image.width));
        SetLongTag(sub, ExifOutputTag::PixelYDimension, uint32_t(image.height));
    }
    return true;
}

void SetLayoutTags(const ImageIO& image, TiffDirectory* d, int samples, uint32_t rowsPerStrip) {
    const uint16_t bits = uint16_t(8 * image.bytesPerSample);
    SetLongTag(d, ExifOutputTag::ImageWidth, uint32_t(image.width));
    SetLongTag(d, ExifOutputTag::ImageLength, uint32_t(image.height));
    // One value per sample: 16-bit colour with alpha gives 16, 16, 16, 16.
    d->setTag(TiffShortListEntry(ExifOutputTag::BitsPerSample, TiffFieldType::Short, uint32_t(samples),
                                 std::vector<uint16_t>(size_t(samples), bits)));
    SetShortTag(d, ExifOutputTag::Compression, 1);
    // 1 is black-is-zero and 2 is RGB. White-is-zero sources were already inverted on loading, so
    // 1 fits them too.
    SetShortTag(d, ExifOutputTag::Photometric, image.singlePlane ? 1 : 2);
    SetShortTag(d, TagFillOrder, 1);
    SetShortTag(d, ExifOutputTag::SamplesPerPixel, uint16_t(samples));
    SetLongTag(d, ExifOutputTag::RowsPerStrip, rowsPerStrip);
    d->setTag(TiffFloatEntry(TagXResolution, TiffFieldType::Rational, 1, SafeResolution(image.xResolution)));
    d->setTag(TiffFloatEntry(TagYResolution, TiffFieldType::Rational, 1, SafeResolution(image.yResolution)));
    SetShortTag(d, TagPlanarConfiguration, 1);
    SetShortTag(d, TagResolutionUnit, 2);
    if (image.alphaPlane != nullptr) SetShortTag(d, TagExtraSamples, ExtraSampleUnassociatedAlpha);
    // Without this tag a reader takes samples for unsigned integers.
    if (image.bitDepth == BitDepthFloat)
        d->setTag(TiffShortListEntry(TagSampleFormat, TiffFieldType::Short, uint32_t(samples),
                                     std::vector<uint16_t>(size_t(samples), SampleFormatFloat)));
}

// One row of interleaved samples in the file's (little-endian) order.
void FillRow(const ImageIO& image, int64_t y, int colours, uint8_t* out) {
    const int64_t w = image.width;
    const int64_t bytes = image.bytesPerSample;
    // A single-plane image points the spare entries at plane 0, so the missing planes are not
    // touched.
    const uint8_t* sources[4] = {image.plane[0], image.plane[colours == 3 ? 1 : 0],
                                 image.plane[colours == 3 ? 2 : 0], nullptr};
    // Alpha follows the last colour: index 1 for grey, 3 for colour. When it is null, `samples`
    // leaves it out of the loop.
    sources[colours] = image.alphaPlane;
    const int samples = colours + (image.alphaPlane != nullptr ? 1 : 0);
    for (int k = 0; k < samples; ++k) {
        const uint8_t* src = sources[k] + y * w * bytes;
        // Each plane fills its own place in every pixel: with 16-bit RGB, k = 1 starts at byte 2
        // and steps 6 bytes at a time.
        uint8_t* dst = out + k * bytes;
        const bool alpha = k == colours;
        for (int64_t x = 0; x < w; ++x, dst += samples * bytes) {
            if (image.bitDepth == BitDepthFloat) {
                float v;
                std::memcpy(&v, src + 4 * x, 4);
                // Colour samples undo the reader's power; alpha is linear 0..1.
                v = alpha ? v / 255.0f : LinearFromStored(v);
                std::memcpy(dst, &v, 4);
            } else {
                std::memcpy(dst, src + bytes * x, size_t(bytes));
            }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            std::reverse(dst, dst + bytes);
#endif
        }
    }
}

// Writes the file; SaveOk, SaveEncoderFailed or SaveCancelled. `exifRefused`
// is set when the EXIF data could not be written.
int32_t WriteAttempt(ImageIO& image, const char* path, bool keepMetadata, bool replaceExisting,
                     bool& exifRefused) {
    // Cleared on entry because the retry passes the same flag in again.
    exifRefused = false;
    SafeOutputFile output(path, replaceExisting);
    if (!output.Create()) return SaveEncoderFailed;
    output.ReleaseDescriptor();

    const int colours = image.singlePlane ? 1 : 3;
    const int samples = colours + (image.alphaPlane != nullptr ? 1 : 0);
    const int64_t rowBytes = image.width * samples * image.bytesPerSample;
    // Strip sizes are stored in 32 bits. A strip is either one row or at most 65536 bytes, so this
    // limit keeps the later casts exact.
    if (rowBytes > int64_t(0xFFFFFFFFu) / 2) return SaveEncoderFailed;
    // 1000 RGB pixels of 8 bits make 3000-byte rows, so 21 rows per strip. A row above 65536 bytes
    // gives 0, which is raised to one row.
    int64_t rowsPerStrip = StripTargetBytes / rowBytes;
    if (rowsPerStrip < 1) rowsPerStrip = 1;
    if (rowsPerStrip > image.height) rowsPerStrip = image.height;

    bool withExif = false;
    TiffImageFile file;
    // Declared outside the try block so that one Free serves success, cancel and failure alike.
    uint8_t* strip = nullptr;
    int32_t code = SaveOk;
    try {
        file.open(output.TemporaryPath(), "w");
        TiffDirectory* d = file.addDirectory();
        if (keepMetadata) withExif = CopySourceExif(image, d);
        // Comes after the EXIF copy so that the layout describes the pixels written here.
        SetLayoutTags(image, d, samples, uint32_t(rowsPerStrip));

        strip = static_cast<uint8_t*>(::Malloc(rowsPerStrip * rowBytes, ::TagMayFail));
        if (strip == nullptr) throw TiffError(TiffErrorCode::NoDataBuffer, "No strip buffer");
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> counts;
        for (int64_t y0 = 0; y0 < image.height; y0 += rowsPerStrip) {
            // The last strip may be shorter: 50 rows at 21 per strip give 21, 21 and 8.
            const int64_t rows = std::min(rowsPerStrip, image.height - y0);
            for (int64_t r = 0; r < rows; ++r) {
                // Asked once per row, so a cancel waits for one row at most, not a whole strip.
                if (image.cancelSave.load()) throw TiffCancelled();
                FillRow(image, y0 + r, colours, strip + r * rowBytes);
            }
            const uint32_t n = uint32_t(rows * rowBytes);
            offsets.push_back(file.appendStripData(strip, n));
            counts.push_back(n);
        }
        const uint32_t strips = uint32_t(offsets.size());
        // The offsets are known only once the strips are in the file, so these two tags are set
        // last, just before closing.
        d->setTag(TiffLongListEntry(TagStripOffsets, TiffFieldType::Long, strips, offsets));
        d->setTag(TiffLongListEntry(TagStripByteCounts, TiffFieldType::Long, strips, counts));
        // Closed inside the try block so that an error thrown here still counts as a failed save.
        file.closeFile();
    } catch (const TiffCancelled&) {
        code = SaveCancelled;
    } catch (const TiffError& e) {
        code = SaveEncoderFailed;
        // Errors of the structure itself (a value that has no TIFF form)
        // come from the copied EXIF data; storage errors are the disk's.
        exifRefused = withExif && e.code != TiffErrorCode::WriteError && e.code != TiffErrorCode::SeekError &&
                      e.code != TiffErrorCode::OpenError && e.code != TiffErrorCode::NoDataBuffer;
    } catch (...) {
        code = SaveEncoderFailed;
    }
    ::Free(strip);
    if (code != SaveOk) {
        AbandonTiffFile(file);
        output.Discard();
        return code;
    }
    // The last point at which a cancel counts; after this the target may be replaced.
    if (image.cancelSave.load()) return SaveCancelled;
    if (output.Commit()) return SaveOk;
    // Besides the codes named above, a refused Commit gives SaveExists when the target was already
    // there.
    return output.TargetExisted() ? SaveExists : SaveEncoderFailed;
}

}  // namespace

int32_t WriteTiffImage(ImageIO& image, const char* path, bool keepMetadata, bool replaceExisting) {
    // Both sizes go into 32-bit tags, and a zero width would make WriteAttempt divide by a row
    // size of zero.
    if (!image.HoldsPixels() || image.width <= 0 || image.height <= 0 || image.width > 0xFFFFFFFFll ||
        image.height > 0xFFFFFFFFll || !IsValidBitDepth(image.bitDepth))
        return SaveEncoderFailed;
    bool exifRefused = false;
    // There are two attempts at most: without metadata the flag stays false.
    int32_t code = WriteAttempt(image, path, keepMetadata, replaceExisting, exifRefused);
    // EXIF that cannot be written costs the EXIF data, not the file.
    if (code == SaveEncoderFailed && exifRefused)
        code = WriteAttempt(image, path, false, replaceExisting, exifRefused);
    return code;
}

}  // namespace Dovrin
