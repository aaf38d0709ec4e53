#pragma once

#include "widgets/Bool.h"

#include <QMainWindow>
#include <QStringList>

class DVTask;
class MainMenu;
class NavigatorSidePanel;
class QTabWidget;
class ZoomView;

// The hub of the editor and the base of the main window: it holds the
// edited task, the editor mode (0 standard, 1 advanced controls) and the task
// mode (0 single image, 1 task list), and carries the window-wide signals
// through which pages, panels, toolbars and the queue follow the editor.
// Every signal is delivered directly, so receivers of the veto signals
// (srcImageChanging, beforeChangeEditorMode, formClosing) decide before the
// emitting call goes on.
class BaseFiltrationTaskEditorForm : public QMainWindow {
    Q_OBJECT
public:
    BaseFiltrationTaskEditorForm(QWidget* parent, DVTask* task);
    ~BaseFiltrationTaskEditorForm() override;

    virtual void setTask(DVTask* task);
    virtual QString windowTitleText() = 0;
    virtual void setTitleInfo(const QString& text, int value) = 0;
    virtual int currentViewIndex() = 0;
    virtual void setCurrentViewIndex(int index) = 0;
    virtual bool isCurrentPage(QWidget* page) const = 0;
    virtual ZoomView* currentZoomView() = 0;
    virtual void setEditorMode(int mode);
    virtual void setTaskMode(int mode, bool switchTab);
    virtual bool isTaskPanelVisible() const = 0;

    // Pushes the wait cursor; the caller pops it when its long work ends.
    void longBusy();

    // Asked by closeEvent once no receiver vetoed formClosing: whether the
    // queue lets the application close (it may ask the user). Null until the
    // queue controller installs itself; closing is then allowed.
    static bool (*queueCanClose)();
    // Hands files to the queue as new tasks (those the input page was given
    // beside the one it opens). Registered by the program at start-up; null
    // until then, and the files go nowhere.
    static void (*queueAddTasks)(const QStringList& files);

    int editorMode = 1;
    bool restoringViewIndex = false;
    NavigatorSidePanel* navigatorSidePanel = nullptr;
    DVTask* task = nullptr;
    ZoomView* previousZoomView = nullptr;
    MainMenu* mainMenu = nullptr;
    bool taskChanging = false;
    QTabWidget* queueEditorTabs = nullptr;
    int taskMode = 1;

public slots:
    virtual void updateControlsState();
    virtual void emitSrcImageChanging(Bool& allow);
    virtual void emitBeforeSrcImageChanged();
    virtual void emitSrcImageChanged();
    virtual void emitApplyFilterStarted();
    virtual void emitApplyFilterFinished(DVTask* task, Bool ok);
    virtual void emitOptionsChanged();
    virtual void emitTaskChangedEmittedByQueue();
    virtual void toggleTaskPanel() = 0;
    virtual void toggleNavigator() = 0;
    virtual void onNavigatorPositionChangedFromMenu() = 0;
    virtual void onNavigatorPositionChangedFromNavigator() = 0;
    void switchToQueueTab();
    void switchToEditorTab();

signals:
    void taskChanged(DVTask* oldTask, DVTask* newTask);
    void afterTaskChanged();
    void controlsStateChanged();
    void srcImageChanging(Bool& allow);
    void beforeSrcImageChanged();
    void srcImageChanged();
    void applyFilterStarted();
    void applyFilterFinished(DVTask* task, Bool ok);
    void optionsChanged();
    void taskChangedEmittedByQueue();
    void beforeChangeEditorMode(int newMode, Bool& allow);
    void editorModeChanged();
    void currentViewIndexChanged();
    void formClosing(Bool& allow);
    void formClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
