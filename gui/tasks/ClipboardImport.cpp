/*
 * Turns the clipboard's picture into 8-bit planes. The checks that return 10 come first, then the
 * target is allocated, filled pixel by pixel and marked as loaded, so a refused clipboard leaves
 * it as it was.
 */
#include "tasks/ClipboardImport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "core/imagefiles/ImageIO.h"

float DpiFromDotsPerMeter(int dotsPerMeter)
{
    // One inch is 2.54 cm, so 2835 dots per metre give 2835 * 2.54 / 100, about 72 dpi.
    const float dpi = float(dotsPerMeter * 2.54 / 100.0);
    return dpi == 0.0f ? 72.0f : dpi;
}

int ImportClipboardImage(Dovrin::ImageIO& target)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (mime == nullptr || !mime->hasImage())
        return 10;
    QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 10;
    // Both formats hold one 32-bit QRgb per pixel, which the row reads below rely on.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A conversion that runs out of memory yields a null image.
    if (image.isNull())
        return 10;
    const bool grey = image.isGrayscale();
    const bool alpha = image.hasAlphaChannel();
    const int64_t w = image.width();
    const int64_t h = image.height();
    target.Allocate(w, h, BitDepth8, grey, alpha, false);
    target.xResolution = DpiFromDotsPerMeter(image.dotsPerMeterX());
    target.yResolution = DpiFromDotsPerMeter(image.dotsPerMeterY());
    for (int64_t row = 0; row < h; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(row)));
        for (int64_t col = 0; col < w; ++col) {
            const uint32_t v = line[col];
            // Planes are filled without row padding: at width 640, row 2, column 5 goes to index
            // 1285.
            const int64_t i = row * w + col;
            if (grey) {
                target.plane[0][i] = uint8_t(v >> 8);
            } else {
                target.plane[0][i] = uint8_t(v >> 16);
                target.plane[1][i] = uint8_t(v >> 8);
                target.plane[2][i] = uint8_t(v);
            }
            if (alpha)
                target.alphaPlane[i] = uint8_t(v >> 24);
        }
    }
    target.allocated = true;
    target.swappedOut = false;
    target.sourceType = Dovrin::FileTypeNone;
    target.UpdateFingerprint();
    return 0;
}
