/*
 * Adjusts widget geometry, fonts and button rows, wraps file dialogs, and turns status values into
 * colours, icon paths and texts. Button rows are laid out in two steps: MaxPushButtonWidth finds a
 * common width from ButtonContentWidth, then ArrangePushButtonsInRow places the buttons at that
 * width and has PadButtonText fill their texts. Both steps take their buttons from
 * VisibleDirectButtons, so they agree on which ones count. The file dialog wrappers hand focus
 * back through RestoreWindowFocus before they return the path.
 */
#include "widgets/GuiHelpers.h"
#include "widgets/ModalResponder.h"

#include "widgets/Rounding.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdint>

// Compares x alone, so two buttons at the same x count as equivalent and their order is left to
// the sort.
bool ButtonInfo::operator<(const ButtonInfo& other) const
{
    return button->x() < other.button->x();
}

void IncreaseTopMargin(QWidget* widget, int pixels)
{
    if (!widget)
        return;
    // The pixels are added to the present margin, so repeated calls accumulate.
    QMargins m = widget->contentsMargins();
    m.setTop(m.top() + pixels);
    widget->setContentsMargins(m);
}

void SetHeightInLines(QWidget* widget, int lines)
{
    if (!widget)
        return;
    int spacing;
    // A QTextEdit's current font can differ from its widget font, and ApplySmallFont changes only
    // the former. Set the small font first, or the height is measured with the old line spacing.
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        spacing = QFontMetrics(edit->currentFont()).lineSpacing();
    else
        spacing = widget->fontMetrics().lineSpacing();
    // A window's frame adds to its height; a child has no frame of its own.
    const int frame = widget->isWindow() ? widget->frameGeometry().height() - widget->height() : 0;
    // The 12 pixels come on top of the lines: for a child widget, 3 lines of 16 pixels give 3 * 16
    // + 0 + 12 = 60.
    widget->setFixedHeight(lines * spacing + frame + 12);
}

void CenterOnScreen(QWidget* widget)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!widget || !screen)
        return;
    // The available area need not start at the origin (a panel on the left
    // or top), so its own position is added.
    const QRect area = screen->availableGeometry();
    // With an area starting at x = 60, 1860 wide, and a widget 800 wide, x becomes 60 + 1060 / 2 =
    // 590.
    widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
}

// Returns the bit of the first kind that matches, or 0 for other widgets, which no mask can
// select. FlatGroupBox is matched by class name, so its header is not needed here.
static int SmallFontKindOf(QWidget* w)
{
    if (qobject_cast<QLabel*>(w))
        return SmallFontLabel;
    if (qobject_cast<QCheckBox*>(w))
        return SmallFontCheckBox;
    if (w->inherits("FlatGroupBox"))
        return SmallFontGroupBox;
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return SmallFontTextEdit;
    if (qobject_cast<QLineEdit*>(w))
        return SmallFontLineEdit;
    if (qobject_cast<QComboBox*>(w))
        return SmallFontComboBox;
    if (qobject_cast<QRadioButton*>(w))
        return SmallFontRadioButton;
    return 0;
}

// Walks the widget tree depth first and changes descendants only, not the widget passed in. An
// excluded child is skipped together with its whole subtree.
void ApplySmallFont(QWidget* widget, int kinds, const QSet<QWidget*>* exclusions)
{
    if (!widget)
        return;
    const QObjectList children = widget->children();
    for (QObject* object : children) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || (exclusions && exclusions->contains(child)))
            continue;
        if (SmallFontKindOf(child) & kinds) {
            if (auto* edit = qobject_cast<QTextEdit*>(child)) {
                QFont f = edit->currentFont();
                f.setPixelSize(11);
                edit->setCurrentFont(f);
            } else {
                QFont f = child->font();
                f.setPixelSize(11);
                child->setFont(f);
            }
        }
        // Recurses whether or not the child itself matched, so a label inside a plain container is
        // still reached.
        ApplySmallFont(child, kinds, exclusions);
    }
}

// Measures the text as it stands, including spaces added by PadButtonText, so measure before
// arranging. A push button with 40 pixels of text and a 16 pixel icon needs 40 + 16 + 16 + 12 =
// 84; without the icon it needs 40 + 12 + 12 = 64.
int ButtonContentWidth(QAbstractButton* button)
{
    if (!button)
        return 0;
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    int width = button->icon().isNull() ? text + 12 : text + button->iconSize().width() + 16;
    if (!button->inherits("SquareButton"))
        width += 12;
    return width;
}

static QList<QPushButton*> VisibleDirectButtons(QWidget* container)
{
    QList<QPushButton*> buttons;
    // isHidden() is true only for explicitly hidden buttons, whereas isVisible() would also be
    // false for all of them while the window is not yet shown.
    for (QPushButton* b : container->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (!b->isHidden())
            buttons.append(b);
    return buttons;
}

// The width is both input and output and only grows, so one variable passed through several
// containers ends as their common width. The caller must initialise it.
void MaxPushButtonWidth(QWidget* container, int& width)
{
    if (!container)
        return;
    for (QPushButton* b : VisibleDirectButtons(container))
        width = std::max(width, ButtonContentWidth(b));
}

void ArrangePushButtonsInRow(QWidget* container, int width)
{
    if (!container)
        return;
    QList<ButtonInfo> row;
    for (QPushButton* b : VisibleDirectButtons(container))
        row.append(ButtonInfo{b});
    // A stable sort keeps buttons with equal x, such as ones not yet laid out, in child order.
    std::stable_sort(row.begin(), row.end());
    int x = 0;
    for (const ButtonInfo& info : row) {
        auto* b = static_cast<QPushButton*>(info.button);
        // The geometry must be set before the padding, because PadButtonText reads the button's
        // new width.
        b->setGeometry(x, b->y(), width, b->height());
        PadButtonText(b);
        x += width + 4;
    }
    // The 4 pixel gap after the last button is counted too: three buttons of 80 stand at 0, 84 and
    // 168 in a container of 252. Without visible buttons the width becomes 0.
    container->setFixedWidth(int(row.size()) * (width + 4));
}

// Fills the free width with spaces on both sides of the text. At width 100 with no icon, 40 pixels
// of text and 4 pixel spaces, n = (100 - 16 - 40) / 4 = 11, giving 5 spaces before and 6 after.
void PadButtonText(QPushButton* button)
{
    if (!button)
        return;
    // Padding from an earlier arrangement is dropped first, so a button
    // arranged again at another width is padded for that width.
    const QString text = button->text().trimmed();
    const QFontMetrics fm = button->fontMetrics();
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
    // At least 1, since it is the divisor below and a font may report no advance for a space.
    const int space = std::max(1, fm.horizontalAdvance(QLatin1Char(' ')));
    const int n = (button->width() - icon - 16 - fm.horizontalAdvance(text)) / space;
    if (n < 0)
        return;
    button->setText(QString(n / 2, QLatin1Char(' ')) + text + QString(n / 2 + n % 2, QLatin1Char(' ')));
}

// The result can still be null with the fallback allowed, when no window of the application is
// active.
QWidget* EffectiveDialogParent(QWidget* widget, bool noFallback)
{
    if (widget)
        return widget;
    if (noFallback)
        return nullptr;
    return QApplication::activeWindow();
}

// Climbs the parents to the enclosing window and gives it the focus; a null widget does nothing.
void RestoreWindowFocus(QWidget* widget)
{
    QWidget* w = widget;
    while (w && !w->isWindow() && w->parentWidget())
        w = w->parentWidget();
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

// A cancelled dialog yields an empty path. Focus is restored in that case too.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options)
{
    const QString path = QFileDialog::getOpenFileName(parent, caption, folder, filter, selectedFilter, options);
    RestoreWindowFocus(parent);
    return path.trimmed();
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options)
{
    const QString path =
        ModalResponder::current().getSaveFileName(parent, caption, folder, filter, selectedFilter, options);
    RestoreWindowFocus(parent);
    return path.trimmed();
}

// Zero stands for not yet registered. registerEventType never returns it, so later calls keep the
// number already assigned.
void RegisterEventTypeOnce(int& type)
{
    if (type == 0)
        type = QEvent::registerEventType();
}

bool IsCleanStart()
{
    return false;
}

QColor AverageBrushColor(const QBrush& brush)
{
    if (brush.style() != Qt::TexturePattern)
        return brush.color();
    // The brush may hold its texture as an image or as a pixmap, so the second is tried when the
    // first is null. If both are empty, the plain brush colour is returned.
    QImage texture = brush.textureImage();
    if (texture.isNull())
        texture = brush.texture().toImage();
    if (texture.isNull() || texture.width() <= 0 || texture.height() <= 0)
        return brush.color();
    // The row cast below needs 32-bit QRgb pixels. Alpha is ignored, so transparent pixels weigh
    // as much as opaque ones.
    texture = texture.convertToFormat(QImage::Format_ARGB32);
    // 64 bits are needed: at 255 per pixel, a 32-bit sum would overflow beyond about 16.8 million
    // pixels.
    std::uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < texture.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(texture.constScanLine(y));
        for (int x = 0; x < texture.width(); ++x) {
            sum[0] += qRed(row[x]);
            sum[1] += qGreen(row[x]);
            sum[2] += qBlue(row[x]);
        }
    }
    const std::uint64_t n = std::uint64_t(texture.width()) * std::uint64_t(texture.height());
    // Mean rounded half away from zero (all sums are positive): (2s + n) / 2n.
    int c[3];
    // For example, a sum of 5 over 2 pixels gives (10 + 2) / 4 = 3, the rounded mean of 2.5.
    for (int k = 0; k < 3; ++k)
        c[k] = int((2 * sum[k] + n) / (2 * n));
    return QColor(c[0], c[1], c[2]);
}

QString ProgressIconPath(const QString& base, double fraction)
{
    QString suffix;
    // The special values are compared exactly and must be handled before the clamp, which would
    // turn them into frame 15.
    if (fraction == -3.0)
        return QString();
    if (fraction == -1.0) {
        suffix = QStringLiteral("_hole");
    } else if (fraction == -2.0) {
        suffix = QStringLiteral("_hole_start");
    } else if (fraction == 1.0) {
        suffix = QStringLiteral("00");
    } else {
        const float scaled = 15.0f * float(fraction);
        // Fractions outside 0..1 name the nearest frame that exists.
        const int frame = std::clamp(15 - RoundHalfAway(scaled), 0, 15);
        suffix = QStringLiteral("%1").arg(frame, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral(":/new/prefix1/") + base + suffix + QStringLiteral(".png");
}

// The saved state wins over a pending automatic save. If neither applies, both outputs stay empty,
// and the phase matters only while saving.
void SaveStatusIconAndText(bool saved, bool autoSave, bool autoSaveDue, bool saving, int phase, QString& icon,
                           QString& text)
{
    icon.clear();
    text.clear();
    if (saved) {
        icon = QStringLiteral(":/new/prefix1/Saved.png");
        text = QCoreApplication::translate("GuiHelpers", "Output image is saved");
    } else if (autoSave && autoSaveDue) {
        if (saving) {
            text = QCoreApplication::translate("GuiHelpers", "Output image is being saved...");
            icon = phase <= 2 ? QStringLiteral(":/new/prefix1/SmallAutoSave.png")
                              : QStringLiteral(":/new/prefix1/AutoSave.png");
        } else {
            text = QCoreApplication::translate("GuiHelpers",
                                               "Output image will be saved automatically when filtration is completed");
            icon = QStringLiteral(":/new/prefix1/AutoSave.png");
        }
    }
}

QString ToQString(const std::string& text)
{
    // Passing the size keeps embedded null characters, which the char pointer overload would stop
    // at.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString ToQString(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Removes a single slash, so "/a//" becomes "/a/".
QString StripTrailingSlash(const QString& path)
{
    // The root folder keeps its slash: without it, it would read as no
    // folder at all.
    if (path.endsWith(QLatin1Char('/')) && path != QLatin1String("/"))
        return path.left(path.size() - 1);
    return path;
}

// One pass shows a separator only if a visible item came since the previous one; the last one
// shown is hidden afterwards if no visible item follows. With hidden A, s1, B, s2, s3, hidden C,
// the pass hides s1 and s3 and shows s2, then the final check hides s2 too.
void HideRedundantSeparators(QWidget* widget)
{
    if (!widget)
        return;
    QAction* lastShown = nullptr;
    bool visibleSinceSeparator = false;
    bool visibleAfterLastShown = false;
    for (QAction* a : widget->actions()) {
        if (a->isSeparator()) {
            a->setVisible(visibleSinceSeparator);
            if (visibleSinceSeparator) {
                lastShown = a;
                visibleAfterLastShown = false;
            }
            // Only actions with the default menu role count as items here; one with another role
            // does not keep a separator visible.
            visibleSinceSeparator = false;
        } else if (a->isVisible() && a->menuRole() == QAction::TextHeuristicRole) {
            visibleSinceSeparator = true;
            visibleAfterLastShown = true;
        }
    }
    if (lastShown && !visibleAfterLastShown)
        lastShown->setVisible(false);
}
