#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

class QApplication;
class QLabel;
class QWidget;

// The single object that installs the application style and supplies the
// colours, icon names and sizes that custom widgets draw with. Created by
// start-up right after the application object, deleted with it.
class ApplicationStylist : public QObject {
    Q_OBJECT
public:
    explicit ApplicationStylist(QApplication* application);
    ~ApplicationStylist() override;

    // The stylist of the running application (null before start-up made one).
    static ApplicationStylist* instance();

    bool isNativeStyle() const { return nativeStyle; }
    void restoreNativeStyle();

    QRgb adaptColor(QRgb rgb) const { return rgb; }
    int presetEditExtraHeight() const { return 0; }
    int toolbarSeparatorHeight() const { return 22; }
    // Grey level that masked (transparent) image pixels are blended against.
    int imageBackdropLevel() const { return 255; }
    QColor viewBackgroundColor(const QPalette& palette) const;
    QColor frameDarkColor(const QPalette& palette) const;
    QColor frameLightColor(const QPalette& palette) const;
    // The two colours of an etched frame line, from the running stylist or,
    // before one exists, straight from the palette.
    static void frameLineColors(const QPalette& palette, QColor& dark, QColor& light);
    void fillLinkPalette(QPalette& palette) const;
    QColor equalizerValueTextColor() const { return Qt::black; }
    QColor equalizerValueHaloColor(const QPalette& palette) const;
    QColor equalizerLabelColor(const QPalette& palette) const;
    QColor equalizerMarkerColor(const QPalette& palette) const;
    QColor equalizerGridColor(const QPalette& palette) const;
    void fixButtonWidth(QWidget* button) const;
    void styleFileNameLabel(QLabel* label, bool customText, bool showsEmptyText) const;
    void setLabelHighlighted(QLabel* label, bool on) const;
    QString profilePopupButtonIcon() const { return QStringLiteral("ProfilePopupButton.png"); }
    QString presetPopupButtonIcon() const { return QStringLiteral("PresetPopupButton.png"); }

    // The colour rules above on a given average window colour.
    static QColor LabelColorOf(const QColor& average);
    static QColor GridColorOf(const QColor& average);
    // Average colour of the palette's window brush in its current group; used
    // also where no stylist exists (tests, tools).
    static QColor AverageWindowColor(const QPalette& palette);

signals:
    // The look changed: every value taken from the stylist must be read again.
    void styleApplied();

private:
    QApplication* application;
    bool nativeStyle;
};
