#pragma once

#include <cstdint>

namespace Dovrin {

class ImageIO;

// The PNG, TIFF and BMP encoders behind ImageIO::Save. Each writes the
// whole file under a temporary name beside `path` and renames it into place
// only when complete, and returns SaveOk, SaveEncoderFailed or
// SaveCancelled (the image's cancelSave flag is looked at before each row);
// on anything but SaveOk an existing file at `path` is left as it was. With
// `replaceExisting` false the move into place refuses a file that is at
// `path` by then, and the encoder returns SaveExists.

// PNG through libpng: 8-bit and 16-bit images as they are, float images as
// 16 bits; the alpha plane; compression level from `quality` (0..9, any
// other value gives zlib's default); the resolution as pHYs; with
// `keepMetadata` also the source's ancillary chunks that may be copied to an
// image whose pixels changed. The image data is compressed on the engine's
// worker threads (WorkerThreadCount) as one standard zlib stream
// (PngParallelDeflate); libpng writes the chunks around it.
int32_t WritePngImage(ImageIO& image, const char* path, bool keepMetadata, bool replaceExisting);

// TIFF through the engine's TIFF library, little-endian, uncompressed
// strips: 8-bit, 16-bit or float samples (float samples undo the reader's
// 1/2.2 power), the alpha plane as an extra sample, and with `keepMetadata`
// the source's EXIF directory and its sub-directories. EXIF that cannot be
// written costs the EXIF data, not the file.
int32_t WriteTiffImage(ImageIO& image, const char* path, bool keepMetadata, bool replaceExisting);

// BMP (Windows 3.x header): 8-bit grey with a grey palette, 24-bit RGB, or
// 32-bit BGRA with an alpha plane; 16-bit and float samples rounded to 8 bits.
int32_t WriteBmpImage(ImageIO& image, const char* path, bool replaceExisting);

}  // namespace Dovrin
