/*
 * Builds the thumbnail strip around the queue manager's proxy model, sizes it from the delegate's
 * item size and keeps the queue light up to date. The constructor does all the geometry once,
 * which suffices because the width is fixed there. Afterwards the panel reacts to signals:
 * scrolling asks for thumbnails, a click on the edit area opens a task, and a status change or
 * timer tick redraws the light. Without a global queue manager the panel still builds, with an
 * empty list.
 */
#include "queue/TaskPanel.h"

#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>

#include "queue/QueueManager.h"
#include "queue/TaskPanelDelegate.h"
#include "queue/TaskPanelGUIManager.h"
#include "tasks/ThumbBuilder.h"

TaskPanel::TaskPanel(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    phase = false;
    setContextMenuPolicy(Qt::ActionsContextMenu);

    manager = new TaskPanelGUIManager(this);
    itemDelegate = new TaskPanelDelegate(listView);
    // The model has to be set before the column, since QListView ignores a column its model does
    // not have. Column 11 is the one TaskPanelDelegate draws as a thumbnail.
    if (gQueueManager != nullptr) {
        listView->setModel(gQueueManager->proxy());
        listView->setModelColumn(11);
    }
    itemDelegate->itemSize(listView->viewOptions(), itemW, itemH);
    listView->setIconSize(QSize(itemW, itemH));
    listView->setItemDelegate(itemDelegate);

    // Room for a scroll bar and both frame edges, so a whole item stays visible beside the bar. A
    // 16-pixel bar and a 1-pixel frame give extraH 18 and extraW 19.
    extraH = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 2 * listView->frameWidth();
    extraW = extraH + 1;
    listView->setSpacing(0);
    setMinimumHeight(itemH + extraH);
    const int W = itemW + extraW;
    setFixedWidth(W);

    connect(listView, &TaskPanelListView::visibleAreaChanged, this, &TaskPanel::listViewVisibleAreaChanged);
    if (gQueueManager != nullptr)
        connect(listView, &TaskPanelListView::editAreaClicked, gQueueManager,
                qOverload<const QModelIndex&>(&QueueManager::editTask));

    // Splits the width among three buttons; an odd pixel of rest goes to the last. For W = 121,
    // third is 40, rest 81 and half 40, so the buttons cover 3 to 39, 41 to 77 and 81 to 118.
    const int third = W / 3;
    const int rest = W - third;
    const int half = rest / 2;
    addButton->setFixedWidth(third - 3);
    addButton->move(3, addButton->y());
    editButton->setFixedWidth(half - 3);
    editButton->move(third + 1, editButton->y());
    delButton->setFixedWidth(rest - half - 3);
    delButton->move(third + half + 1, delButton->y());

    const int buttonWidth = W - queueStatusIndicatorLabel->width() - 8;
    suspendResumeButtonWidget->setFixedWidth(buttonWidth);
    suspendResumeButton->setFixedWidth(buttonWidth);
    queueStatusIndicatorLabel->move(suspendResumeButtonWidget->x() + buttonWidth + 4,
                                    queueStatusIndicatorLabel->y());

    if (gQueueManager != nullptr)
        connect(gQueueManager, &QueueManager::queueStatusUpdated, this, &TaskPanel::updateQueueStatusBar);
    // The tick redraws the light as well as flipping its phase, so a full blink takes 800 ms and a
    // state change without a signal still shows at the next tick.
    connect(&ledTimer, &QTimer::timeout, this, &TaskPanel::ledAnimationTimerTimeout);
    ledTimer.start(400);
}

TaskPanel::~TaskPanel()
{
    // The manager reads the list view while it works: it goes first.
    delete manager;
    manager = nullptr;
}

// The scroll bar clamps the value to its own range, so panels of different heights may end at
// different positions.
void TaskPanel::copyScrollPosition(const TaskPanel* other)
{
    if (other != nullptr)
        listView->verticalScrollBar()->setValue(other->listView->verticalScrollBar()->value());
}

// Manager and list view each get the mode; switching one of them directly would leave the two out
// of step.
void TaskPanel::setEditMode(bool on)
{
    if (manager != nullptr)
        manager->setEditMode(on);
    listView->setEditMode(on);
}

void TaskPanel::listViewVisibleAreaChanged()
{
    if (gQueueManager != nullptr && gQueueManager->thumbBuilder() != nullptr)
        gQueueManager->thumbBuilder()->requestCalculation();
}

// Blinks just while a task is being processed, also when processing has been switched off and that
// task is still current ("stopping"). The idle states ignore blinkPhase.
void TaskPanel::ledState(bool taskProcessing, bool processingEnabled, bool blinkPhase, QString& colour,
                         QString& toolTip)
{
    if (taskProcessing) {
        toolTip = processingEnabled ? QStringLiteral("processing listed tasks") : QStringLiteral("stopping");
        colour = blinkPhase ? QStringLiteral("DarkGreen") : QStringLiteral("Green");
    } else {
        toolTip = processingEnabled ? QStringLiteral("idle: there are no tasks ready for processing")
                                    : QStringLiteral("processing is stopped");
        colour = processingEnabled ? QStringLiteral("DarkGreen") : QStringLiteral("Red");
    }
}

void TaskPanel::updateQueueStatusBar()
{
    // Without a manager the state counts as idle but enabled, which gives the steady dark green
    // light.
    const bool busy = gQueueManager != nullptr && gQueueManager->currentTask() != nullptr;
    const bool enabled = gQueueManager == nullptr || gQueueManager->isRunning();
    QString colour;
    QString tip;
    ledState(busy, enabled, phase, colour, tip);
    queueStatusIndicatorLabel->setToolTip(tip);
    // The colour name is part of the resource path, "Red" giving ":/new/prefix1/LEDRed.png", so
    // the names in ledState must match the image files.
    queueStatusIndicatorLabel->setPixmap(QPixmap(QStringLiteral(":/new/prefix1/LED") + colour +
                                                 QStringLiteral(".png")));
}

void TaskPanel::ledAnimationTimerTimeout()
{
    phase = !phase;
    updateQueueStatusBar();
}
