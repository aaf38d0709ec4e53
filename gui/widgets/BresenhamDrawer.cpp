/*
 * Renders source pixels into a QImage by nearest-neighbour lookup. draw() builds one column table,
 * then for each output row fills float buffers per channel from up to three segments (source,
 * alternative, source), blends the middle one through the mask, and converts the result to display
 * pixels with levels and backdrop applied. Samples of each bit depth are read through RowOf() and
 * RenderRow(), so later steps see only floats. pixelValues() applies the same choice of source,
 * alternative and mask to a single pixel, but leaves out levels, mode and backdrop.
 */
#include "widgets/BresenhamDrawer.h"

#include "widgets/ApplicationStylist.h"
#include "widgets/Rounding.h"

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/simd/SimdArray.h"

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
    // An unusable image yields a row with null data, which RenderRow() turns into its fill value,
    // so callers need no check of their own.
    if (!image || !image->HoldsPixels() || image->width <= 0 || image->height <= 0 || !IsValidBitDepth(image->bitDepth))
        return r;
    const std::uint8_t* base = plane == 3 ? image->alphaPlane : image->plane[plane];
    if (!base)
        return r;
    row = std::clamp<std::int64_t>(row, 0, image->height - 1);
    // Rows are packed without padding. For 16-bit samples and width 100, row 3 starts at byte 600;
    // the 64-bit row keeps the product from overflowing int.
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

// One row segment: output columns [first, first + count) of the draw, read
// from `row` at source column - shift.
void RenderRow(float*& out, const PlaneRow& row, const std::int32_t* columns, int first, int count,
               std::int64_t shift, float fill)
{
    // Must come before the column reads below: an empty segment has no last entry, and c[count -
    // 1] would lie before it.
    if (count <= 0)
        return;
    const std::int32_t* c = columns + first;
    // Columns never decrease along the table, so the first and last entries bound the whole
    // segment.
    const std::int64_t lo = c[0] - shift, hi = c[count - 1] - shift;
    if (!row.data || row.length <= 0) {
        std::fill(out, out + count, fill);
        // Even a filled segment advances the output, otherwise the next one would overwrite it.
        out += count;
        return;
    }
    if (lo < 0 || hi >= row.length) {
        // An image smaller than its rectangle (never from the views): clamp
        // every column into the row.
        for (int i = 0; i < count; ++i) {
            const std::int64_t k = std::clamp<std::int64_t>(c[i] - shift, 0, row.length - 1);
            float v;
            switch (row.depth) {
            case BitDepth8: v = static_cast<const std::uint8_t*>(row.data)[k]; break;
            case BitDepth16: v = static_cast<const std::uint16_t*>(row.data)[k] * WordToUnitScale; break;
            default: v = static_cast<const float*>(row.data)[k]; break;
            }
            out[i] = v;
        }
        out += count;
        return;
    }
    switch (row.depth) {
    case BitDepth8:
        BresenhamDrawer::renderChannelLinePart(out, static_cast<const std::uint8_t*>(row.data), c, count, shift, 1.0f);
        break;
    case BitDepth16:
        BresenhamDrawer::renderChannelLinePart(out, static_cast<const std::uint16_t*>(row.data), c, count, shift,
                                               WordToUnitScale);
        break;
    default:
        BresenhamDrawer::renderChannelLinePart(out, static_cast<const float*>(row.data), c, count, shift, 1.0f);
        break;
    }
}

} // namespace

void BresenhamDrawer::ColumnTable(std::int32_t* columns, int count, std::int64_t X0, std::int64_t W, std::int64_t zW)
{
    // Quotient and remainder of the first column seed the stepping. With X0 = 0, W = 3 and zW = 5
    // the table is 0, 0, 1, 1, 2.
    const std::int64_t start = X0 * W;
    std::int64_t column = start / zW, error = start % zW;
    const std::int64_t whole = W / zW, remainder = W % zW, last = W - 1;
    for (int i = 0; i < count; ++i) {
        columns[i] = std::int32_t(column < last ? column : last);
        column += whole;
        error += remainder;
        // Both error and remainder are below zW, so their sum is below twice zW and one
        // subtraction is enough.
        if (error >= zW) {
            error -= zW;
            ++column;
        }
    }
}

template <class T>
void BresenhamDrawer::renderChannelLinePart(float*& out, const T* row, const std::int32_t* columns, int count,
                                            std::int64_t shift, float toUnit)
{
    float* o = out;
    const std::int64_t first = columns[0] - shift;
    if (columns[count - 1] - columns[0] == count - 1) {
        // One source pixel per output pixel (zoom 1): a straight conversion.
        const T* r = row + first;
        for (int i = 0; i < count; ++i)
            o[i] = float(r[i]) * toUnit;
    } else {
        for (int i = 0; i < count; ++i)
            o[i] = float(row[columns[i] - shift]) * toUnit;
    }
    // Leaves the caller's pointer at the next free sample, which lets successive segments join
    // into one row.
    out += count;
}

// The template body lives in this source file, so the three sample types in use are instantiated
// here for callers that see only the header.
template void BresenhamDrawer::renderChannelLinePart<std::uint8_t>(float*&, const std::uint8_t*, const std::int32_t*,
                                                                   int, std::int64_t, float);
template void BresenhamDrawer::renderChannelLinePart<std::uint16_t>(float*&, const std::uint16_t*,
                                                                    const std::int32_t*, int, std::int64_t, float);
template void BresenhamDrawer::renderChannelLinePart<float>(float*&, const float*, const std::int32_t*, int,
                                                            std::int64_t, float);

// A stack passed in stays the caller's and must outlive the drawer; only one created here is
// deleted by the destructor.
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
    // Leaves the output untouched when nothing can be drawn. RGB32 is required because scan lines
    // are written as 32-bit words, and the negated zoom test also rejects NaN.
    if (outW <= 0 || outH <= 0 || out.format() != QImage::Format_RGB32 || !src || !src->HoldsPixels()
        || src->width <= 0 || src->height <= 0 || !(zoom > 0))
        return;
    const std::int64_t W = src->width, H = src->height;
    // Tiny or thin images at small zoom still cover one device pixel.
    const std::int64_t zW = std::max<std::int64_t>(1, RoundHalfUp(double(W) * zoom));
    const std::int64_t zH = std::max<std::int64_t>(1, RoundHalfUp(double(H) * zoom));
    // The origin is in device pixels of the zoomed image: x 10.5 at zoom 2 starts at 21. Negative
    // origins are cut to 0.
    const std::int64_t X0 = std::max(0, RoundHalfUp(zoom * rect.x()));
    const std::int64_t Y0 = std::max(0, RoundHalfUp(zoom * rect.y()));

    // Channels: the planes of the mode, then the fourth buffer.
    const bool grey = src->singlePlane;
    const bool colour = mode == ModeNormal && !grey;
    const bool ycc = mode == ModeY || mode == ModeCr || mode == ModeCb;
    const bool freq = mode >= ModeYHigh;
    int planes[4];
    int planeCount = 0;
    // Luma and chroma modes need all three planes, since each result is computed from R, G and B
    // together.
    if (colour || ycc) {
        planes[0] = 0;
        planes[1] = 1;
        planes[2] = 2;
        planeCount = 3;
    } else if (freq) {
        // High, mid and low map to planes 0, 1 and 2: ModeCrMid gives (11 - 7) % 3 = 1. Y, Cr and
        // Cb groups share these indices, so the frequency images set on the drawer decide which
        // component appears. Single-plane sources read plane 2 for the chroma groups.
        planes[planeCount++] = grey && mode >= ModeCrHigh ? 2 : (int(mode) - int(ModeYHigh)) % 3;
    } else if (mode == ModeNormal || mode == ModeR) {
        planes[planeCount++] = 0;
    } else {
        planes[planeCount++] = int(mode) - int(ModeR);
    }
    // The fourth buffer goes after the colour planes, so its channel index equals planeCount.
    const bool withFourth = src->alphaPlane != nullptr;
    const int alphaChannel = withFourth ? planeCount : -1;
    const int channels = planeCount + (withFourth ? 1 : 0);
    const Image* srcPlanes = freq ? srcFreqImage : src;
    const Image* altPlanes = freq ? altFreqImage : altImage;

    // The alternative image, when drawn, covers columns [c1, c1 + c2).
    const QRect area = altArea();
    const bool withMask = maskImage && maskImage->HoldsPixels();
    // Tests horizontal overlap in source coordinates; QRect's right() is inclusive. Vertical
    // overlap is decided for each row below.
    bool drawAlt = showAlt && altImage && !area.isEmpty() && rect.x() <= area.right()
                   && rect.x() + rect.width() >= area.left();
    int c1 = outW, c2 = 0, c3 = 0;
    if (drawAlt) {
        // Column i shows source column < L exactly when X0 + i < ceil(L * zW / W).
        auto firstOutputAt = [&](std::int64_t sourceColumn) {
            // Rounds up to the first output column that shows the source column. With W = 3, zW =
            // 5 and X0 = 0, source column 1 gives (5 + 2) / 3 = 2, matching the column table.
            const std::int64_t p = sourceColumn * zW;
            return (p + W - 1) / W - X0;
        };
        const std::int64_t before = std::max<std::int64_t>(0, firstOutputAt(area.left()));
        const std::int64_t through = std::max<std::int64_t>(0, firstOutputAt(std::int64_t(area.right()) + 1));
        c1 = int(std::min<std::int64_t>(before, outW));
        // Both bounds are cut to the output, so c1, c2 and c3 are never negative and add up to
        // outW.
        c2 = int(std::min<std::int64_t>(through - std::min<std::int64_t>(before, through), outW - c1));
        c3 = outW - c1 - c2;
        drawAlt = c2 > 0;
        // No visible column is left, so the split is undone and rows are drawn from the source
        // alone.
        if (!drawAlt) {
            c1 = outW;
            c3 = 0;
        }
    }

    // Row buffers: one per channel, three for the luma/chroma conversion, two
    // for the mask blend, and the column table; 32-byte steps.
    const std::int64_t stride = (std::int64_t(outW) + 7) & ~std::int64_t(7);
    // The stride rounds up to 8 floats: a width of 13 takes 16. At most four channels plus five
    // work rows gives nine buffers, the size of the pointer array below; adding a buffer means
    // enlarging both.
    const int bufferCount = channels + 3 + 2;
    auto* block = static_cast<float*>(stack->AllocateBlock(
        stride * (bufferCount * std::int64_t(sizeof(float)) + std::int64_t(sizeof(std::int32_t))), DrawRowsTag));
    // Declared right after the allocation, so that one Release() matches one AllocateBlock().
    FrameGuard guard{stack};
    float* buffer[9];
    for (int k = 0; k < bufferCount; ++k)
        buffer[k] = block + k * stride;
    float* ycc0 = buffer[channels];
    float* ycc1 = buffer[channels + 1];
    float* ycc2 = buffer[channels + 2];
    float* blendSource = buffer[channels + 3];
    float* blendWeight = buffer[channels + 4];
    auto* columns = reinterpret_cast<std::int32_t*>(block + bufferCount * stride);
    // One table serves each row, plane and mask line; segments differ only in offset and shift.
    ColumnTable(columns, outW, X0, W, zW);

    const float s = levelScale, o = levelOffset;
    ApplicationStylist* stylist = ApplicationStylist::instance();
    const float backdrop = float(stylist ? stylist->imageBackdropLevel() : 255);

    // Rows use the same quotient and remainder stepping as ColumnTable().
    std::int64_t rowIndex = Y0 * H / zH, rowError = Y0 * H % zH;
    const std::int64_t rowWhole = H / zH, rowRemainder = H % zH;
    for (int j = 0; j < outH; ++j) {
        const std::int64_t srcRow = std::min(rowIndex, H - 1);
        rowIndex += rowWhole;
        rowError += rowRemainder;
        if (rowError >= zH) {
            rowError -= zH;
            ++rowIndex;
        }
        const bool altRow = drawAlt && srcRow >= area.top() && srcRow <= area.bottom();
        if (altRow && withMask) {
            float* p = blendWeight;
            // Weight 255 shows the alternative alone, so a missing mask plane hides nothing. The
            // copy p is passed because RenderRow() advances its pointer.
            RenderRow(p, RowOf(maskImage, 0, srcRow - maskRect.top()), columns, c1, c2, maskRect.left(), 255.0f);
        }
        for (int ch = 0; ch < channels; ++ch) {
            const bool isAlpha = ch == alphaChannel;
            const int plane = isAlpha ? 3 : planes[ch];
            const Image* srcImg = isAlpha ? src : srcPlanes;
            // A missing fourth buffer counts as opaque, a missing colour plane as mid-grey. The
            // fourth buffer comes from the ordinary images even in frequency modes.
            const float fill = isAlpha ? 255.0f : MissingPlaneValue;
            const PlaneRow srcLine = RowOf(srcImg, plane, srcRow);
            float* p = buffer[ch];
            if (!altRow) {
                RenderRow(p, srcLine, columns, 0, outW, 0, fill);
                continue;
            }
            RenderRow(p, srcLine, columns, 0, c1, 0, fill);
            const Image* altImg = isAlpha ? altImage : altPlanes;
            // Remembers where the middle segment begins, since the next call moves p past it.
            float* altStart = p;
            // Offsets come from altRect, not from area: the mask may cut the area, but the image's
            // first pixel still sits at altRect's corner.
            RenderRow(p, RowOf(altImg, plane, srcRow - altRect.top()), columns, c1, c2, altRect.left(), fill);
            if (withMask) {
                float* q = blendSource;
                RenderRow(q, srcLine, columns, c1, c2, 0, fill);
                const float inv = 1.0f / 255.0f;
                for (int i = 0; i < c2; ++i) {
                    const float w = blendWeight[i];
                    // Weight 51 with alternative 200 and source 100 gives (51 * 200 + 204 * 100) /
                    // 255 = 120.
                    altStart[i] = (w * altStart[i] + (255.0f - w) * blendSource[i]) * inv;
                }
            }
            RenderRow(p, srcLine, columns, c1 + c2, c3, 0, fill);
        }

        // Display conversion.
        std::uint32_t* line = reinterpret_cast<std::uint32_t*>(out.scanLine(j));
        const float* alpha = withFourth ? buffer[alphaChannel] : nullptr;
        if (colour) {
            // The bulk conversion gets a multiple of four pixels and the loop after it finishes
            // the rest: width 10 splits into 8 and 2.
            const std::int64_t body = std::int64_t(outW) & ~std::int64_t(3);
            FloatPlanesToRGB32(buffer[0], buffer[1], buffer[2], alpha, line, body, s, o, backdrop);
            // Format_RGB32 expects 0xFF in the top byte.
            for (std::int64_t i = 0; i < body; ++i)
                line[i] |= 0xFF000000u;
            for (int i = int(body); i < outW; ++i) {
                int c[3];
                for (int k = 0; k < 3; ++k) {
                    float v = s * buffer[k][i] + o;
                    if (alpha) {
                        const float a = alpha[i] * 0.003921569f;
                        // Levels are applied before this blend, so brightness never shifts the
                        // backdrop; alpha 0 shows the backdrop itself.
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
            // The conversion fills all three outputs, and the mode picks the one shown as grey.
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
    // Defaults for a position outside the image: black, opaque, format 0.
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
    // Position is checked against the alternative's own size too, since the image may be smaller
    // than its rectangle.
    if (showAlt && altImage && area.contains(x, y) && inside(altImage, ax, ay)) {
        altImage->GetPixel(ax, ay, c0, c1, c2, fourth);
        format = int(altImage->bitDepth);
        const std::int64_t mx = std::int64_t(x) - maskRect.left(), my = std::int64_t(y) - maskRect.top();
        // Outside the mask's pixels the alternative keeps full weight.
        if (withMask && inside(maskImage, mx, my)) {
            float w, unused1, unused2, unused3;
            maskImage->GetPixel(mx, my, w, unused1, unused2, unused3);
            if (w < 255.0f) {
                float s0, s1, s2, s3;
                src->GetPixel(x, y, s0, s1, s2, s3);
                // At weight 0 the pixel is purely source, so the format also switches to the
                // source's. Partial blends keep the alternative's format.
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
                // Eight-bit results are reported as whole numbers: weight 128 over values 10 and
                // 21 gives 15.48, shown as 15.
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
