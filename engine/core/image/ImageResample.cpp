#include "core/image/Image.h"

#include "core/image/PixelOps.h"
#include "core/memory/Memory.h"

// Rectangle copies with format conversion, the float copy of a whole image
// and the area-averaging resampler of the thumbnails and scaled views.

namespace {

constexpr uint32_t ColumnTableTag = 0xF8C015C9u;
constexpr uint32_t RowTableTag = 0xA910C941u;

// Bounds of the source boxes: bounds[j] = trunc(from / to * j), bounds[to] =
// from. Float rounding on very large sides could put a bound at or past the
// last sample; it is held at from - 1 so that no box starts outside.
void FillBounds(int64_t* bounds, int64_t from, int64_t to)
{
    const float ratio = static_cast<float>(from) / static_cast<float>(to);
    for (int64_t j = 0; j < to; ++j) {
        const float start = ratio * static_cast<float>(j);
        const int64_t b = start < static_cast<float>(from) ? static_cast<int64_t>(start) : from - 1;
        bounds[j] = b < from - 1 ? b : from - 1;
    }
    bounds[to] = from;
}

struct Table {
    int64_t* data;
    explicit Table(int64_t count, uint32_t tag) : data(static_cast<int64_t*>(Malloc(count * 8, tag))) {}
    ~Table() { Free(data); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
};

template <class T>
void StretchPlane(const uint8_t* src, int64_t w, int64_t h, uint8_t* dst, int64_t newWidth, int64_t newHeight)
{
    Table xs(newWidth + 1, ColumnTableTag);
    Table ys(newHeight + 1, RowTableTag);
    FillBounds(xs.data, w, newWidth);
    FillBounds(ys.data, h, newHeight);
    LowStretch(reinterpret_cast<const T*>(src), w, reinterpret_cast<T*>(dst), newWidth, newHeight, xs.data, ys.data);
}

} // namespace

bool Image::CopyRect(int64_t x, int64_t y, int64_t w, int64_t h, Image& destination, ImageBitDepth depth) const
{
    // A rectangle outside the image would read outside the planes: refuse it
    // rather than trust every caller's arithmetic.
    if (!allocated || &destination == this || !IsValidBitDepth(depth) || x < 0 || y < 0 || w <= 0 || h <= 0 ||
        w > width - x || h > height - y)
        return false;
    destination.Allocate(w, h, depth, singlePlane, alphaPlane != nullptr, false);
    const int64_t srcStart = (x + y * width) * bytesPerSample;
    const int64_t srcStride = width * bytesPerSample;
    const int64_t dstStride = w * SampleBytes[depth];
    const int planes = singlePlane ? 1 : 3;
    for (int k = 0; k < planes; ++k)
        ConvertSampleRows(plane[k] + srcStart, bitDepth, srcStride, destination.plane[k], depth, dstStride, w, h);
    if (alphaPlane)
        ConvertSampleRows(alphaPlane + srcStart, bitDepth, srcStride, destination.alphaPlane, depth, dstStride, w, h);
    return true;
}

void Image::CopyToFloat(float* out0, float* out1, float* out2) const
{
    if (!allocated)
        return;
    const int64_t n = width * height;
    float* out[3] = {out0, out1, out2};
    for (int k = 0; k < 3; ++k)
        ConvertSampleRows(plane[k], bitDepth, n * bytesPerSample, out[k], BitDepthFloat, n * 4, n, 1);
}

bool Image::StretchTo(Image& destination, int64_t newWidth, int64_t newHeight) const
{
    if (!allocated || &destination == this || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
        return false;
    destination.Free();
    destination.Allocate(newWidth, newHeight, bitDepth, singlePlane, alphaPlane != nullptr, false);
    uint8_t* targets[4] = {destination.plane[0], destination.plane[1], destination.plane[2], destination.alphaPlane};
    const uint8_t* sources[4] = {plane[0], plane[1], plane[2], alphaPlane};
    for (int k = 0; k < 4; ++k) {
        if ((k == 1 || k == 2) && singlePlane)
            continue;
        if (k == 3 && !alphaPlane)
            continue;
        switch (bitDepth) {
        case BitDepth16:
            StretchPlane<uint16_t>(sources[k], width, height, targets[k], newWidth, newHeight);
            break;
        case BitDepthFloat:
            StretchPlane<float>(sources[k], width, height, targets[k], newWidth, newHeight);
            break;
        default:
            StretchPlane<uint8_t>(sources[k], width, height, targets[k], newWidth, newHeight);
            break;
        }
    }
    return true;
}
