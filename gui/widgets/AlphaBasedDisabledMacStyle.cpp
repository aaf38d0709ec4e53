/*
 * Wraps Qt's Fusion style and replaces one step, the making of disabled icons. A disabled pixmap
 * goes through an image conversion and back, while other modes and style hints pass straight to
 * the base class.
 */
#include "widgets/AlphaBasedDisabledMacStyle.h"

#include <QImage>
#include <QPixmap>
#include <QStyleFactory>

AlphaBasedDisabledMacStyle::AlphaBasedDisabledMacStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int AlphaBasedDisabledMacStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                          QStyleHintReturn* returnData) const
{
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QImage AlphaBasedDisabledMacStyle::DisabledIconImage(const QImage& source)
{
    // ARGB32 stores colour unpremultiplied, so alpha can be halved without touching the grey.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const double luma = qRed(p) * 0.2989 + qGreen(p) * 0.5866 + qBlue(p) * 0.1145;
            // The weights add up to 1, keeping luma within a byte: opaque red gives 76 with alpha
            // 127.
            const int grey = int(luma) & 0xFF;
            row[x] = qRgba(grey, grey, grey, qAlpha(p) >> 1);
        }
    }
    return image;
}

QPixmap AlphaBasedDisabledMacStyle::generatedIconPixmap(QIcon::Mode iconMode, const QPixmap& pixmap,
                                                        const QStyleOption* option) const
{
    if (iconMode != QIcon::Disabled)
        return QProxyStyle::generatedIconPixmap(iconMode, pixmap, option);
    QPixmap result = QPixmap::fromImage(DisabledIconImage(pixmap.toImage()));
    // Keeps the logical size of high-density icons.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

AlphaBasedDisabledMacStyle* CreateAlphaBasedDisabledMacStyle()
{
    return new AlphaBasedDisabledMacStyle();
}
