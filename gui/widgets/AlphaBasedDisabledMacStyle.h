#pragma once

#include <QProxyStyle>

// The application style: Fusion with one change. Disabled icons are drawn as
// a grey version of the icon at half its opacity instead of Fusion's own
// disabled rendering; every other icon mode and hint is Fusion's.
class AlphaBasedDisabledMacStyle : public QProxyStyle {
    Q_OBJECT
public:
    AlphaBasedDisabledMacStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode iconMode, const QPixmap& pixmap, const QStyleOption* option) const override;

    // The disabled-icon image: grey by luma, alpha halved.
    static QImage DisabledIconImage(const QImage& image);
};

// A new style for QApplication::setStyle (which takes ownership).
AlphaBasedDisabledMacStyle* CreateAlphaBasedDisabledMacStyle();
