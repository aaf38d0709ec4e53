#include "widgets/BresenhamDrawer.h"

#include "widgets/ApplicationStylist.h"
#include "widgets/Rounding.h"

#include "core/ColourSpace.h"
#include "core/GrowingMemoryStack.h"
#include "core/Image.h"
#include "core/SimdArray.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t DrawRowsTag = 0x44725277; // row buffers of one draw
constexpr float MissingPlaneValue = 127.0f;

// One plane row of an image, as the drawer reads it.
struct PlaneRow {
    const void* data = nullptr; // null: missing plane (renders as 127)
    std::int64_t length = 0;
    ImageBitDepth depth = BitDepth8;
};

// Row `row` of plane `plane` (0..2, or 3 for the fourth buffer), the row
// clamped into the image so rounding at the bottom edge repeats the last one.
PlaneRow RowOf(const Image* image, int plane, std::int64_t row)
{
    PlaneRow r;
    if (!image || !image->HoldsPixels() || image->width <= 0 || image->height <= 0 || !IsValidBitDepth(image->bitDepth))
        return r;
    const std::uint8_t* base = plane == 3 ? image->alphaPlane : image->plane[plane];
    if (!base)
        return r;
    row = std::clamp<std::int64_t>(row, 0, image->height - 1);
    r.data = base + row * image->width * image->bytesPerSample;
    r.length = image->width;
    r.depth = image->bitDepth;
    return r;
}

// Pops the draw's frame of the scratch stack on every exit.
struct FrameGuard {
    GrowingMemoryStack* stack;
    ~FrameGuard() { stack->Release(); }
};

void RenderRow(float*& out, const PlaneRow& row, std::int64_t shift, int count, BresenhamDrawer::Stepper& step,
               float fill)
{
    if (count <= 0)
        return;
    if (!row.data) {
        std::fill(out, out + count, fill);
        out += count;
        // The stepping still moves on, so the next segment starts in place.
        for (int i = 0; i < count; ++i) {
            step.column += step.whole;
            step.error += step.remainder;
            if (step.error >= step.zoomedWidth) {
                step.error -= step.zoomedWidth;
                ++step.column;
            }
        }
        return;
    }
    switch (row.depth) {
    case BitDepth8:
        BresenhamDrawer::renderChannelLinePart(out, static_cast<const std::uint8_t*>(row.data), row.length, shift,
                                               count, step, 1.0f);
        break;
    case BitDepth16:
        BresenhamDrawer::renderChannelLinePart(out, static_cast<const std::uint16_t*>(row.data), row.length, shift,
                                               count, step, WordToUnitScale);
        break;
    default:
        BresenhamDrawer::renderChannelLinePart(out, static_cast<const float*>(row.data), row.length, shift, count,
                                               step, 1.0f);
        break;
    }
}

} // namespace

template <class T>
void BresenhamDrawer::renderChannelLinePart(float*& out, const T* row, std::int64_t rowLength, std::int64_t shift,
                                            int count, Stepper& step, float toUnit)
{
    const std::int64_t last = rowLength - 1;
    std::int64_t column = step.column, error = step.error;
    const std::int64_t whole = step.whole, remainder = step.remainder, zw = step.zoomedWidth;
    float* o = out;
    for (int i = 0; i < count; ++i) {
        std::int64_t index = column - shift;
        index = index < 0 ? 0 : (index > last ? last : index);
        o[i] = float(row[index]) * toUnit;
        column += whole;
        error += remainder;
        if (error >= zw) {
            error -= zw;
            ++column;
        }
    }
    out += count;
    step.column = column;
    step.error = error;
}

template void BresenhamDrawer::renderChannelLinePart<std::uint8_t>(float*&, const std::uint8_t*, std::int64_t,
                                                                   std::int64_t, int, Stepper&, float);
template void BresenhamDrawer::renderChannelLinePart<std::uint16_t>(float*&, const std::uint16_t*, std::int64_t,
                                                                    std::int64_t, int, Stepper&, float);
template void BresenhamDrawer::renderChannelLinePart<float>(float*&, const float*, std::int64_t, std::int64_t, int,
                                                            Stepper&, float);

BresenhamDrawer::BresenhamDrawer(const Image* src, GrowingMemoryStack* s)
    : AbstractDrawer(src), stack(s), ownsStack(s == nullptr)
{
    if (ownsStack)
        stack = new GrowingMemoryStack();
}

BresenhamDrawer::~BresenhamDrawer()
{
    if (ownsStack)
        delete stack;
}

void BresenhamDrawer::draw(QImage& out, const QRectF& rect, double zoom)
{
    const int outW = out.width(), outH = out.height();
    const Image* src = srcImage;
    if (outW <= 0 || outH <= 0 || out.format() != QImage::Format_RGB32 || !src || !src->HoldsPixels()
        || src->width <= 0 || src->height <= 0 || !(zoom > 0))
        return;
    const std::int64_t W = src->width, H = src->height;
    // Tiny or thin images at small zoom still cover one device pixel.
    const std::int64_t zW = std::max<std::int64_t>(1, RoundHalfUp(double(W) * zoom));
    const std::int64_t zH = std::max<std::int64_t>(1, RoundHalfUp(double(H) * zoom));
    const std::int64_t X0 = std::max(0, RoundHalfUp(zoom * rect.x()));
    const std::int64_t Y0 = std::max(0, RoundHalfUp(zoom * rect.y()));

    // Channels: the planes of the mode, then the fourth buffer.
    const bool grey = src->singlePlane;
    const bool colour = mode == ModeNormal && !grey;
    const bool ycc = mode == ModeY || mode == ModeCr || mode == ModeCb;
    const bool freq = mode >= ModeYHigh;
    int planes[4];
    int planeCount = 0;
    if (colour || ycc) {
        planes[0] = 0;
        planes[1] = 1;
        planes[2] = 2;
        planeCount = 3;
    } else if (freq) {
        planes[planeCount++] = grey && mode >= ModeCrHigh ? 2 : (int(mode) - int(ModeYHigh)) % 3;
    } else if (mode == ModeNormal || mode == ModeR) {
        planes[planeCount++] = 0;
    } else {
        planes[planeCount++] = int(mode) - int(ModeR);
    }
    const bool withFourth = src->alphaPlane != nullptr;
    const int alphaChannel = withFourth ? planeCount : -1;
    const int channels = planeCount + (withFourth ? 1 : 0);
    const Image* srcPlanes = freq ? srcFreqImage : src;
    const Image* altPlanes = freq ? altFreqImage : altImage;

    // The alternative image, when drawn, covers columns [c1, c1 + c2).
    const QRect area = altArea();
    const bool withMask = maskImage && maskImage->HoldsPixels();
    bool drawAlt = showAlt && altImage && !area.isEmpty() && rect.x() <= area.right()
                   && rect.x() + rect.width() >= area.left();
    int c1 = outW, c2 = 0, c3 = 0;
    if (drawAlt) {
        // Column i shows source column < L exactly when X0 + i < ceil(L * zW / W).
        auto firstOutputAt = [&](std::int64_t sourceColumn) {
            const std::int64_t p = sourceColumn * zW;
            return (p + W - 1) / W - X0;
        };
        const std::int64_t before = std::max<std::int64_t>(0, firstOutputAt(area.left()));
        const std::int64_t through = std::max<std::int64_t>(0, firstOutputAt(std::int64_t(area.right()) + 1));
        c1 = int(std::min<std::int64_t>(before, outW));
        c2 = int(std::min<std::int64_t>(through - std::min<std::int64_t>(before, through), outW - c1));
        c3 = outW - c1 - c2;
        drawAlt = c2 > 0;
        if (!drawAlt) {
            c1 = outW;
            c3 = 0;
        }
    }

    // Row buffers: one per channel, three for the luma/chroma conversion, two
    // for the mask blend; 32-byte steps.
    const std::int64_t stride = (std::int64_t(outW) + 7) & ~std::int64_t(7);
    const int bufferCount = channels + 3 + 2;
    float* block = static_cast<float*>(stack->AllocateBlock(stride * bufferCount * std::int64_t(sizeof(float)), DrawRowsTag));
    FrameGuard guard{stack};
    float* buffer[9];
    for (int k = 0; k < bufferCount; ++k)
        buffer[k] = block + k * stride;
    float* ycc0 = buffer[channels];
    float* ycc1 = buffer[channels + 1];
    float* ycc2 = buffer[channels + 2];
    float* blendSource = buffer[channels + 3];
    float* blendWeight = buffer[channels + 4];

    const float s = levelScale, o = levelOffset;
    ApplicationStylist* stylist = ApplicationStylist::instance();
    const float backdrop = float(stylist ? stylist->imageBackdropLevel() : 255);
    const std::int64_t startX = X0 * W;

    Stepper rowStep{Y0 * H / zH, Y0 * H % zH, H / zH, H % zH, zH};
    for (int j = 0; j < outH; ++j) {
        const std::int64_t srcRow = std::min(rowStep.column, H - 1);
        rowStep.column += rowStep.whole;
        rowStep.error += rowStep.remainder;
        if (rowStep.error >= zH) {
            rowStep.error -= zH;
            ++rowStep.column;
        }
        const bool altRow = drawAlt && srcRow >= area.top() && srcRow <= area.bottom();
        const Stepper first{startX / zW, startX % zW, W / zW, W % zW, zW};
        const Stepper atAlt{(startX + std::int64_t(c1) * W) / zW, (startX + std::int64_t(c1) * W) % zW, W / zW,
                            W % zW, zW};
        if (altRow && withMask) {
            Stepper st = atAlt;
            float* p = blendWeight;
            RenderRow(p, RowOf(maskImage, 0, srcRow - maskRect.top()), maskRect.left(), c2, st, 255.0f);
        }
        for (int ch = 0; ch < channels; ++ch) {
            const bool isAlpha = ch == alphaChannel;
            const int plane = isAlpha ? 3 : planes[ch];
            const Image* srcImg = isAlpha ? src : srcPlanes;
            const float fill = isAlpha ? 255.0f : MissingPlaneValue;
            const PlaneRow srcLine = RowOf(srcImg, plane, srcRow);
            float* p = buffer[ch];
            Stepper st = first;
            if (!altRow) {
                RenderRow(p, srcLine, 0, outW, st, fill);
                continue;
            }
            RenderRow(p, srcLine, 0, c1, st, fill);
            const Image* altImg = isAlpha ? altImage : altPlanes;
            float* altStart = p;
            RenderRow(p, RowOf(altImg, plane, srcRow - altRect.top()), altRect.left(), c2, st, fill);
            if (withMask) {
                Stepper ms = atAlt;
                float* q = blendSource;
                RenderRow(q, srcLine, 0, c2, ms, fill);
                const float inv = 1.0f / 255.0f;
                for (int i = 0; i < c2; ++i) {
                    const float w = blendWeight[i];
                    altStart[i] = (w * altStart[i] + (255.0f - w) * blendSource[i]) * inv;
                }
            }
            RenderRow(p, srcLine, 0, c3, st, fill);
        }

        // Display conversion.
        std::uint32_t* line = reinterpret_cast<std::uint32_t*>(out.scanLine(j));
        const float* alpha = withFourth ? buffer[alphaChannel] : nullptr;
        if (colour) {
            const std::int64_t body = std::int64_t(outW) & ~std::int64_t(3);
            FloatPlanesToRGB32(buffer[0], buffer[1], buffer[2], alpha, line, body, s, o, backdrop);
            for (std::int64_t i = 0; i < body; ++i)
                line[i] |= 0xFF000000u;
            for (int i = int(body); i < outW; ++i) {
                int c[3];
                for (int k = 0; k < 3; ++k) {
                    float v = s * buffer[k][i] + o;
                    if (alpha) {
                        const float a = alpha[i] * 0.003921569f;
                        v = v * a + (1.0f - a) * backdrop;
                    }
                    c[k] = ExportTo8(v);
                }
                line[i] = 0xFF000000u | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | std::uint32_t(c[2]);
            }
            continue;
        }
        const float* value = buffer[0];
        if (ycc) {
            RGB2YCrCb(buffer[0], buffer[1], buffer[2], ycc0, ycc1, ycc2, outW);
            value = mode == ModeY ? ycc0 : (mode == ModeCr ? ycc1 : ycc2);
        }
        for (int i = 0; i < outW; ++i) {
            float v = s * value[i] + o;
            if (alpha) {
                const float a = alpha[i] * 0.003921569f;
                v = v * a + (1.0f - a) * backdrop;
            }
            const std::uint32_t g = std::uint32_t(ExportTo8(v));
            line[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
}

void BresenhamDrawer::pixelValues(int x, int y, float& c0, float& c1, float& c2, float& fourth, int& format)
{
    const Image* src = srcImage;
    c0 = c1 = c2 = 0.0f;
    fourth = 255.0f;
    format = 0;
    if (!src || !src->HoldsPixels() || x < 0 || y < 0 || x >= src->width || y >= src->height)
        return;
    const QRect area = altArea();
    const bool withMask = maskImage && maskImage->HoldsPixels();
    auto inside = [](const Image* image, std::int64_t px, std::int64_t py) {
        return image && image->HoldsPixels() && px >= 0 && py >= 0 && px < image->width && py < image->height;
    };
    const std::int64_t ax = std::int64_t(x) - altRect.left(), ay = std::int64_t(y) - altRect.top();
    if (showAlt && altImage && area.contains(x, y) && inside(altImage, ax, ay)) {
        altImage->GetPixel(ax, ay, c0, c1, c2, fourth);
        format = int(altImage->bitDepth);
        const std::int64_t mx = std::int64_t(x) - maskRect.left(), my = std::int64_t(y) - maskRect.top();
        if (withMask && inside(maskImage, mx, my)) {
            float w, unused1, unused2, unused3;
            maskImage->GetPixel(mx, my, w, unused1, unused2, unused3);
            if (w < 255.0f) {
                float s0, s1, s2, s3;
                src->GetPixel(x, y, s0, s1, s2, s3);
                if (w == 0.0f) {
                    c0 = s0;
                    c1 = s1;
                    c2 = s2;
                    fourth = s3;
                    format = int(src->bitDepth);
                    return;
                }
                auto blend = [w](float a, float b) { return (w * a + (255.0f - w) * b) / 255.0f; };
                c0 = blend(c0, s0);
                c1 = blend(c1, s1);
                c2 = blend(c2, s2);
                fourth = blend(fourth, s3);
                if (format == BitDepth8) {
                    c0 = std::round(c0);
                    c1 = std::round(c1);
                    c2 = std::round(c2);
                    fourth = std::round(fourth);
                }
            }
        }
        return;
    }
    src->GetPixel(x, y, c0, c1, c2, fourth);
    format = int(src->bitDepth);
}
