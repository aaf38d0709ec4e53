#pragma once

#include <QBrush>
#include <QColor>
#include <QFileDialog>
#include <QFont>
#include <QMap>
#include <QSet>
#include <QString>

#include <string>

class QAbstractButton;
class QAbstractItemView;
class QHeaderView;
class QLabel;
class QPushButton;
class QWidget;

// Free functions shared by the forms, pages, panels, queue views and dialogs.
// They keep no state, run on the GUI thread and report no errors.

// One push button of a row, ordered by its x position.
struct ButtonInfo {
    QWidget* button = nullptr;
    bool operator<(const ButtonInfo& other) const;
};

// Widget kinds of ApplySmallFont, as bits.
enum SmallFontKind {
    SmallFontLabel = 0x1,
    SmallFontCheckBox = 0x2,
    SmallFontGroupBox = 0x4,
    SmallFontTextEdit = 0x8,
    SmallFontLineEdit = 0x10,
    SmallFontComboBox = 0x20,
    SmallFontRadioButton = 0x40,
};

// --- Widget geometry and fonts ---
void IncreaseTopMargin(QWidget* widget, int pixels);
void SetHeightInLines(QWidget* widget, int lines);
// Centres the widget in the primary screen's available area.
void CenterOnScreen(QWidget* widget);
void ApplySmallFont(QWidget* widget, int kinds, const QSet<QWidget*>* exclusions = nullptr);
int ButtonContentWidth(QAbstractButton* button);
void MaxPushButtonWidth(QWidget* container, int& width);
void ArrangePushButtonsInRow(QWidget* container, int width);
void PadButtonText(QPushButton* button);

// --- Dialogs, focus and events ---
QWidget* EffectiveDialogParent(QWidget* widget, bool noFallback = false);
void RestoreWindowFocus(QWidget* widget);
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
void RegisterEventTypeOnce(int& type);
bool IsCleanStart();

// --- Colours, icons, status texts, paths ---
QColor AverageBrushColor(const QBrush& brush);
// Resource path of one frame of a progress icon; fraction -1 the hole, -2 the
// hole's start frame, -3 no icon (empty path).
QString ProgressIconPath(const QString& base, double fraction);
void SaveStatusIconAndText(bool saved, bool autoSave, bool autoSaveDue, bool saving, int phase, QString& icon,
                           QString& text);
// The path shortened to maxWidth pixels in the font: leading folders give
// way to an ellipsis ("/…/Pictures/a.jpg", then "…/a.jpg", then "a.jpg");
// with trimTail, a file name that still does not fit loses its end to "…".
QString ElidedPath(const QString& path, const QFont& font, int maxWidth, bool trimTail);
// The label shows the path shortened to its width (a file name too long on
// its own elided in its middle), the whole path in its tool tip.
void SetPathLabel(QLabel* label, const QString& path, bool modified);
QString ToQString(const std::string& text);
QString ToQString(const char* text);
QString StripTrailingSlash(const QString& path);
// Shows a menu's separators only between groups of visible items.
void HideRedundantSeparators(QWidget* widget);

// --- Table header layout ---
// A column the user has just resized, or (-1, -1, -1) for a plain layout.
struct HeaderResize {
    int section = -1;
    int oldWidth = -1;
    int newWidth = -1;
};
void FitHeaderSections(QAbstractItemView* view, QHeaderView* header, bool applyInitial,
                       const QMap<int, int>& initialWidths, const QMap<int, int>& minWidths, int stretchColumn,
                       const HeaderResize& resize = HeaderResize());
