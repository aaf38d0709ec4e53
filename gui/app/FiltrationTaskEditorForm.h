#pragma once

#include "app/Ui_filtrationTaskEditorForm.h"
#include "editor/BaseFiltrationTaskEditorForm.h"

#include <memory>

class CommonEditorPage;
class FiltrationQueueForm;
class MainWindowQueueHost;
class QHBoxLayout;
class QueueEditorTabWidget;
class TaskPanel;

// The application's only main window: the four workflow pages in the mode
// tabs, the menu bar, the floating navigator and, in task-list mode, the
// "All tasks" (queue) and "Task" (task panel beside the editor) tabs along
// the bottom. It enables the mode tabs by the edited task's state, keeps the
// pages' zoom and viewer mode in step, composes the title (queue progress,
// image name, processor use), decides which menu commands exist per tab and
// mode, and keeps its layout settings.
class FiltrationTaskEditorForm : public BaseFiltrationTaskEditorForm {
    Q_OBJECT
public:
    FiltrationTaskEditorForm(QWidget* parent, DVTask* task);
    ~FiltrationTaskEditorForm() override;

    void setTask(DVTask* task) override;
    QString windowTitleText() override;
    void setTitleInfo(const QString& text, int value) override;
    int currentViewIndex() override;
    void setCurrentViewIndex(int index) override;
    bool isCurrentPage(QWidget* widget) const override;
    ZoomView* currentZoomView() override;
    void setEditorMode(int mode) override;
    void setTaskMode(int mode, bool switchTab) override;
    bool isTaskPanelVisible() const override;

    // The custom event types; registered by the first window.
    static int menuSetupEventType();
    static int pageShownEventType();
    static int zoomToFitEventType();
    static int loadFailedEventType();

    // The title text for a thread count, GPUs in use (0: none), whether
    // only GPUs filter, a queue progress (negative: none) and an image name.
    static QString composeTitle(int threads, int gpus, bool onlyGpu, double progress, const QString& imageName);

    Ui_filtrationTaskEditorForm ui;
    int previousTabIndex = 0;
    int currentTabIndex = 0;
    bool firstShowPending = true;
    int pageOfTab[4] = {0, 1, 2, 3};
    int tabOfPage[4] = {0, 1, 2, 3};
    FiltrationQueueForm* queueForm = nullptr;
    TaskPanel* taskPanel = nullptr;
    QWidget* taskContainer = nullptr;
    QHBoxLayout* taskContainerLayout = nullptr;
    QString titleInfo;
    int titleValue = -1;
    CommonEditorPage* pages[4] = {nullptr, nullptr, nullptr, nullptr};

public slots:
    void updateControlsState() override;
    void emitSrcImageChanged() override;
    void toggleTaskPanel() override;
    void toggleNavigator() override;
    void onNavigatorPositionChangedFromMenu() override;
    void onNavigatorPositionChangedFromNavigator() override;
    void onNavigatorUnfoldStateChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onModeTabsCurrentChanged(int index);
    void onZoomIndexChanged();
    void onViewerModeChanged();
    void onQueueEditorCurrentTabChanged(int index);
    void onQueueStatusUpdated();
    void onStylistStyleChanged();
    void editMenuAboutToShow();
    void copyActionTriggered();
    void pasteActionTriggered();
    void onFreqImageAllocateFailed();

private:
    void setUpQueueEditor();
    void setPageEnabled(int page, bool enabled);
    void refreshMenus();
    void connectPage(CommonEditorPage* page);
    void disconnectPage(CommonEditorPage* page);
    CommonEditorPage* currentPage() const;
    bool taskTabCurrent() const;
    void setTitleIfChanged();
    void forwardKey(QKeyEvent* event);

    QueueEditorTabWidget* queueTabs = nullptr;
    std::unique_ptr<MainWindowQueueHost> queueHost;
    bool forwardingKey = false;
};

// The main window (made by start-up); null before and after.
extern FiltrationTaskEditorForm* gMainWindow;

// Whether a drop offers files the main window takes: local image files.
// Returns those files.
QStringList DroppedImageFiles(const class QMimeData* data);
