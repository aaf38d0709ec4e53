/*
 * Keeps the parts of drawing that do not depend on how pixels are rendered. resetAltImage() drops
 * the borrowed alternative images, altArea() tells a drawer where the alternative may appear, and
 * ComputeLevels() reduces a brightness setting to one scale and offset applied to each displayed
 * value.
 */
#include "widgets/AbstractDrawer.h"

#include "core/image/Image.h"

AbstractDrawer::AbstractDrawer(const Image* src) : srcImage(src) {}

AbstractDrawer::~AbstractDrawer() = default;

void AbstractDrawer::resetAltImage()
{
    altImage = nullptr;
    altFreqImage = nullptr;
    altStamp = 0;
    // Negative sides make the rectangle empty.
    altRect = QRect(0, 0, -1, -1);
}

QRect AbstractDrawer::altArea() const
{
    QRect area = altRect;
    if (maskImage && maskImage->HoldsPixels())
        area = area.intersected(maskRect);
    return area;
}

QString AbstractDrawer::modeCaption(Mode mode)
{
    static const char* const captions[ModeCount] = {
        "Normal", "R",      "G",     "B",       "Y",      "Cr",    "Cb",      "Y High",
        "Y Mid",  "Y Low", "Cr High", "Cr Mid", "Cr Low", "Cb High", "Cb Mid", "Cb Low",
    };
    const int m = int(mode);
    if (m < 0 || m >= ModeCount)
        return QString();
    return QString::fromLatin1(captions[m]);
}

void AbstractDrawer::ComputeLevels(Mode mode, int level, float m, float M, float& scale, float& offset)
{
    const float L = float(level);
    if (mode <= ModeY) {
        float low, high, bottom, top;
        if (L > 50.0f) {
            const float t = (L - 50.0f) / 50.0f;
            low = m * t;
            high = (1.0f - t) * 255.0f + (m + (M - m) * 0.33f) * t;
            bottom = 64.0f * t;
            top = 255.0f;
        } else {
            const float o = (50.0f - L) / 50.0f;
            low = (M - (M - m) * 0.33f) * o;
            high = M * o + (1.0f - o) * 255.0f;
            bottom = 0.0f;
            top = 191.0f * o + (1.0f - o) * 255.0f;
        }
        // A flat source range can collapse the interval, for example level 0 with m equal to M;
        // identity levels then avoid dividing by zero.
        if (high == low) {
            scale = 1.0f;
            offset = 0.0f;
        } else {
            scale = (top - bottom) / (high - low);
            offset = bottom - low * scale;
        }
        return;
    }
    // Chroma and frequency values are stretched around 128, which stays fixed. Frequency modes
    // rise faster above 50: level 75 gives scale 2.5 and offset -192, so 128 still maps to 128.
    if (mode <= ModeCb)
        scale = L / 50.0f;
    else
        scale = L <= 50.0f ? L / 50.0f : (L - 50.0f) / 50.0f * 3.0f + 1.0f;
    offset = (1.0f - scale) * 128.0f;
}
