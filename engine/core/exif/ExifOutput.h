#pragma once

#include <cstdint>

class TiffDirectory;
class TiffImageFile;

namespace Dovrin {

// Tag numbers the image writers set or remove in EXIF data.
struct ExifOutputTag {
    enum : uint32_t {
        ImageWidth = 256,
        ImageLength = 257,
        BitsPerSample = 258,
        Compression = 259,
        Photometric = 262,
        SamplesPerPixel = 277,
        RowsPerStrip = 278,
        ExifPointer = 34665,
        IsoSpeedRatings = 34855,
        MakerNote = 37500,
        PixelXDimension = 40962,
        PixelYDimension = 40963,
        ExposureIndex = 41493,
    };
};

// Removes the tags that describe the source's pixel layout (width, length,
// bits per sample, compression, photometric interpretation, samples per
// pixel, rows per strip): EXIF carried into a JPEG describes no strips.
void RemoveImageStructureTags(TiffDirectory* directory);

// Sets a LONG or SHORT scalar tag.
void SetLongTag(TiffDirectory* directory, uint32_t tag, uint32_t value);
void SetShortTag(TiffDirectory* directory, uint32_t tag, uint16_t value);

// Gives up a TIFF structure open for writing without writing anything more:
// frees its directories and releases the stream.
void AbandonTiffFile(TiffImageFile& file);

}  // namespace Dovrin
