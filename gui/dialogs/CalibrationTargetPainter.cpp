/*
 * Draws the calibration target: two groups of eight coloured squares at the sides, a patch in the
 * middle, a title above it and advice below. Everything is laid out inside the largest centred 4:3
 * rectangle, so the picture scales with any device; the full-screen table and the saved image
 * share this one routine and differ in size and in where the lower text must end. The last
 * function turns the same drawing into a blurred, noisy picture.
 */
#include "dialogs/CalibrationTargetPainter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <random>

namespace {

// The order is the layout: entries 0 to 7 fill the left group and 8 to 15 the right one, row by
// row, left before right. White, entry 9, is thus the right square in the top row of the right
// group.
const QRgb SquareColors[16] = {
    qRgb(0, 0, 0),       qRgb(128, 96, 128),  qRgb(32, 0, 32),     qRgb(80, 112, 80),
    qRgb(16, 48, 16),    qRgb(96, 64, 96),    qRgb(64, 32, 64),    qRgb(48, 80, 48),
    qRgb(160, 128, 160), qRgb(255, 255, 255), qRgb(144, 176, 144), qRgb(255, 224, 255),
    qRgb(192, 160, 192), qRgb(208, 240, 208), qRgb(176, 208, 176), qRgb(224, 192, 224),
};

// The texts belong to the full-screen table, where the user reads them.
QString TargetText(const char* text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP markers below, or the lookup would
    // miss the translations and return the English text.
    return QCoreApplication::translate("CalibrationTableDialog", text);
}

} // namespace

QRect CalibrationTargetRect(int w, int h)
{
    int targetWidth = 0;
    int targetHeight = 0;
    // The tighter side decides. For 1920 x 1080, 360 >= 480 fails, so the full height is used and
    // the width becomes 1080 * 4 / 3 = 1440.
    if (h / 3 >= w / 4) {
        targetWidth = w;
        targetHeight = w * 3 / 4;
    } else {
        targetWidth = h * 4 / 3;
        targetHeight = h;
    }
    const int c = w - targetWidth;
    const int e = h - targetHeight;
    // An odd leftover pixel goes to the right or bottom margin, which keeps the rectangle exactly
    // at the computed size: 1001 x 600 leaves 201 columns, 100 on the left and 101 on the right of
    // an 800 wide target.
    return QRect(0, 0, w, h).adjusted(c / 2, e / 2, -(c / 2 + c % 2), -(e / 2 + e % 2));
}

QColor CalibrationTargetColor(int number)
{
    // A number outside 0 to 15 gives an invalid QColor instead of reading past the table.
    return number >= 0 && number < 16 ? QColor(SquareColors[number]) : QColor();
}

QColor CalibrationTargetPatchColor() { return QColor(112, 144, 112); }

QColor CalibrationTargetFieldColor() { return QColor(150, 150, 150); }

QSize CalibrationTargetSaveSize(const QSize& desktop)
{
    const int w = desktop.width();
    const int h = desktop.height();
    // Cuts a wide desktop down to its height and others to their width, so the saved picture has
    // no margins beyond rounding: 1280 x 1024 gives 1280 x 960.
    if (w / 4 > h / 3)
        return QSize(h * 4 / 3, h);
    return QSize(w, w * 3 / 4);
}

void PaintCalibrationTarget(int w, int h, int textBottom, QPaintDevice* device)
{
    if (!device || w <= 0 || h <= 0)
        return;
    QPainter painter(device);
    painter.fillRect(QRect(0, 0, w, h), CalibrationTargetFieldColor());

    const QRect target = CalibrationTargetRect(w, h);
    const double L = target.left();
    const double T = target.top();
    const double W = target.width();
    const double H = target.height();
    // One unit gap g sets the whole layout. Five gaps and four squares fill the height; six gaps,
    // four squares and the patch fill the width. For 1440 x 1080, g is about 12.9, s 253.9 and the
    // patch 347 x 375.
    const double g = W / 111.5;
    const double s = (H - 5 * g) / 4;
    const double patchWidth = W - 6 * g - 4 * s;
    const double patchHeight = patchWidth / 184 * 199;

    painter.setPen(QPen(Qt::black, 0));
    // The side is truncated once, so the squares are all equal; only their positions are rounded
    // separately.
    const int side = int(s);
    const double groupX[2] = {L + g, L + W - 2 * s - 2 * g};
    for (int group = 0; group < 2; ++group)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 2; ++column) {
                const int x = int(groupX[group] + column * (g + s));
                const int y = int(T + g + row * (g + s));
                painter.setBrush(QColor(SquareColors[8 * group + 2 * row + column]));
                painter.drawRect(x, y, side, side);
            }

    const QRect patch(int(L + 3 * g + 2 * s), int(T + (H - patchHeight) / 2), int(patchWidth), int(patchHeight));
    painter.setBrush(CalibrationTargetPatchColor());
    painter.drawRect(patch);

    // Three text lines take H x 44 / 502 pixels.
    QFont font = QApplication::font();
    const QFontMetricsF metrics(font, device);
    const int textHeight = target.height() * 44 / 502;
    if (metrics.height() > 0 && textHeight > 0) {
        const double scale = textHeight / (3 * metrics.height());
        // A QFont is sized in points or in pixels, and the unused measure reads -1, so the one in
        // use is scaled. Pixel sizes are kept at 1 or more because Qt rejects zero.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
        else if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(font.pixelSize() * scale)));
        painter.setFont(font);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    const QString title = TargetText(
        QT_TRANSLATE_NOOP("CalibrationTableDialog", "Calibration target to build\ndevice noise profiles\nin Dovrin"));
    const QString advice = TargetText(QT_TRANSLATE_NOOP(
        "CalibrationTableDialog",
        "Avoid glares and CRT bands\nif shoot the target off screen.\nPrint out the target to use\nwith flatbed or "
        "film scanner.\nInclude all square areas and\nshoot or scan out-of-focus."));
    // The texts stand in the gap between the two groups of squares; a font
    // whose lines would run over the squares is made smaller to fit.
    const double gapWidth = (groupX[1] - (groupX[0] + 2 * s + g)) - 2 * g;
    // The gap works out to the patch's width, W - 4 * s - 6 * g. Title and advice share one font,
    // so the wider of them sets the reduction: 400 pixels in a gap of 347 shrink the font to about
    // 87 percent.
    if (gapWidth > 0) {
        const QFontMetricsF fitted(painter.font(), device);
        const double widest = std::max(fitted.boundingRect(QRectF(0, 0, W, H), Qt::AlignCenter, title).width(),
                                       fitted.boundingRect(QRectF(0, 0, W, H), Qt::AlignCenter, advice).width());
        if (widest > gapWidth) {
            QFont smaller = painter.font();
            if (smaller.pointSizeF() > 0)
                smaller.setPointSizeF(smaller.pointSizeF() * gapWidth / widest);
            else if (smaller.pixelSize() > 0)
                smaller.setPixelSize(std::max(1, int(smaller.pixelSize() * gapWidth / widest)));
            painter.setFont(smaller);
        }
    }
    const QRect titleBand(target.left(), target.top(), target.width(), patch.top() - target.top());
    const QRect adviceBand(target.left(), patch.top() + patch.height(), target.width(),
                           textBottom - (patch.top() + patch.height()));
    painter.drawText(titleBand, Qt::AlignCenter, title);
    // textBottom is a device coordinate and may lie above the patch's lower edge in a small
    // window; the advice is then left out.
    if (adviceBand.height() > 0)
        painter.drawText(adviceBand, Qt::AlignCenter, advice);
}

QImage NoisyCalibrationShot(int width, int height, double sigma, unsigned seed)
{
    QImage sharp(width, height, QImage::Format_RGB32);
    PaintCalibrationTarget(width, height, height, &sharp);
    // Shrinking to an eighth and enlarging again smooths away the sharp edges, like a shot out of
    // focus. The lower bound of 1 keeps pictures under 8 pixels from scaling to nothing.
    QImage shot = sharp.scaled(std::max(1, width / 8), std::max(1, height / 8), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation)
                      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    // The generator is seeded by the caller, so the same build repeats the same noise for the same
    // arguments. sigma is in 8-bit colour levels and must be positive, as the distribution
    // requires.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    // Rounds before limiting: 149.6 becomes 150, while 258.1 ends at 255 and -3.2 at 0.
    auto clamp = [](double v) { return std::clamp(int(v + 0.5), 0, 255); };
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shot.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            // Each channel draws its own noise value, so the noise is coloured and not just a
            // change of brightness.
            line[x] = qRgb(clamp(qRed(p) + noise(random)), clamp(qGreen(p) + noise(random)),
                           clamp(qBlue(p) + noise(random)));
        }
    }
    return shot;
}
