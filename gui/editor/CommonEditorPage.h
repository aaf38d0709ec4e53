#pragma once

#include "widgets/Bool.h"

#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QVector>
#include <QWidget>

class BaseFiltrationTaskEditorForm;
class CommonSidePanel;
class CommonToolbar;
class DVTask;
class QFrame;
class QGridLayout;
class QMouseEvent;
class QScrollArea;
class QVBoxLayout;
class ViewerFrame;
class ViewerToolbar;
class ZoomView;

// The frame every workflow page shares: a thin top line, the page toolbar
// above the viewing area, the viewer frame with 1 or 4 linked zoom views laid
// out by viewer mode and layout and the viewer toolbar under them, the side
// buttons of the task panel and the navigator, and the column on the right
// that shows the standard or the advanced side panel by editor mode.
class CommonEditorPage : public QWidget {
    Q_OBJECT
public:
    explicit CommonEditorPage(QWidget* parent = nullptr);
    ~CommonEditorPage() override;

    virtual ZoomView* createZoomView(char isMain);
    virtual void onResizeFinished();
    virtual int lastViewerMode();
    virtual bool isBGCalculationInProgress();
    virtual void attachToEditorForm(BaseFiltrationTaskEditorForm* form);
    virtual bool canCopy();
    virtual bool canPaste();

    void restoreViewerModeSettings();
    void saveViewerModeSettings();
    void reapplyRequestedViewerMode();
    // Flag bits: 1 page toolbar, 2 main view, 4 viewer toolbar, 8 side panels.
    void setPartsEnabled(int flags, bool enabled);
    static int FreqChannelOfViewerMode(int mode);

    // One side button: where it is in viewer-frame coordinates and its face.
    struct SideButton {
        QPixmap pixmap;
        QRect rect;
    };
    void sideButtonsGeometry(SideButton& taskPanelButton, SideButton& navigatorButton) const;

    // The form's widgets.
    QWidget* topLineWidget = nullptr;
    QFrame* topLine = nullptr;
    QWidget* bodyWidget = nullptr;
    QWidget* toolbarContainerWidget = nullptr;
    ViewerFrame* viewerFrame = nullptr;
    QWidget* sidePanelContainerWidget = nullptr;
    QScrollArea* sidePanelScrollArea = nullptr;

    QVBoxLayout* sideLayout = nullptr;
    QVBoxLayout* frameLayout = nullptr;
    QGridLayout* viewGrid = nullptr;
    int viewerMode = 0;
    int viewerLayout = 0;
    int previousViewerMode = 0;
    int previousViewerLayout = 0;
    int requestedViewerMode = 0;
    int requestedViewerLayout = 0;
    int levelAdjustment = 50;
    bool resizing = false;
    QTimer resizeWatchTimer;
    QPixmap hideTaskPanelPixmap;
    QPixmap showTaskPanelPixmap;
    QPixmap navigatorArrowPixmap;
    QPixmap navigatorFillerPixmap;
    QPixmap navigatorTopPixmap;
    QPixmap navigatorBottomPixmap;
    ZoomView* mainZoomView = nullptr;
    QVector<ZoomView*> zoomViews;
    ViewerToolbar* viewerToolbar = nullptr;
    CommonSidePanel* sidePanel = nullptr;
    CommonSidePanel* advancedSidePanel = nullptr;
    CommonToolbar* toolbar = nullptr;
    BaseFiltrationTaskEditorForm* editorForm = nullptr;

public slots:
    virtual void onTaskChanged(DVTask* oldTask, DVTask* newTask);
    virtual void onAfterTaskChanged();
    virtual void onEditorModeChanged();
    virtual void updateMenuItemsState();
    virtual void onSrcImageChanged();
    virtual void setViewerMode(int mode, int layout, Bool force);
    virtual void copy();
    virtual void paste();
    void setViewerMode(int mode, int layout);
    void setLevelAdjustment(int value);
    void onBGCalculationStatusChanged();

signals:
    void viewerModeChanged(int mode, int layout);
    void levelAdjustmentChanged(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void embedSidePanelAccordingToEditorMode();
    void resizeWatchTimerTimeout();
    void drawSideButtons(QWidget* widget);
    void onSideButtonPressed(QWidget* widget, QMouseEvent* event, bool& handled);
    void onSrcFreqImageChanged();
    void onFreqImageAllocateFailed();

private:
    void setupUi();
    void loadSideButtonPixmaps();
    void updateViewerModeChoices();
    bool sourceIsGrey() const;
    bool isAdvanced() const;
    bool isCurrent();
    void setTaskFreqChannel();
    void applyExtraViewModes();
    void connectSideButtons(ZoomView* view);
};
