#include "core/imagefiles/TiffRowConverter.h"

#include <cmath>
#include <cstring>

namespace Dovrin {

namespace {
// 1 / 2.2 as the single-precision value 0x3EE8BA2E.
const float FloatGammaExponent = 0.45454545f;
}  // namespace

TiffRowConverter::TiffRowConverter(Image& image, ImageBitDepth depth, uint16_t photometric,
                                   uint16_t samplesPerPixel)
    : image_(image),
      depth_(depth),
      whiteIsZero_(photometric == 0),
      threePlanes_(photometric == 2),
      samplesPerPixel_(samplesPerPixel) {}

int64_t TiffRowConverter::ContiguousRowBytes() const {
    return image_.width * samplesPerPixel_ * SampleBytes[depth_];
}

int64_t TiffRowConverter::PlaneRowBytes() const { return image_.width * SampleBytes[depth_]; }

float TiffRowConverter::MapFloat(float v) {
    // Not-a-number and infinite samples get defined values here, so that
    // nothing after the loader ever meets one (a single NaN would spread
    // through every sum of the filter it takes part in): NaN and -Inf are
    // black (0), +Inf is white, 1.0, the top of the range mapped to 255.
    if (!std::isfinite(v)) v = v > 0.0f ? 1.0f : 0.0f;
    const float g = v > 0.0f ? std::pow(v, FloatGammaExponent) : -std::pow(-v, FloatGammaExponent);
    return g * 255.0f;
}

void TiffRowConverter::Store(const uint8_t* row, int64_t y, int target, int64_t first, int64_t stride) {
    const int64_t w = image_.width;
    const bool invert = whiteIsZero_ && !threePlanes_;
    switch (depth_) {
    case BitDepth8: {
        uint8_t* d = image_.plane[target] + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t v = row[first + x * stride];
            d[x] = invert ? uint8_t(255 - v) : v;
        }
        break;
    }
    case BitDepth16: {
        uint16_t* d = reinterpret_cast<uint16_t*>(image_.plane[target]) + y * w;
        for (int64_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, row + 2 * (first + x * stride), 2);
            d[x] = invert ? uint16_t(65535 - v) : v;
        }
        break;
    }
    case BitDepthFloat: {
        float* d = reinterpret_cast<float*>(image_.plane[target]) + y * w;
        for (int64_t x = 0; x < w; ++x) {
            float v;
            std::memcpy(&v, row + 4 * (first + x * stride), 4);
            const float m = MapFloat(v);
            d[x] = invert ? 255.0f - m : m;
        }
        break;
    }
    }
}

void TiffRowConverter::ConvertContiguous(const uint8_t* row, int64_t y) {
    if (threePlanes_) {
        for (int k = 0; k < 3; ++k) Store(row, y, k, k, samplesPerPixel_);
    } else {
        // Greyscale with extra samples (grey plus alpha): the grey sample.
        Store(row, y, 0, 0, samplesPerPixel_);
    }
}

void TiffRowConverter::ConvertPlane(const uint8_t* row, int64_t y, int sample) {
    Store(row, y, threePlanes_ ? sample : 0, 0, 1);
}

}  // namespace Dovrin
