/*
 * Turns an image into an uncompressed BMP file, reducing samples of any depth to bytes as it goes.
 * WriteBmpImage checks the sizes, fills one header buffer through the little-endian Put helpers,
 * then builds and writes one padded row at a time from the planes. The output gets its final name
 * only through the Commit at the end, so every earlier return, failed or cancelled, skips that
 * step.
 */
#include "core/imagefiles/ImageEncoders.h"

#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/memory/Memory.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Dovrin {

namespace {

const uint32_t FileHeaderBytes = 14;
const uint32_t InfoHeaderBytes = 40;
const uint32_t GreyPaletteBytes = 256 * 4;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Index counts samples, not bytes, since the plane pointer is cast to the sample type first.
uint8_t ByteOf(const Image& image, const uint8_t* plane, int64_t index) {
    switch (image.bitDepth) {
    case BitDepth8: return plane[index];
    case BitDepth16: {
        const uint32_t v = reinterpret_cast<const uint16_t*>(plane)[index];
        // Scales with rounding: 32768 gives 8388607 / 65535 = 128, and 65535 gives 255. The
        // largest numerator, 16744192, fits easily in 32 bits.
        return uint8_t((v * 255u + 32767u) / 65535u);
    }
    default: {
        const float r = reinterpret_cast<const float*>(plane)[index] + 0.5f;
        // Written as a negated test so that NaN also ends up as 0. The bounds come before the cast
        // because converting an out-of-range float to uint8_t is undefined.
        if (!(r > 0.0f)) return 0;
        return r >= 255.0f ? 255 : uint8_t(r);
    }
    }
}

// Rounds to the nearest whole number: 72 dpi gives 2834.6 + 0.5, cut to 2835, which is also the
// fallback for an unusable resolution. The cap keeps the result within a signed 32-bit field.
uint32_t PixelsPerMetre(float dpi) {
    if (!std::isfinite(dpi) || dpi <= 0.0f) return 2835;
    const double ppm = double(dpi) * 100.0 / 2.54 + 0.5;
    return ppm >= 2147483647.0 ? 2147483647u : uint32_t(ppm);
}

}  // namespace

int32_t WriteBmpImage(ImageIO& image, const char* path, bool replaceExisting) {
    if (!image.HoldsPixels() || image.width <= 0 || image.height <= 0 || !IsValidBitDepth(image.bitDepth))
        return SaveEncoderFailed;
    const bool grey = image.singlePlane;
    const bool alpha = image.alphaPlane != nullptr && !grey;
    const int bytesPerPixel = grey ? 1 : (alpha ? 4 : 3);
    const int64_t w = image.width;
    const int64_t h = image.height;
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return SaveEncoderFailed;
    // Rows are padded to a multiple of 4 bytes: 5 RGB pixels take 15 bytes and are stored as 16.
    const int64_t rowBytes = (w * bytesPerPixel + 3) / 4 * 4;
    const int64_t dataOffset = FileHeaderBytes + InfoHeaderBytes + (grey ? GreyPaletteBytes : 0);
    // The header's sizes are 32-bit.
    if (rowBytes > int64_t(0xFFFFFFFFu) / h || rowBytes * h > int64_t(0xFFFFFFFFu) - dataOffset)
        return SaveEncoderFailed;
    const int64_t imageBytes = rowBytes * h;

    // Zero-filled, so the header fields not set below stay 0.
    std::vector<uint8_t> header(size_t(dataOffset), 0);
    uint8_t* f = header.data();
    f[0] = 'B';
    f[1] = 'M';
    Put32(f + 2, uint32_t(dataOffset + imageBytes));
    Put32(f + 10, uint32_t(dataOffset));
    uint8_t* info = f + FileHeaderBytes;
    Put32(info, InfoHeaderBytes);
    Put32(info + 4, uint32_t(w));
    Put32(info + 8, uint32_t(h));  // positive: rows bottom-up
    Put16(info + 12, 1);
    Put16(info + 14, uint32_t(8 * bytesPerPixel));
    Put32(info + 16, 0);  // BI_RGB
    Put32(info + 20, uint32_t(imageBytes));
    Put32(info + 24, PixelsPerMetre(image.xResolution));
    Put32(info + 28, PixelsPerMetre(image.yResolution));
    Put32(info + 32, grey ? 256 : 0);
    if (grey) {
        uint8_t* palette = info + InfoHeaderBytes;
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = uint8_t(i);
            palette[4 * i + 3] = 0;
        }
    }

    SafeOutputFile output(path, replaceExisting);
    FILE* file = output.Create() ? output.Stream() : nullptr;
    if (file == nullptr) return SaveEncoderFailed;
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return SaveEncoderFailed;
    // Reused for every row; the pixel loops never touch the padding at its end, which therefore
    // stays 0.
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    // Starts at the last image row because the positive height in the header means bottom-up
    // storage.
    for (int64_t y = h - 1; y >= 0; --y) {
        if (image.cancelSave.load()) return SaveCancelled;
        const int64_t base = y * w;
        if (grey) {
            for (int64_t x = 0; x < w; ++x) row[size_t(x)] = ByteOf(image, image.plane[0], base + x);
        } else {
            for (int64_t x = 0; x < w; ++x) {
                uint8_t* p = &row[size_t(x * bytesPerPixel)];
                // BMP stores blue first, so the planes are taken in reverse order.
                p[0] = ByteOf(image, image.plane[2], base + x);
                p[1] = ByteOf(image, image.plane[1], base + x);
                p[2] = ByteOf(image, image.plane[0], base + x);
                if (alpha) p[3] = ByteOf(image, image.alphaPlane, base + x);
            }
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return SaveEncoderFailed;
    }
    // Catches a cancel that arrived during the last row, before the file is moved into place.
    if (image.cancelSave.load()) return SaveCancelled;
    if (output.Commit()) return SaveOk;
    return output.TargetExisted() ? SaveExists : SaveEncoderFailed;
}

}  // namespace Dovrin
