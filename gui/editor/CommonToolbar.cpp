/*
 * Draws a right-aligned row of progress icons and serves their tool tips. setProgressIcon fills
 * the map of icons by number, and iconPosition derives each place from that map, so painting and
 * tool tip hit testing agree. A shown tip starts a timer that posts a new tool tip event, which
 * brings control back to event().
 */
#include "editor/CommonToolbar.h"

#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/CommonEditorPage.h"
#include "tasks/DVTask.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

CommonToolbar::CommonToolbar(QWidget* parent) : QWidget(parent) {}

void CommonToolbar::connectToEditorForm()
{
    if (page && page->editorForm)
        connect(page->editorForm, &BaseFiltrationTaskEditorForm::controlsStateChanged, this,
                &CommonToolbar::updateControlsState);
}

DVTask* CommonToolbar::task() const { return page && page->editorForm ? page->editorForm->task : nullptr; }

void CommonToolbar::updateControlsState() {}

void CommonToolbar::setProgressIcon(const QString& iconFile, const QString& toolTip, int number)
{
    // A missing number yields an empty description, so clearing an icon that is not there ends
    // here without a repaint. The pixmap takes no part in the comparison.
    if (progressIcons.value(number) == ProgressIconDesc(iconFile, toolTip))
        return;
    if (!iconFile.isEmpty()) {
        ProgressIconDesc desc(iconFile, toolTip);
        desc.pixmap.load(iconFile);
        progressIcons.insert(number, desc);
    } else {
        progressIcons.remove(number);
    }
    update();
}

QPoint CommonToolbar::iconPosition(int number) const
{
    int total = 0;
    int before = 0;
    for (auto it = progressIcons.cbegin(); it != progressIcons.cend(); ++it) {
        total += it.value().pixmap.width();
        if (it.key() < number)
            before += it.value().pixmap.width() + 2;
    }
    const int count = int(progressIcons.size());
    // Icons stand 2 pixels apart and end 8 pixels before the right edge. With a width of 200 and
    // two icons 16 wide, icon 0 is at 200 - 8 - 32 - 4 + 2 = 158 and icon 1 at 158 + 18 = 176,
    // ending at 192.
    const int x = width() - 8 - total - 2 * count + 2 + before;
    const int h = progressIcons.contains(number) ? progressIcons.value(number).pixmap.height() : 0;
    return QPoint(x, (height() - h) / 2);
}

void CommonToolbar::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (progressIcons.isEmpty())
        return;
    QPainter painter(this);
    for (auto it = progressIcons.cbegin(); it != progressIcons.cend(); ++it)
        painter.drawPixmap(iconPosition(it.key()), it.value().pixmap);
}

bool CommonToolbar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QPoint pos = mapFromGlobal(QCursor::pos());
        for (auto it = progressIcons.cbegin(); it != progressIcons.cend(); ++it) {
            const QRect rect(iconPosition(it.key()), it.value().pixmap.size());
            if (!rect.contains(pos))
                continue;
            QToolTip::showText(help->globalPos(), it.value().toolTip, this);
            lastToolTipPos = help->globalPos();
            QTimer::singleShot(100, this, &CommonToolbar::onRefreshToolTipTimeout);
            return true;
        }
    }
    return QWidget::event(e);
}

void CommonToolbar::onRefreshToolTipTimeout()
{
    // The tip follows the job's progress while the pointer rests on the icon.
    if (QCursor::pos() != lastToolTipPos || !QToolTip::isVisible())
        return;
    // The posted event looks the icon up again, so it shows the current text and starts the next
    // 100 ms wait. The chain ends once the pointer moves, the tip closes or the icon is gone.
    QCoreApplication::postEvent(this, new QHelpEvent(QEvent::ToolTip, mapFromGlobal(lastToolTipPos), lastToolTipPos));
}
