/*
 * Runs the viewing area and side column of an editor page. attachToEditorForm wires the page to
 * its form once, and from then on form signals drive it: a new source image or editor mode
 * rechecks the allowed viewer modes, and a task change moves the frequency image connections to
 * the new task. setViewerMode is the centre: it corrects the requested mode, rebuilds or relabels
 * the linked zoom views and tells the toolbar through viewerModeChanged. The current, previous and
 * requested mode pairs are shared state that lets a failed frequency image allocation step back
 * and be retried later. The side buttons are not widgets: they are painted over the frame and the
 * views and hit-tested by geometry.
 */
#include "editor/CommonEditorPage.h"

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/SettingsStore.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/CommonSidePanel.h"
#include "editor/CommonToolbar.h"
#include "editor/NavigatorSidePanel.h"
#include "editor/ViewerFrame.h"
#include "editor/ViewerToolbar.h"
#include "tasks/DVTask.h"
#include "tasks/FreqImage.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ZoomView.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQueue>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The side panels are laid out for this width.
constexpr int kSidePanelWidth = 250;

struct ViewerModeName {
    const char* name;
    const char* icon;
};

// The index is the viewer mode number used throughout the page, so the order must not change.
// Modes 3 to 5 are the frequency modes, which need the advanced editor mode.
const ViewerModeName ViewerModes[] = {
    {"Normal", "ModeNormal_16x15"},       {"RGB", "ChannelRGB_16x14"},
    {"YCrCb", "ChannelYCrCb_16x14"},      {"Y Freq", "ChannelYFreq_16x14"},
    {"Cr Freq", "ChannelCrFreq_16x14"},   {"Cb Freq", "ChannelCbFreq_16x14"},
};
// The index is the layout number, and the text also forms part of the icon's resource name, as in
// Mode2x2_16x15.png.
const char* const ViewerLayouts[] = {"2x2", "1+3"};

// Drawer modes of views 1 to 3 for a multi-view mode and layout.
void ExtraViewModes(int mode, int layout, int out[3])
{
    // The 2x2 grid shows the channels as G at top right, R at lower left and B at lower right,
    // with the main view at top left. The 1+3 layout falls through to the consecutive order below.
    if (mode == 1 && layout == 0) {
        out[0] = AbstractDrawer::ModeG;
        out[1] = AbstractDrawer::ModeR;
        out[2] = AbstractDrawer::ModeB;
        return;
    }
    // Each mode from 2 up owns three consecutive drawer modes starting at 4: mode 2 gives 4, 5, 6
    // and mode 5 gives 13, 14, 15. Mode 0 has no extra views and must not get here, as it would
    // give -2.
    const int first = mode == 1 ? AbstractDrawer::ModeR : 4 + 3 * (mode - 2);
    for (int i = 0; i < 3; ++i)
        out[i] = first + i;
}

// Multiplies red, green and blue by the colour's channels relative to its
// largest one, so the side buttons take on the frame's hue.
QPixmap TintedPixmap(const QString& path, const QColor& colour, bool firstRowOnly)
{
    // The conversion gives 32-bit pixels with colour not multiplied by alpha, which the QRgb
    // access below relies on. An image that fails to load has height 0, so the loop is skipped and
    // the pixmap is null.
    QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const int m = std::max({colour.red(), colour.green(), colour.blue()});
    // A colour of (200, 100, 50) gives factors 1.0, 0.5 and 0.25, so the largest channel is kept
    // and no value can exceed 255. Black would divide by zero, so it leaves the image unchanged.
    const double fr = m == 0 ? 1.0 : double(colour.red()) / m;
    const double fg = m == 0 ? 1.0 : double(colour.green()) / m;
    const double fb = m == 0 ? 1.0 : double(colour.blue()) / m;
    // The filler pixmap is painted from its top row alone, so tinting that one row is enough for
    // it.
    const int rows = firstRowOnly ? std::min(1, image.height()) : image.height();
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(int(qRed(p) * fr), int(qGreen(p) * fg), int(qBlue(p) * fb), qAlpha(p));
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

// setupUi has to run before the connections and before the pixmaps load, because both use
// viewerFrame. The zoom views, toolbar and side panel contents wait for attachToEditorForm.
CommonEditorPage::CommonEditorPage(QWidget* parent) : QWidget(parent)
{
    resizeWatchTimer.setInterval(100);
    connect(&resizeWatchTimer, &QTimer::timeout, this, &CommonEditorPage::resizeWatchTimerTimeout);
    setupUi();
    connect(viewerFrame, &ViewerFrame::painted, this, &CommonEditorPage::drawSideButtons);
    connect(viewerFrame, &ViewerFrame::mousePressed, this, &CommonEditorPage::onSideButtonPressed);
    loadSideButtonPixmaps();
}

CommonEditorPage::~CommonEditorPage() = default;

void CommonEditorPage::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("commonEditorPage"));
    resize(620, 432);
    setWindowTitle(QStringLiteral("Form"));

    auto* vboxLayout = new QVBoxLayout(this);
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);

    topLineWidget = new QWidget(this);
    topLineWidget->setObjectName(QStringLiteral("topLineWidget"));
    topLineWidget->setFixedHeight(3);
    auto* vboxLayout1 = new QVBoxLayout(topLineWidget);
    vboxLayout1->setSpacing(0);
    vboxLayout1->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer pushes the 2 pixel line to the bottom of the 3 pixel strip.
    vboxLayout1->addItem(new QSpacerItem(20, 21, QSizePolicy::Minimum, QSizePolicy::Expanding));
    topLine = new QFrame(topLineWidget);
    topLine->setObjectName(QStringLiteral("topLine"));
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    topLine->setFixedHeight(2);
    vboxLayout1->addWidget(topLine);
    vboxLayout->addWidget(topLineWidget);

    bodyWidget = new QWidget(this);
    bodyWidget->setObjectName(QStringLiteral("bodyWidget"));
    bodyWidget->setAutoFillBackground(true);
    vboxLayout->addWidget(bodyWidget);
    auto* hboxLayout = new QHBoxLayout(bodyWidget);
    hboxLayout->setSpacing(0);
    hboxLayout->setContentsMargins(0, 0, 0, 0);

    auto* leftLayout = new QVBoxLayout();
    leftLayout->setSpacing(0);
    const int defaultMargin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    leftLayout->setContentsMargins(3, defaultMargin, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 3);
    toolbarContainerWidget = new QWidget(bodyWidget);
    toolbarContainerWidget->setObjectName(QStringLiteral("toolbarContainerWidget"));
    toolbarContainerWidget->setFixedHeight(32);
    leftLayout->addWidget(toolbarContainerWidget);
    viewerFrame = new ViewerFrame(bodyWidget);
    viewerFrame->setObjectName(QStringLiteral("viewerFrame"));
    viewerFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    viewerFrame->setFrameShape(QFrame::Box);
    viewerFrame->setFrameShadow(QFrame::Sunken);
    leftLayout->addWidget(viewerFrame);
    hboxLayout->addLayout(leftLayout);

    sidePanelContainerWidget = new QWidget(bodyWidget);
    sidePanelContainerWidget->setObjectName(QStringLiteral("sidePanelContainerWidget"));
    sidePanelContainerWidget->setFixedWidth(kSidePanelWidth);
    sidePanelContainerWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    hboxLayout->addWidget(sidePanelContainerWidget);
}

void CommonEditorPage::loadSideButtonPixmaps()
{
    // The tint comes from the frame's window brush at construction time, and the six pixmaps are
    // then reused for each paint.
    const QPalette& pal = viewerFrame->palette();
    const QColor colour = AverageBrushColor(pal.brush(pal.currentColorGroup(), QPalette::Window));
    const QString prefix = QStringLiteral(":/new/prefix1/");
    showTaskPanelPixmap = TintedPixmap(prefix + "ShowTaskPanel.png", colour, false);
    hideTaskPanelPixmap = TintedPixmap(prefix + "HideTaskPanel.png", colour, false);
    navigatorArrowPixmap = TintedPixmap(prefix + "ShowNavigatorL.png", colour, false);
    navigatorFillerPixmap = TintedPixmap(prefix + "ShowNavigatorFillerL.png", colour, true);
    navigatorTopPixmap = TintedPixmap(prefix + "ShowNavigatorTopL.png", colour, false);
    navigatorBottomPixmap = TintedPixmap(prefix + "ShowNavigatorBottomL.png", colour, false);
}

// Pages override this to supply their own view class. The argument is 1 for the main view and 0
// for the three extra ones. The page is only the first parent: adding the view to the grid moves
// it under viewerFrame.
ZoomView* CommonEditorPage::createZoomView(char) { return new ZoomView(this); }
void CommonEditorPage::onResizeFinished() {}
// Highest mode offered in the toolbar. An override can lower it, while a larger value is capped at
// 5, the last entry of ViewerModes.
int CommonEditorPage::lastViewerMode() { return 5; }

bool CommonEditorPage::isBGCalculationInProgress()
{
    DVTask* task = editorForm ? editorForm->task : nullptr;
    return task && task->freqImage() && task->freqImage()->inProgress();
}

bool CommonEditorPage::canCopy() { return false; }
bool CommonEditorPage::canPaste() { return false; }
void CommonEditorPage::copy() {}
void CommonEditorPage::paste() {}
void CommonEditorPage::onAfterTaskChanged() {}
void CommonEditorPage::updateMenuItemsState() {}
void CommonEditorPage::onBGCalculationStatusChanged() {}

// Lets a view paint and catch clicks for the side buttons where it covers them. The unique
// connection makes a repeated call for the same view harmless, as a double one would toggle a
// panel twice per click.
void CommonEditorPage::connectSideButtons(ZoomView* view)
{
    connect(view, &ZoomView::painted, this, &CommonEditorPage::drawSideButtons, Qt::UniqueConnection);
    connect(view, &ZoomView::mousePressed, this, &CommonEditorPage::onSideButtonPressed, Qt::UniqueConnection);
}

void CommonEditorPage::attachToEditorForm(BaseFiltrationTaskEditorForm* form)
{
    // Attaching happens once; a second call or a null form does nothing. The subclass must have
    // set sidePanel, advancedSidePanel and toolbar by now, because this is where they are
    // connected and placed.
    if (editorForm || !form)
        return;
    editorForm = form;
    connect(form, &BaseFiltrationTaskEditorForm::controlsStateChanged, this, &CommonEditorPage::updateMenuItemsState);

    mainZoomView = createZoomView(1);
    // A page whose createZoomView returns null gets no viewer toolbar and no grid, and the later
    // code checks for that.
    if (mainZoomView) {
        connectSideButtons(mainZoomView);
        mainZoomView->setObjectName(QStringLiteral("0"));

        frameLayout = new QVBoxLayout(viewerFrame);
        viewerToolbar = new ViewerToolbar(viewerFrame);
        // The zoom step with factor 1.0 is singled out by the second argument.
        for (int i = 0; i < ZoomView::ZoomStepCount(); ++i)
            viewerToolbar->addZoomLevel(i, ZoomView::ZoomFactor(i) == 1.0, ZoomView::ZoomFactor(i));
        viewerToolbar->setZoomIndex(mainZoomView->zoomIndex());
        const QString prefix = QStringLiteral(":/new/prefix1/");
        for (int m = 0; m <= std::min(lastViewerMode(), 5); ++m)
            viewerToolbar->addViewerMode(m, QLatin1String(ViewerModes[m].name),
                                         prefix + ViewerModes[m].icon + ".png");
        for (int l = 0; l < 2; ++l)
            viewerToolbar->addViewerLayout(l, QLatin1String(ViewerLayouts[l]),
                                           prefix + "Mode" + ViewerLayouts[l] + "_16x15.png", l == 0);
        viewerToolbar->setViewerMode(0, 0);

        connect(viewerToolbar, &ViewerToolbar::zoomIndexChanged, mainZoomView, &ZoomView::changeZoom);
        connect(mainZoomView, &ZoomView::zoomIndexChanged, viewerToolbar, &ViewerToolbar::setZoomIndex);
        connect(viewerToolbar, &ViewerToolbar::zoomToFitTriggered, mainZoomView,
                static_cast<void (ZoomView::*)()>(&ZoomView::zoomFit));
        // Page and toolbar signal each other in both directions. The loop ends because
        // setViewerMode returns without emitting when mode and layout are unchanged. The level
        // adjustment pair below stops the same way.
        connect(viewerToolbar, &ViewerToolbar::viewerModeChanged, this,
                static_cast<void (CommonEditorPage::*)(int, int)>(&CommonEditorPage::setViewerMode));
        connect(this, &CommonEditorPage::viewerModeChanged, viewerToolbar, &ViewerToolbar::setViewerMode);
        connect(viewerToolbar, &ViewerToolbar::levelAdjustmentChanged, this, &CommonEditorPage::setLevelAdjustment);
        connect(this, &CommonEditorPage::levelAdjustmentChanged, viewerToolbar, &ViewerToolbar::setLevelAdjustment);
        connect(viewerToolbar, &ViewerToolbar::needToSetFocusOnViewerArea, viewerFrame,
                static_cast<void (QWidget::*)()>(&QWidget::setFocus));

        // Forced because the mode equals the current one at this point; without it the call would
        // return early and the grid would never be built.
        setViewerMode(viewerMode, viewerLayout, true);
        viewerToolbar->editorForm = form;
        viewerToolbar->connectToEditorForm();
        connect(form, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &CommonEditorPage::onSrcImageChanged);
        connect(form, &BaseFiltrationTaskEditorForm::editorModeChanged, this, &CommonEditorPage::onEditorModeChanged);
    }

    for (CommonSidePanel* panel : {sidePanel, advancedSidePanel}) {
        if (!panel)
            continue;
        // Both panels start hidden, and embedSidePanelAccordingToEditorMode later shows the one
        // that fits. The page pointer is set before connectToEditorForm so that the panel can
        // reach the page and its form from there.
        panel->hide();
        panel->page = this;
        panel->connectToEditorForm();
    }

    // The side panel scrolls when the window is shorter than the panel
    // (the advanced panels are taller than the default window with the
    // desktop's fonts), so that no row is cut off out of reach.
    auto* containerLayout = new QVBoxLayout(sidePanelContainerWidget);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    sidePanelScrollArea = new QScrollArea(sidePanelContainerWidget);
    sidePanelScrollArea->setObjectName(QStringLiteral("sidePanelScrollArea"));
    sidePanelScrollArea->setFrameShape(QFrame::NoFrame);
    sidePanelScrollArea->setWidgetResizable(true);
    sidePanelScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(sidePanelScrollArea);
    content->setObjectName(QStringLiteral("sidePanelContentWidget"));
    sidePanelScrollArea->setWidget(content);
    containerLayout->addWidget(sidePanelScrollArea);
    // The container widens by the scroll bar while it shows, so the panel
    // keeps its full width.
    sidePanelScrollArea->verticalScrollBar()->installEventFilter(this);
    sideLayout = new QVBoxLayout(content);
    sideLayout->setContentsMargins(2, 0, 3, 0);
    sideLayout->setSpacing(0);
    // Called directly for the initial state, since the signal connected next reports only later
    // changes.
    embedSidePanelAccordingToEditorMode();
    connect(form, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
            &CommonEditorPage::embedSidePanelAccordingToEditorMode);

    if (toolbar) {
        auto* row = new QHBoxLayout(toolbarContainerWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(toolbar);
        row->activate();
        toolbar->page = this;
        toolbar->connectToEditorForm();
    }

    connect(form, &BaseFiltrationTaskEditorForm::taskChanged, this, &CommonEditorPage::onTaskChanged);
    connect(form, &BaseFiltrationTaskEditorForm::afterTaskChanged, this, &CommonEditorPage::onAfterTaskChanged);

    // Check boxes take the focus by tab as well as by click.
    QQueue<QWidget*> pending;
    // Breadth-first walk over the widgets that exist now. Check boxes are not descended into, and
    // widgets created afterwards, such as the extra zoom views, are not covered.
    pending.enqueue(this);
    while (!pending.isEmpty()) {
        QWidget* w = pending.dequeue();
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto* box = qobject_cast<QCheckBox*>(child))
                box->setFocusPolicy(Qt::StrongFocus);
            else
                pending.enqueue(child);
        }
    }
}

// False also when there is no task or the source holds no pixels, so an empty page does not count
// as grey and keeps the colour modes on offer.
bool CommonEditorPage::sourceIsGrey() const
{
    DVTask* task = editorForm ? editorForm->task : nullptr;
    return task && task->source() && task->source()->HoldsPixels() && task->source()->singlePlane;
}

bool CommonEditorPage::isAdvanced() const { return editorForm && editorForm->editorMode == 1; }

bool CommonEditorPage::isCurrent() { return editorForm && editorForm->isCurrentPage(this); }

// Modes 3, 4 and 5 map to channels 1, 2 and 3; the other modes give 0.
int CommonEditorPage::FreqChannelOfViewerMode(int mode)
{
    return mode >= 3 && mode <= 5 ? mode - 2 : 0;
}

// Only the current page may choose the channel, so a page in the background does not change the
// task's frequency image under the visible one.
void CommonEditorPage::setTaskFreqChannel()
{
    if (isCurrent() && editorForm->task)
        editorForm->task->SetFreqImageChannel(FreqChannelOfViewerMode(viewerMode));
}

void CommonEditorPage::applyExtraViewModes()
{
    int modes[3] = {0, 0, 0};
    ExtraViewModes(viewerMode, viewerLayout, modes);
    // View 0 is the main view and keeps its own drawer mode, hence the shift by one. With the main
    // view alone the loop does nothing.
    for (int i = 1; i < zoomViews.size() && i <= 3; ++i)
        zoomViews[i]->setViewerMode(AbstractDrawer::Mode(modes[i - 1]));
}

void CommonEditorPage::setViewerMode(int mode, int layout) { setViewerMode(mode, layout, false); }

// Changes mode and layout in three stages: correct the request, record it, then either relabel the
// existing views or rebuild the grid. With force set, the grid is rebuilt even if nothing changed.
void CommonEditorPage::setViewerMode(int mode, int layout, Bool force)
{
    // Requests that the editor mode or source cannot show fall back to mode 0 instead of being
    // refused. A grey source leaves only mode 3, and that only in the advanced editor: a request
    // for 4 there becomes 0.
    if (!isAdvanced() && mode > 2)
        mode = 0;
    if (sourceIsGrey() && !(isAdvanced() && mode == 3))
        mode = 0;
    if (mode < 0 || mode > 5)
        mode = 0;
    if (layout != 1)
        layout = 0;
    // Done before the early return so the layout buttons are right even when the mode stays the
    // same. A single view has no layout to choose.
    if (viewerToolbar)
        viewerToolbar->setViewerLayoutsEnabled({0, 1}, mode != 0);
    if (mode == viewerMode && layout == viewerLayout && !force)
        return;

    // The previous pair is what onFreqImageAllocateFailed returns to, so it must be taken before
    // viewerMode and viewerLayout are overwritten.
    previousViewerMode = viewerMode;
    previousViewerLayout = viewerLayout;
    requestedViewerMode = mode;
    requestedViewerLayout = layout;
    viewerMode = mode;
    viewerLayout = layout;

    // Going from one four-view mode to another in the same layout keeps the views and their links
    // and changes only what they draw. From mode 1 to mode 2, for example, the extra views simply
    // switch to drawer modes 4, 5 and 6. A change to or from mode 0, or of layout, needs the
    // rebuild.
    const bool fastPath = !force && previousViewerMode != 0 && viewerMode != 0 && previousViewerMode != viewerMode &&
                          previousViewerLayout == viewerLayout && zoomViews.size() == 4;
    if (fastPath) {
        applyExtraViewModes();
        setTaskFreqChannel();
        emit viewerModeChanged(viewerMode, viewerLayout);
        return;
    }
    // Before attaching, or on a page without a main view, the mode is only recorded and announced.
    // The forced call in attachToEditorForm builds the grid from it later.
    if (!mainZoomView || !frameLayout) {
        emit viewerModeChanged(viewerMode, viewerLayout);
        return;
    }

    // Painting stays off until the new grid is linked, which avoids showing half-built layouts.
    // The return paths above come before this line, so updates are always switched back on.
    viewerFrame->setUpdatesEnabled(false);
    // The links hold plain pointers, so they are cleared in all views before the extra ones are
    // deleted. The main view is kept for the page's lifetime, along with its images and zoom.
    for (ZoomView* view : zoomViews)
        view->dependentViews().clear();
    for (int i = 1; i < zoomViews.size(); ++i)
        delete zoomViews[i];
    zoomViews.clear();
    if (viewGrid) {
        // Deleting a layout does not delete its widgets, so the main view survives and can go into
        // the new grid.
        viewGrid->removeWidget(mainZoomView);
        delete viewGrid;
    }
    disconnect(mainZoomView, &ZoomView::mouseCoordsChanged, viewerToolbar, &ViewerToolbar::updateCoordsOrSize);

    viewGrid = new QGridLayout();
    viewGrid->setSpacing(1);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    // The toolbar is taken out and added again so that it ends up below the new grid.
    frameLayout->removeWidget(viewerToolbar);
    frameLayout->addLayout(viewGrid);
    frameLayout->addWidget(viewerToolbar);

    zoomViews.append(mainZoomView);
    if (viewerMode == 0) {
        NavigatorSidePanel* navigator = editorForm ? editorForm->navigatorSidePanel : nullptr;
        // With the navigator unfolded the single view goes without scroll bars.
        mainZoomView->scrollBarsHidden = navigator && navigator->unfolded;
        mainZoomView->updateScrollBars();
        mainZoomView->setPanningEnabled(true);
        viewGrid->setColumnStretch(0, 1);
        viewGrid->setRowStretch(0, 1);
        viewGrid->addWidget(mainZoomView, 0, 0);
    } else {
        for (int i = 1; i <= 3; ++i) {
            ZoomView* view = createZoomView(0);
            view->setObjectName(QString::number(i));
            zoomViews.append(view);
        }
        applyExtraViewModes();
        if (viewerLayout == 0) {
            viewGrid->setColumnStretch(0, 1);
            viewGrid->setColumnStretch(1, 1);
            viewGrid->setRowStretch(0, 1);
            viewGrid->setRowStretch(1, 1);
            viewGrid->addWidget(mainZoomView, 0, 0);
            viewGrid->addWidget(zoomViews[1], 0, 1);
            viewGrid->addWidget(zoomViews[2], 1, 0);
            viewGrid->addWidget(zoomViews[3], 1, 1);
            mainZoomView->setPanningEnabled(true);
        } else {
            // The main view spans all three columns and gets two thirds of the height; the three
            // channel views share the row below it.
            for (int c = 0; c < 3; ++c)
                viewGrid->setColumnStretch(c, 1);
            viewGrid->setRowStretch(0, 2);
            viewGrid->setRowStretch(1, 1);
            viewGrid->addWidget(mainZoomView, 0, 0, 1, 3);
            for (int i = 1; i <= 3; ++i)
                viewGrid->addWidget(zoomViews[i], 1, i - 1);
            mainZoomView->setPanningEnabled(true);
            // Only the main view can be panned in this layout; the small views follow it through
            // the links.
            for (int i = 1; i <= 3; ++i)
                zoomViews[i]->setPanningEnabled(false);
        }
        for (ZoomView* view : zoomViews) {
            view->scrollBarsHidden = true;
            view->updateScrollBars();
        }
        // The lower-left view carries the side buttons over its part of the frame.
        connectSideButtons(zoomViews[viewerLayout == 0 ? 2 : 1]);
    }

    for (int i = 0; i < zoomViews.size(); ++i) {
        ZoomView* view = zoomViews[i];
        connect(view, &ZoomView::mouseCoordsChanged, viewerToolbar, &ViewerToolbar::updateCoordsOrSize,
                Qt::UniqueConnection);
        // Links each view to each of the others: four views make 12 links, and a single view makes
        // none.
        for (int j = 0; j < zoomViews.size(); ++j) {
            if (j == i)
                continue;
            ZoomView::DependentViewLink link;
            link.view = zoomViews[j];
            // Images are passed on only from the main view, the one that setSrcImage and
            // setSrcFreqImage are called on.
            link.shareImages = i == 0;
            // In the 2x2 layout the views have equal shares of the frame, so scroll values can be
            // copied directly. In 1+3 that holds only among the three small views, so links to or
            // from the large one leave this off.
            link.scrollByValue = viewerLayout == 0 || (i != 0 && j != 0);
            link.syncScrollAlways = false;
            view->dependentViews().append(link);
        }
    }
    setTaskFreqChannel();
    viewerFrame->setUpdatesEnabled(true);
    // The extra views are new and start without images or position, so they are synchronised once
    // the links are in place.
    mainZoomView->postSyncDependentViews();
    emit viewerModeChanged(viewerMode, viewerLayout);
}

void CommonEditorPage::updateViewerModeChoices()
{
    if (!viewerToolbar)
        return;
    const bool grey = sourceIsGrey();
    const bool advanced = isAdvanced();
    // Mode 0 is never hidden. A grey source loses the colour modes 1, 2, 4 and 5, and the standard
    // editor loses 3 to 5, matching the fallbacks in setViewerMode.
    viewerToolbar->setViewerModesVisible({1, 2}, !grey);
    viewerToolbar->setViewerModesVisible({3}, advanced);
    viewerToolbar->setViewerModesVisible({4, 5}, advanced && !grey);
}

void CommonEditorPage::onSrcImageChanged()
{
    updateViewerModeChoices();
    // The same mode is requested again so that it is checked against the new source: a grey image
    // arriving in mode 1 drops the page to mode 0. This comes before the image is handed to the
    // view.
    setViewerMode(viewerMode, viewerLayout, false);
    if (!mainZoomView)
        return;
    DVTask* task = editorForm ? editorForm->task : nullptr;
    if (task && task->source() && task->source()->HoldsPixels())
        mainZoomView->setSrcImage(task->source(), nullptr, QRect());
    else
        mainZoomView->setSrcImage(nullptr, nullptr, QRect());
}

void CommonEditorPage::onEditorModeChanged()
{
    updateViewerModeChoices();
    // Leaving the advanced editor ends the frequency modes. Modes 0 to 2 exist in both editors and
    // stay as they are.
    if (!isAdvanced() && viewerMode >= 3 && viewerMode <= 5)
        setViewerMode(0, viewerLayout, false);
}

bool CommonEditorPage::eventFilter(QObject* watched, QEvent* event)
{
    if (sidePanelScrollArea && watched == sidePanelScrollArea->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const QScrollBar* bar = sidePanelScrollArea->verticalScrollBar();
        // With a scroll bar 16 pixels wide, the container goes from 250 to 266 on Show and back to
        // 250 on Hide.
        sidePanelContainerWidget->setFixedWidth(kSidePanelWidth +
                                                (event->type() == QEvent::Show ? bar->sizeHint().width() : 0));
    }
    // The event is passed on, not consumed, so the scroll bar still handles its own show and hide.
    return QWidget::eventFilter(watched, event);
}

void CommonEditorPage::embedSidePanelAccordingToEditorMode()
{
    if (!sideLayout)
        return;
    // A page without an advanced panel keeps the standard one in both editor modes. The layout
    // holds at most one panel, which is why item 0 is the current one.
    CommonSidePanel* wanted = (advancedSidePanel && isAdvanced()) ? advancedSidePanel : sidePanel;
    QWidget* current = sideLayout->count() > 0 ? sideLayout->itemAt(0)->widget() : nullptr;
    if (current == wanted && wanted)
        return;
    if (!current && !wanted)
        return;
    sidePanelContainerWidget->setUpdatesEnabled(false);
    if (current) {
        current->hide();
        // removeWidget does not delete the panel, so it keeps its state and can be shown again
        // when the mode switches back.
        sideLayout->removeWidget(current);
    }
    if (wanted) {
        sideLayout->addWidget(wanted);
        wanted->show();
    }
    sidePanelContainerWidget->setUpdatesEnabled(true);
}

// Computes both buttons in viewerFrame coordinates. Painting and hit testing both call it, so a
// click always lands where the button was laid out.
void CommonEditorPage::sideButtonsGeometry(SideButton& taskPanelButton, SideButton& navigatorButton) const
{
    const int frameHeight = viewerFrame->height();
    const int toolbarHeight = viewerToolbar ? viewerToolbar->height() : 0;
    const int area = frameHeight - toolbarHeight;

    taskPanelButton.pixmap = editorForm && editorForm->isTaskPanelVisible() ? hideTaskPanelPixmap : showTaskPanelPixmap;
    // Centred vertically in the area above the viewer toolbar: an area of 400 and a pixmap 50 high
    // give a top of 175.
    taskPanelButton.rect = QRect(QPoint(1, area / 2 - taskPanelButton.pixmap.height() / 2),
                                 taskPanelButton.pixmap.size());

    NavigatorSidePanel* navigator = editorForm ? editorForm->navigatorSidePanel : nullptr;
    const int h = navigator ? navigator->height() : 0;
    // The button is 50 pixels shorter than the navigator but at least 49 high, so a navigator of
    // 200 gives 150, and none at all gives 49.
    const int b = std::max(h - 50, 49);
    const int w = navigatorArrowPixmap.width();
    // The width is kept at 1 or more because a pixmap without width is null and cannot be painted
    // on.
    QPixmap face(std::max(w, 1), b);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        // Top of the arrow, centred and rounded: for b = 150 and an arrow 21 high it is 65. Filler
        // rows skip the arrow's span, so transparent arrow pixels do not show filler behind them.
        const int a = int(b * 0.5 - navigatorArrowPixmap.height() * 0.5 + 0.5);
        const int fillFrom = navigatorTopPixmap.height();
        const int fillTo = b - navigatorBottomPixmap.height();
        for (int y = fillFrom; y < fillTo; ++y)
            if (y < a || y >= a + navigatorArrowPixmap.height())
                painter.drawPixmap(0, y, navigatorFillerPixmap, 0, 0, navigatorFillerPixmap.width(), 1);
        painter.drawPixmap(0, 0, navigatorTopPixmap);
        painter.drawPixmap(0, b - navigatorBottomPixmap.height(), navigatorBottomPixmap);
        painter.drawPixmap(0, a, navigatorArrowPixmap);
    }
    navigatorButton.pixmap = face;
    const int position = gOptions ? gOptions->navigatorPosition : 0;
    // Centres the button on the navigator, which is taken to lie at the bottom of the area for
    // position 1 and at the top otherwise. With h = 200, b = 150 and an area of 400, y is 225 or
    // 25.
    const int y = position == 1 ? area - (h + b) / 2 : (h - b) / 2;
    navigatorButton.rect = QRect(1, y, w, b);
}

// Runs from the painted signals of the frame and the views, because Qt expects painting on a
// widget to happen during its paint event. Child views cover the frame, so each connected view
// repaints the parts of the buttons that lie over it.
void CommonEditorPage::drawSideButtons(QWidget* widget)
{
    SideButton task;
    SideButton navigator;
    sideButtonsGeometry(task, navigator);
    QVector<SideButton*> drawn;
    if (editorForm && editorForm->taskMode != 0)
        drawn << &task;
    if (mainZoomView && mainZoomView->srcImage())
        drawn << &navigator;
    if (drawn.isEmpty())
        return;

    if (widget == viewerFrame) {
        QPainter painter(viewerFrame);
        for (SideButton* button : drawn)
            painter.drawPixmap(button->rect.topLeft(), button->pixmap);
        return;
    }
    auto* view = qobject_cast<ZoomView*>(widget);
    // The view's geometry is in frame coordinates only while the frame is its parent, and the
    // intersection below depends on that.
    if (!view || !view->isAncestorOf(view->viewport()) || view->parentWidget() != viewerFrame)
        return;
    QPainter painter(view->viewport());
    for (SideButton* button : drawn) {
        const QRect part = button->rect & view->geometry();
        if (part.isEmpty())
            continue;
        const QPoint target = view->viewport()->mapFrom(viewerFrame, part.topLeft());
        // The source rectangle is the visible part relative to the button: a button at y 225
        // crossing a view that starts at y 300 is drawn from its row 75.
        painter.drawPixmap(target, button->pixmap, part.translated(-button->rect.topLeft()));
    }
}

void CommonEditorPage::onSideButtonPressed(QWidget*, QMouseEvent* event, bool& handled)
{
    if (!editorForm)
        return;
    // The press can come from the frame or from a view, so it goes through global coordinates to
    // reach those of the frame.
    const QPoint pos = viewerFrame->mapFromGlobal(event->globalPosition().toPoint());
    SideButton task;
    SideButton navigator;
    sideButtonsGeometry(task, navigator);
    // Tested whether or not the buttons are drawn.
    if (navigator.rect.contains(pos)) {
        editorForm->toggleNavigator();
        handled = true;
    } else if (task.rect.contains(pos)) {
        editorForm->toggleTaskPanel();
        handled = true;
    }
}

void CommonEditorPage::resizeEvent(QResizeEvent* event)
{
    // The timer starts with the first resize event and is not restarted by later ones; it then
    // polls every 100 ms until resizeWatchTimerTimeout sees the end.
    if (!resizing) {
        resizing = true;
        resizeWatchTimer.start();
    }
    QWidget::resizeEvent(event);
    if (mainZoomView)
        mainZoomView->syncDependentViews();
    // Switching updates off and on again makes Qt schedule a repaint of the whole frame, which
    // moves the painted side buttons to their new places.
    viewerFrame->setUpdatesEnabled(false);
    viewerFrame->setUpdatesEnabled(true);
}

void CommonEditorPage::resizeWatchTimerTimeout()
{
    // A resize counts as finished only once no mouse button is held.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || !resizing)
        return;
    // Cleared before onResizeFinished so that a resize caused by an override starts a new watch.
    resizing = false;
    resizeWatchTimer.stop();
    onResizeFinished();
}

// Moves the connections from the old task to the new one. Either may be null, and so may a task's
// frequency image. Without the disconnects, a task that is still alive could go on changing this
// page's view.
void CommonEditorPage::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    if (oldTask) {
        if (FreqImage* freq = oldTask->freqImage()) {
            disconnect(freq, &FreqImage::freqImageChanged, this, &CommonEditorPage::onSrcFreqImageChanged);
            disconnect(freq, &FreqImage::inProgressChanged, this, &CommonEditorPage::onBGCalculationStatusChanged);
        }
        disconnect(oldTask, &DVTask::freqImageAllocateFailed, this, &CommonEditorPage::onFreqImageAllocateFailed);
    }
    if (newTask) {
        if (FreqImage* freq = newTask->freqImage()) {
            connect(freq, &FreqImage::freqImageChanged, this, &CommonEditorPage::onSrcFreqImageChanged);
            connect(freq, &FreqImage::inProgressChanged, this, &CommonEditorPage::onBGCalculationStatusChanged);
        }
        connect(newTask, &DVTask::freqImageAllocateFailed, this, &CommonEditorPage::onFreqImageAllocateFailed);
    }
}

void CommonEditorPage::onSrcFreqImageChanged()
{
    DVTask* task = editorForm ? editorForm->task : nullptr;
    if (!mainZoomView || !task || !task->freqImage())
        return;
    FreqImage* freq = task->freqImage();
    if (!freq->isOutOfDate()) {
        const Image* result = freq->result();
        // A result without pixels is passed as null, so the view never gets an empty image.
        mainZoomView->setSrcFreqImage(result && result->HoldsPixels() ? result : nullptr);
    } else {
        // An outdated result is taken off the view at once. Only the current page starts the
        // recalculation, so background pages do not cause work for an image nobody is looking at.
        mainZoomView->setSrcFreqImage(nullptr);
        if (isCurrent())
            freq->startCalculation();
    }
}

void CommonEditorPage::onFreqImageAllocateFailed()
{
    // setViewerMode overwrites both pairs, so they are saved around the call. If going from mode 1
    // to 3 fails, the page returns to 1 and the call leaves requested 1 and previous 3; restoring
    // puts back 3 and 1.
    const int mode = requestedViewerMode;
    const int layout = requestedViewerLayout;
    const int prevMode = previousViewerMode;
    const int prevLayout = previousViewerLayout;
    setViewerMode(previousViewerMode, previousViewerLayout, false);
    // Kept so the main window's retry can ask for the failed mode again.
    requestedViewerMode = mode;
    requestedViewerLayout = layout;
    previousViewerMode = prevMode;
    previousViewerLayout = prevLayout;
}

void CommonEditorPage::setLevelAdjustment(int value)
{
    if (value == levelAdjustment)
        return;
    levelAdjustment = value;
    // The value is stored even without a main view, and the signal keeps the toolbar in step.
    if (mainZoomView)
        mainZoomView->setLevelAdjustment(value);
    emit levelAdjustmentChanged(value);
}

void CommonEditorPage::saveViewerModeSettings()
{
    WriteSettingInt(gUserSettings, QStringLiteral("ViewerMode"), viewerMode);
    WriteSettingInt(gUserSettings, QStringLiteral("ViewerLayout"), viewerLayout);
}

void CommonEditorPage::restoreViewerModeSettings()
{
    int mode = ReadSettingInt(gUserSettings, QStringLiteral("ViewerMode"), 0);
    // The default of -1 marks settings that have no separate layout value, which sends them to the
    // decoding below.
    int layout = ReadSettingInt(gUserSettings, QStringLiteral("ViewerLayout"), -1);
    if (layout != 0 && layout != 1) {
        // The earlier single-number encoding: pairs of layouts per mode.
        if (mode >= 1 && mode <= 10) {
            // A stored 6 becomes layout 1 and mode 3, and 1 to 10 cover modes 1 to 5. Anything
            // else means the single view.
            layout = (mode - 1) % 2;
            mode = (mode - 1) / 2 + 1;
        } else {
            mode = 0;
            layout = 0;
        }
    }
    // The mode passes the usual checks, so a saved frequency mode survives only if the form is
    // attached and already in the advanced editor; otherwise it becomes 0.
    setViewerMode(mode, layout, false);
}

// Retries the mode that onFreqImageAllocateFailed kept. If the last change succeeded, requested
// and current are normally equal and nothing happens.
void CommonEditorPage::reapplyRequestedViewerMode()
{
    setViewerMode(requestedViewerMode, requestedViewerLayout, false);
}

// Parts that do not exist are skipped, and flags can be combined: 12 covers the viewer toolbar and
// the side panels.
void CommonEditorPage::setPartsEnabled(int flags, bool enabled)
{
    if ((flags & 1) && toolbar)
        toolbar->setEnabled(enabled);
    if ((flags & 2) && mainZoomView)
        mainZoomView->setEnabled(enabled);
    if ((flags & 4) && viewerToolbar)
        viewerToolbar->setEnabled(enabled);
    if (flags & 8) {
        // Both panels are switched, including the hidden one, so that a later change of editor
        // mode shows it in the right state.
        if (sidePanel)
            sidePanel->setEnabled(enabled);
        if (advancedSidePanel)
            advancedSidePanel->setEnabled(enabled);
    }
}
