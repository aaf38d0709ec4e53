/*
 * Builds engine images whose pixels come from a function of position and plane, for tests that
 * need known contents. Storage is allocated first, then filled plane by plane, and the fingerprint
 * is updated last, after the direct writes. Values are converted without clamping, so they must
 * fit the chosen depth.
 */
#pragma once

#include "core/image/Image.h"

#include <cstdint>
#include <functional>
#include <memory>

// Engine images for GUI tests, filled by a function of (x, y, plane); plane 3
// is the fourth buffer.
inline std::unique_ptr<Image> MakeTestImage(int width, int height, ImageBitDepth depth, bool grey, bool withAlpha,
                                            const std::function<double(int, int, int)>& value)
{
    auto image = std::make_unique<Image>();
    image->Allocate(width, height, depth, grey, withAlpha, false);
    const int planes = grey ? 1 : 3;
    for (int p = 0; p < planes + (withAlpha ? 1 : 0); ++p) {
        // Grey with alpha runs p = 0, 1 and passes planes 0 and 3; colour with alpha passes 0, 1,
        // 2, 3.
        const int plane = p < planes ? p : 3;
        std::uint8_t* base = plane == 3 ? image->alphaPlane : image->plane[p];
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double v = value(x, y, plane);
                // Rows follow each other without padding; the index is 64-bit so that y * width
                // cannot overflow an int.
                const std::int64_t i = std::int64_t(y) * width + x;
                if (depth == BitDepth8)
                    base[i] = std::uint8_t(v);
                else if (depth == BitDepth16)
                    reinterpret_cast<std::uint16_t*>(base)[i] = std::uint16_t(v);
                else
                    reinterpret_cast<float*>(base)[i] = float(v);
            }
    }
    image->UpdateFingerprint();
    return image;
}

inline std::unique_ptr<Image> MakeFlatImage(int width, int height, ImageBitDepth depth, bool grey, double level)
{
    return MakeTestImage(width, height, depth, grey, false, [level](int, int, int) { return level; });
}
