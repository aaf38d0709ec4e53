#pragma once

#include "widgets/ActionEx.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QSet>

class QAction;
class QActionGroup;
class QMenu;

// The menu's commands that act on the main window or open a dialog; the
// program registers them at start-up. `window` is the menu's parent.
class MainMenuCommands {
public:
    virtual ~MainMenuCommands();
    virtual void closeWindow(QWidget* window) = 0;
    virtual void runPreferences(QWidget* window) = 0;
    virtual void setEditorMode(QWidget* window, int mode) = 0;
    virtual void setTaskMode(QWidget* window, int mode) = 0;
    virtual void runCalibrationTarget(QWidget* window) = 0;
    virtual void runBatchProfiler(QWidget* window) = 0;
    virtual void runAbout(QWidget* window) = 0;
};

// The main window's menu bar. It creates every menu and action once; the
// pages and the queue connect themselves to the actions they serve, and the
// menu runs the commands that belong to no page (exit, modes, preferences,
// help, about). A command that does not apply is hidden rather than greyed
// out, and a hidden action gives up its shortcut until it is shown again, so
// that actions of different menus can share a key; actions that nobody
// connected are hidden for good once start-up is over. Each menu follows its
// actions: whoever shows or hides an action, the menu appears in the menu bar
// while one of its entries shows (and the window has not closed the menu for
// the current tab and mode), with its separators tidied.
class MainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit MainMenu(QWidget* parent = nullptr);

    void fillActions();
    ActionEx* createAction(const QString& text, const QKeySequence& key, QAction::MenuRole role);

    void setActionEnabled(QAction* action, bool enabled);
    void setMenuEnabled(QMenu* menu, bool enabled);
    void setMenuShortcutsEnabled(QMenu* menu, bool enabled, const QList<QKeySequence>& keys);
    void hideUnusedActions();
    void updateActionsState();
    void hideRedundantSeparators();

    // Receivers of the action's triggered signal other than a menu bar that
    // shows the action directly (a menu bar listens to its own actions; a
    // menu does not).
    static int connectedReceivers(QAction* action);
    // The key an action has or, while hidden, the one the menu keeps for it.
    QKeySequence shortcutOf(QAction* action) const;

    // The commands of the program's top (not owned; null: they do nothing).
    static void setCommands(MainMenuCommands* commands);

    // The shortcuts withheld from hidden actions.
    QHash<QAction*, QKeySequence> shortcutStore;

    QMenu* fileMenu = nullptr;
    ActionEx* openInputImageAction = nullptr;
    ActionEx* closeInputImageAction = nullptr;
    ActionEx* selectAllAction = nullptr;
    ActionEx* saveOutputImageAsAction = nullptr;
    ActionEx* exitAction = nullptr;
    QMenu* taskMenu = nullptr;
    QMenu* editMenu = nullptr;
    ActionEx* copyAction = nullptr;
    ActionEx* pasteAction = nullptr;
    QMenu* profileMenu = nullptr;
    ActionEx* newProfileAction = nullptr;
    ActionEx* loadProfileAction = nullptr;
    ActionEx* autoMatchAction = nullptr;
    ActionEx* saveProfileAsAction = nullptr;
    ActionEx* autoProfileImageAction = nullptr;
    ActionEx* autoProfileTargetAction = nullptr;
    ActionEx* smartProfileAction = nullptr;
    ActionEx* autoFineTuneAction = nullptr;
    ActionEx* fineTuneAreaAction = nullptr;
    ActionEx* undoFineTuneAction = nullptr;
    ActionEx* autoCompleteAction = nullptr;
    ActionEx* resetFineTuneAction = nullptr;
    ActionEx* profileViewerAction = nullptr;
    QMenu* filterMenu = nullptr;
    ActionEx* applyAction = nullptr;
    ActionEx* resetNoiseAction = nullptr;
    ActionEx* resetSharpeningAction = nullptr;
    ActionEx* resetAllAction = nullptr;
    ActionEx* loadPresetAction = nullptr;
    ActionEx* savePresetAction = nullptr;
    QMenu* toolsMenu = nullptr;
    ActionEx* calibrationTargetAction = nullptr;
    ActionEx* batchProfilerAction = nullptr;
    ActionEx* standardModeAction = nullptr;
    ActionEx* advancedModeAction = nullptr;
    ActionEx* singleImageModeAction = nullptr;
    ActionEx* multiImageModeAction = nullptr;
    ActionEx* taskThumbsAction = nullptr;
    ActionEx* preferencesAction = nullptr;
    QMenu* navigatorMenu = nullptr;
    QActionGroup* navigatorGroup = nullptr;
    ActionEx* topLeftAction = nullptr;
    ActionEx* bottomLeftAction = nullptr;
    ActionEx* showNavigatorAction = nullptr;
    QMenu* helpMenu = nullptr;
    ActionEx* helpAction = nullptr;
    ActionEx* contentsAction = nullptr;
    ActionEx* readMeAction = nullptr;
    ActionEx* whatsNewAction = nullptr;
    ActionEx* howToAction = nullptr;
    ActionEx* webPageAction = nullptr;
    ActionEx* forumAction = nullptr;
    ActionEx* reportBugAction = nullptr;
    ActionEx* supportEmailAction = nullptr;
    ActionEx* aboutAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void exitProgramActionTriggered();
    void optionsActionTriggered();
    void onChangeModeActionTriggered();
    void singleTaskModeActionTriggered();
    void multiTaskModeActionTriggered();
    void helpActionTriggered();
    void contentsActionTriggered();
    void readmeActionTriggered();
    void whatsNewActionTriggered();
    void howtoActionTriggered();
    void webPageActionTriggered();
    void forumActionTriggered();
    void reportBugActionTriggered();
    void emailSupportActionTriggered();
    void aboutActionTriggered();

private:
    void withholdShortcut(QAction* action);
    void giveShortcutBack(QAction* action);
    QMenu* addMenuWithActions(const QString& title, const QList<QObject*>& items);
    // The menus of the bar, in their order, whether in the bar now or not.
    QList<QMenu*> menus() const;
    void followActions(QMenu* menu);
    // Shows the menu while one of its entries (other than `leaving`) shows
    // and the window has not closed it.
    void updateMenuShown(QMenu* menu, QAction* leaving = nullptr);

    // Menus the window closed for the current tab and mode (setMenuEnabled
    // false): they stay hidden whatever their actions do.
    QSet<QMenu*> closedMenus;
    QList<QMenu*> barMenus;
    // Menus being tidied now: their own separator changes come back as
    // action events.
    QSet<QMenu*> tidying;
};
