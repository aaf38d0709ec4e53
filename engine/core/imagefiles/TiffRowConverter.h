#pragma once

#include "core/image/Image.h"

#include <cstdint>

namespace Dovrin {

// Turns one decoded TIFF row into image samples, for both TIFF paths (the
// engine's own strip reader and libtiff): 8-bit and 16-bit samples as they
// are, float samples through a 1/2.2 power onto the 0..255 scale;
// white-is-zero greyscale is inverted. Rows are read from byte buffers that
// need not be aligned.
class TiffRowConverter {
public:
    // `depth` is the image's sample format; `photometric` 0, 1 or 2;
    // `samplesPerPixel` the stride of contiguous rows.
    TiffRowConverter(Image& image, ImageBitDepth depth, uint16_t photometric, uint16_t samplesPerPixel);

    // Bytes one contiguous row must hold, and one row of one sample plane.
    int64_t ContiguousRowBytes() const;
    int64_t PlaneRowBytes() const;

    // A contiguous row (all samples of each pixel together) into row y.
    void ConvertContiguous(const uint8_t* row, int64_t y);
    // One row of sample plane `sample` (0, 1, 2) into image plane `sample`.
    void ConvertPlane(const uint8_t* row, int64_t y, int sample);

    // The float mapping g(v) x 255; NaN and -Inf count as 0, +Inf as 1.
    static float MapFloat(float v);

private:
    void Store(const uint8_t* row, int64_t y, int target, int64_t first, int64_t stride);

    Image& image_;
    ImageBitDepth depth_;
    bool whiteIsZero_;
    bool threePlanes_;
    int64_t samplesPerPixel_;
};

}  // namespace Dovrin
