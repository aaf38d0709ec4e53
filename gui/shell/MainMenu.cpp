/*
 * Builds the main window's menu bar and keeps it in step with what can be done at the moment.
 * fillActions creates the actions and menus and installs the bar as event filter on each menu;
 * from then on a change to an entry tidies the separators and shows or hides the whole menu. Keys
 * of hidden or closed entries are parked in shortcutStore until they are given back. Commands that
 * need the rest of the program go through the shared g_commands object, and the help entries call
 * the openers directly.
 */
#include "shell/MainMenu.h"

#include "shell/AppGlobals.h"
#include "shell/PreferencesPlaces.h"
#include "shell/SystemSetup.h"
#include "widgets/ActionEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/HelpOpeners.h"

#include <QActionEvent>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>

namespace {

// Reads the protected receiver count of any action: a pointer to a member
// named through a derived class may be applied to every QObject.
struct ReceiverCount : QAction {
    // receivers() counts connections by signal signature, so the text inside SIGNAL must match the
    // signal exactly.
    static int of(const QAction* action)
    {
        return (action->*(&ReceiverCount::receivers))(SIGNAL(triggered(bool)));
    }
};

// A marker for the separators in the item lists of fillActions.
QObject* const Separator = nullptr;

// Shared by all MainMenu objects, which is why the calls pass parentWidget() to tell which window
// is meant. It may be null, so each use tests it first.
MainMenuCommands* g_commands = nullptr;

}  // namespace

MainMenuCommands::~MainMenuCommands() = default;

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) {}

// Stores the pointer without taking ownership: the object must outlive its use here or be replaced
// by null. Actions read the pointer when they fire, so it may be set before or after fillActions.
void MainMenu::setCommands(MainMenuCommands* commands) { g_commands = commands; }

// Tells whether an action leads anywhere. A QMenuBar connects itself to the actions it holds, so
// one receiver is taken off for each bar: two receivers and one bar give 1. Callers compare with
// zero by "> 0" or "<= 0"; a null action counts as 0.
int MainMenu::connectedReceivers(QAction* action)
{
    if (action == nullptr)
        return 0;
    int count = ReceiverCount::of(action);
    for (QObject* object : action->associatedObjects())
        if (qobject_cast<QMenuBar*>(object) != nullptr)
            --count;
    return count;
}

// The menu bar becomes the parent and thereby the owner. hideUnusedActions depends on this, since
// it looks for ActionEx objects among the direct children.
ActionEx* MainMenu::createAction(const QString& text, const QKeySequence& key, QAction::MenuRole role)
{
    auto* action = new ActionEx(text, this);
    // A standard key such as QKeySequence::Open becomes the platform's first binding for it, and
    // is empty where the platform has none.
    if (!key.isEmpty())
        action->setShortcut(key);
    action->setMenuRole(role);
    return action;
}

// Builds a menu from a mixed list: null stands for a separator, a QMenu becomes a submenu, and the
// rest must be QAction objects.
QMenu* MainMenu::addMenuWithActions(const QString& title, const QList<QObject*>& items)
{
    auto* menu = new QMenu(title, this);
    for (QObject* item : items) {
        if (item == Separator) {
            // A plain QAction rather than an ActionEx, so the search in hideUnusedActions passes
            // the separators by.
            auto* separator = new QAction(this);
            separator->setSeparator(true);
            menu->addAction(separator);
        } else if (auto* submenu = qobject_cast<QMenu*>(item)) {
            menu->addMenu(submenu);
        } else {
            // The cast is unchecked, so an object that is neither a menu nor an action must not
            // get into the list.
            menu->addAction(static_cast<QAction*>(item));
        }
    }
    return menu;
}

// Runs before the other methods that use the actions or menus. Actions come first, then their
// states and connections, then the menus made of them, and the event filters last.
void MainMenu::fillActions()
{
    // With this role Qt may decide by the entry's text whether it moves to the application menu on
    // macOS. Exit, Preferences and About name their roles outright, so their place does not depend
    // on a translated text.
    const auto heuristic = QAction::TextHeuristicRole;
    // A key given as text is translatable, told apart by the action's name.
    const auto key = [](const char* text, const char* action) {
        return QKeySequence(tr(text, action));
    };

    openInputImageAction = createAction(tr("&Open Input Image..."), QKeySequence::Open, heuristic);
    closeInputImageAction = createAction(tr("&Close Input Image"), QKeySequence(), heuristic);
    selectAllAction = createAction(tr("Select All"), QKeySequence::SelectAll, heuristic);
    saveOutputImageAsAction = createAction(tr("Save Output Image &As..."), QKeySequence::Save, heuristic);
    exitAction = createAction(tr("E&xit"), QKeySequence(), QAction::QuitRole);
    copyAction = createAction(tr("&Copy"), QKeySequence(), heuristic);
    pasteAction = createAction(tr("&Paste"), QKeySequence(), heuristic);
    newProfileAction = createAction(tr("&New"), QKeySequence(), heuristic);
    loadProfileAction = createAction(tr("&Load Profile..."), QKeySequence(), heuristic);
    autoMatchAction = createAction(tr("Auto &Match"), key("Ctrl+M", "Auto Match"), heuristic);
    saveProfileAsAction = createAction(tr("&Save As..."), QKeySequence(), heuristic);
    autoProfileImageAction =
        createAction(tr("Auto Profile with Regular &Image"), key("F2", "Auto Profile with Regular Image"), heuristic);
    autoProfileTargetAction = createAction(tr("Auto Profile with Calibration &Target"),
                                           key("F3", "Auto Profile with Calibration Target"), heuristic);
    smartProfileAction = createAction(tr("Smart Profile"), key("F5", "Smart Profile"), heuristic);
    autoFineTuneAction = createAction(tr("&Zedi Rere-Vaza"), key("Ctrl+F", "Zedi Rere-Vaza"), heuristic);
    fineTuneAreaAction =
        createAction(tr("&Fine-Tune Using Selected Area"), key("Ctrl+T", "Fine-Tune Using Selected Area"), heuristic);
    undoFineTuneAction = createAction(tr("&Undo Last Fine-Tuning"), key("Ctrl+Z", "Undo Last Fine-Tuning"), heuristic);
    autoCompleteAction = createAction(tr("Auto Com&plete"), QKeySequence(), heuristic);
    resetFineTuneAction = createAction(tr("&Reset Fine-Tuning Results"), QKeySequence(), heuristic);
    profileViewerAction = createAction(tr("Profile &Viewer..."), key("Ctrl+I", "Profile Viewer..."), heuristic);
    applyAction = createAction(tr("&Apply"), key("F9", "Apply"), heuristic);
    resetNoiseAction = createAction(tr("Reset &Noise Filter Settings"), QKeySequence(), heuristic);
    resetSharpeningAction = createAction(tr("Reset Sha&rpening Settings"), QKeySequence(), heuristic);
    resetAllAction = createAction(tr("Reset All &Filter Settings"), QKeySequence(), heuristic);
    loadPresetAction = createAction(tr("&Load Filter Preset..."), QKeySequence(), heuristic);
    savePresetAction = createAction(tr("&Save Filter Preset..."), QKeySequence(), heuristic);
    calibrationTargetAction = createAction(tr("Calibration &Target..."), QKeySequence(), heuristic);
    batchProfilerAction = createAction(tr("&Batch Profiler..."), QKeySequence(), heuristic);
    standardModeAction = createAction(tr("&Standard Mode"), QKeySequence(), heuristic);
    advancedModeAction = createAction(tr("&Advanced Mode"), QKeySequence(), heuristic);
    singleImageModeAction = createAction(tr("S&ingle-Image Mode"), QKeySequence(), heuristic);
    multiImageModeAction = createAction(tr("&Multi-Image Mode"), QKeySequence(Qt::Key_Escape), heuristic);
    taskThumbsAction = createAction(tr("Tas&k Thumbs"), QKeySequence(), heuristic);
    preferencesAction = createAction(PreferencesEntryText(), key("F10", "Preferences..."), QAction::PreferencesRole);
    // The two corners exclude each other through this group. The mode actions are in no group, so
    // Qt does not untick one of them when another is ticked.
    navigatorGroup = new QActionGroup(this);
    navigatorGroup->setExclusive(true);
    topLeftAction = createAction(tr("Top Left Corner"), QKeySequence(), heuristic);
    bottomLeftAction = createAction(tr("Bottom Left Corner"), QKeySequence(), heuristic);
    showNavigatorAction = createAction(tr("&Show Navigator"), key("F8", "Show Navigator"), heuristic);
    helpAction = createAction(tr("&Help"), key("F1", "Help"), heuristic);
    contentsAction = createAction(tr("&Contents"), QKeySequence(), heuristic);
    readMeAction = createAction(tr("Read &Me"), QKeySequence(), heuristic);
    whatsNewAction = createAction(tr("What's &New"), QKeySequence(), heuristic);
    howToAction = createAction(tr("H&ow to Use Dovrin"), QKeySequence(), heuristic);
    webPageAction = createAction(tr("&Web Page"), QKeySequence(), heuristic);
    forumAction = createAction(tr("Community &Forum"), QKeySequence(), heuristic);
    reportBugAction = createAction(tr("Report a &Bug Online"), QKeySequence(), heuristic);
    supportEmailAction = createAction(tr("&Support via E-mail"), QKeySequence(), heuristic);
    aboutAction = createAction(tr("&About..."), key("Alt+F1", "About..."), QAction::AboutRole);

    for (ActionEx* checkable : {standardModeAction, advancedModeAction, singleImageModeAction, multiImageModeAction,
                                taskThumbsAction, topLeftAction, bottomLeftAction, showNavigatorAction})
        checkable->setCheckable(true);
    // The starting state. setChecked emits toggled and not triggered, so no command runs from
    // this.
    for (ActionEx* checked : {standardModeAction, multiImageModeAction, taskThumbsAction, showNavigatorAction})
        checked->setChecked(true);
    navigatorGroup->addAction(topLeftAction);
    navigatorGroup->addAction(bottomLeftAction);

    // These connections also count as receivers. An action left unconnected here, such as
    // openInputImageAction, needs a receiver from elsewhere before setActionEnabled will show it.
    connect(exitAction, &QAction::triggered, this, &MainMenu::exitProgramActionTriggered);
    connect(standardModeAction, &QAction::triggered, this, &MainMenu::onChangeModeActionTriggered);
    connect(advancedModeAction, &QAction::triggered, this, &MainMenu::onChangeModeActionTriggered);
    connect(singleImageModeAction, &QAction::triggered, this, &MainMenu::singleTaskModeActionTriggered);
    connect(multiImageModeAction, &QAction::triggered, this, &MainMenu::multiTaskModeActionTriggered);
    connect(preferencesAction, &QAction::triggered, this, &MainMenu::optionsActionTriggered);
    connect(helpAction, &QAction::triggered, this, &MainMenu::helpActionTriggered);
    connect(contentsAction, &QAction::triggered, this, &MainMenu::contentsActionTriggered);
    connect(readMeAction, &QAction::triggered, this, &MainMenu::readmeActionTriggered);
    connect(whatsNewAction, &QAction::triggered, this, &MainMenu::whatsNewActionTriggered);
    connect(howToAction, &QAction::triggered, this, &MainMenu::howtoActionTriggered);
    connect(webPageAction, &QAction::triggered, this, &MainMenu::webPageActionTriggered);
    connect(forumAction, &QAction::triggered, this, &MainMenu::forumActionTriggered);
    connect(reportBugAction, &QAction::triggered, this, &MainMenu::reportBugActionTriggered);
    connect(supportEmailAction, &QAction::triggered, this, &MainMenu::emailSupportActionTriggered);
    connect(aboutAction, &QAction::triggered, this, &MainMenu::aboutActionTriggered);
    // Having `this` as context ends the connection with the menu bar, so the lambda cannot run on
    // a deleted object.
    connect(calibrationTargetAction, &QAction::triggered, this, [this] {
        if (g_commands != nullptr)
            g_commands->runCalibrationTarget(parentWidget());
    });
    connect(batchProfilerAction, &QAction::triggered, this, [this] {
        if (g_commands != nullptr)
            g_commands->runBatchProfiler(parentWidget());
    });

    fileMenu = addMenuWithActions(tr("&File"), {openInputImageAction, closeInputImageAction, Separator,
                                                selectAllAction, Separator, saveOutputImageAsAction, Separator,
                                                exitAction});
    // Starts empty, and a menu without a visible entry is taken off the bar as soon as
    // updateMenuShown runs for it.
    taskMenu = new QMenu(tr("&Task"), this);
    editMenu = addMenuWithActions(tr("&Edit"), {copyAction, pasteAction});
    profileMenu = addMenuWithActions(
        tr("&Profile"), {newProfileAction, loadProfileAction, autoMatchAction, saveProfileAsAction, Separator,
                         autoProfileImageAction, autoProfileTargetAction, Separator, smartProfileAction, Separator,
                         autoFineTuneAction, Separator, fineTuneAreaAction, undoFineTuneAction, autoCompleteAction,
                         Separator, resetFineTuneAction, Separator, profileViewerAction});
    filterMenu = addMenuWithActions(tr("Fil&ter"), {applyAction, Separator, resetNoiseAction, resetSharpeningAction,
                                                    resetAllAction, Separator, loadPresetAction, savePresetAction});
    navigatorMenu = addMenuWithActions(tr("&Navigator"),
                                       {topLeftAction, bottomLeftAction, Separator, showNavigatorAction});
    toolsMenu = addMenuWithActions(
        ToolsMenuTitle(), {calibrationTargetAction, batchProfilerAction, Separator, standardModeAction,
                       advancedModeAction, Separator, singleImageModeAction, multiImageModeAction, Separator,
                       taskThumbsAction, navigatorMenu, Separator, preferencesAction});
    helpMenu = addMenuWithActions(tr("&Help"), {helpAction, contentsAction, Separator, readMeAction, whatsNewAction,
                                                howToAction, Separator, webPageAction, forumAction, reportBugAction,
                                                supportEmailAction, Separator, aboutAction});
    // The order here is the order on the bar, and updateMenuShown uses it to put a returning menu
    // back in its place. navigatorMenu is missing because it hangs inside the Tools menu.
    barMenus = {fileMenu, taskMenu, editMenu, profileMenu, filterMenu, toolsMenu, helpMenu};
    for (QMenu* menu : barMenus)
        addMenu(menu);
    // Installed after the menus are filled, so building them does not set off the filter for each
    // entry. navigatorMenu is followed too, although it is not on the bar.
    for (QMenu* menu : {fileMenu, taskMenu, editMenu, profileMenu, filterMenu, navigatorMenu, toolsMenu, helpMenu})
        followActions(menu);
}

void MainMenu::followActions(QMenu* menu)
{
    menu->installEventFilter(this);
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Pages and the queue show and hide their entries as their state
    // changes (a profile arrives, an image closes); the menu that holds them
    // follows here, whoever made the change.
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionAdded || type == QEvent::ActionChanged || type == QEvent::ActionRemoved) {
        auto* menu = qobject_cast<QMenu*>(watched);
        // A change to the separators made during the tidying sends another event for the same
        // menu, which would start the tidying again without this mark. The mark is kept per menu,
        // so a change that spreads to another menu is still handled.
        if (menu != nullptr && !tidying.contains(menu)) {
            tidying.insert(menu);
            HideRedundantSeparators(menu);
            tidying.remove(menu);
            // An action being removed is passed on so that it no longer counts as a visible entry,
            // even if the menu should still list it.
            QAction* leaving = type == QEvent::ActionRemoved ? static_cast<QActionEvent*>(event)->action() : nullptr;
            updateMenuShown(menu, leaving);
        }
    }
    // The event goes on to the base class after the work above, so the menu's own handling is not
    // cut off here.
    return QMenuBar::eventFilter(watched, event);
}

// Shows a menu while it has a visible entry that is no separator and setMenuEnabled has not closed
// it. `leaving` is an action to leave out of the count, or null.
void MainMenu::updateMenuShown(QMenu* menu, QAction* leaving)
{
    bool anyShown = false;
    for (QAction* action : menu->actions())
        if (action != leaving && !action->isSeparator() && action->isVisible())
            anyShown = true;
    const bool shown = anyShown && !closedMenus.contains(menu);
    QAction* entry = menu->menuAction();
    // For navigatorMenu this changes an entry of the Tools menu, whose own filter then checks
    // whether Tools still has something to show.
    entry->setVisible(shown);
    // A hidden menu leaves the bar altogether: the bar gives every entry it
    // holds, hidden or not, its Alt+letter key, and "&Task" and "Fil&ter"
    // share one letter (they never show together).
    const qsizetype place = barMenus.indexOf(menu);
    // A submenu is not in barMenus, so the visibility of its entry is all there is to change.
    if (place < 0)
        return;
    const bool inBar = actions().contains(entry);
    if (shown && !inBar) {
        // Looks for the nearest later menu that is on the bar now. If Filter returns while Tools
        // is there, it goes in before Tools; with no later menu left, `before` stays null and
        // insertAction appends.
        QAction* before = nullptr;
        for (qsizetype i = place + 1; i < barMenus.size() && before == nullptr; ++i)
            if (actions().contains(barMenus[i]->menuAction()))
                before = barMenus[i]->menuAction();
        insertAction(before, entry);
    } else if (!shown && inBar) {
        removeAction(entry);
    }
}

QList<QMenu*> MainMenu::menus() const { return barMenus; }

// The key an action has or would have: its present one first, then the parked one, and an empty
// sequence if there is neither or the action is null.
QKeySequence MainMenu::shortcutOf(QAction* action) const
{
    if (action == nullptr)
        return QKeySequence();
    if (!action->shortcut().isEmpty())
        return action->shortcut();
    return shortcutStore.value(action);
}

// Parks the key in shortcutStore and clears it on the action, so that the action no longer answers
// to it. giveShortcutBack is the counterpart.
void MainMenu::withholdShortcut(QAction* action)
{
    // An action without a key keeps the entry it may have: hiding twice
    // must not lose the key.
    if (action->shortcut().isEmpty())
        return;
    // Stored before it is cleared, since the action is the only place the key is read from.
    shortcutStore.insert(action, action->shortcut());
    action->setShortcut(QKeySequence());
}

// Does nothing for an action without a parked key, so repeated calls do no harm. The entry is
// erased, which leaves the key in one place at a time.
void MainMenu::giveShortcutBack(QAction* action)
{
    const auto found = shortcutStore.find(action);
    if (found == shortcutStore.end())
        return;
    action->setShortcut(found.value());
    shortcutStore.erase(found);
}

// Shows or hides one entry together with its key. The menu around it needs no call here, because
// the change of visibility reaches eventFilter.
void MainMenu::setActionEnabled(QAction* action, bool enabled)
{
    if (action == nullptr)
        return;
    // Being enabled is not enough: an entry that nothing is connected to stays hidden, so
    // connections must be made before this call.
    const bool show = enabled && connectedReceivers(action) > 0;
    action->setVisible(show);
    if (show)
        giveShortcutBack(action);
    else
        withholdShortcut(action);
}

// Opens or closes a whole menu and gives back or parks the keys of its entries. The visibility of
// the entries is left alone, so reopening brings back the same ones.
void MainMenu::setMenuEnabled(QMenu* menu, bool enabled)
{
    if (menu == nullptr)
        return;
    // Must come before the loop: changing a key sends ActionChanged, and the filter then runs
    // updateMenuShown, which reads closedMenus.
    if (enabled)
        closedMenus.remove(menu);
    else
        closedMenus.insert(menu);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // A hidden entry keeps its key parked even when the menu opens, and gets it back when
        // setActionEnabled shows it.
        if (enabled && action->isVisible())
            giveShortcutBack(action);
        else
            withholdShortcut(action);
    }
    // Called outright because the loop may have changed no key, and then no event would have
    // updated the bar.
    updateMenuShown(menu);
}

// Switches the keys of a menu without touching what is shown. Actions whose key is in `keys` are
// left as they are in both directions: with Ctrl+Z in the list, the undo entry neither loses its
// key nor gets it back.
void MainMenu::setMenuShortcutsEnabled(QMenu* menu, bool enabled, const QList<QKeySequence>& keys)
{
    if (menu == nullptr)
        return;
    for (QAction* action : menu->actions()) {
        // shortcutOf also sees parked keys, so an action is recognised even while its key is
        // withheld.
        if (action->isSeparator() || keys.contains(shortcutOf(action)))
            continue;
        if (enabled && action->isVisible())
            giveShortcutBack(action);
        else if (!enabled)
            withholdShortcut(action);
    }
}

// Hides the entries nothing is connected to. It must run after other code has made its
// connections, because an action still without a receiver at this point disappears.
void MainMenu::hideUnusedActions()
{
    contentsAction->setVisible(false);
    withholdShortcut(contentsAction);
    for (ActionEx* action : findChildren<ActionEx*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (connectedReceivers(action) <= 0) {
            action->setVisible(false);
            withholdShortcut(action);
        }
    }
    // A menu none of whose entries changed has sent no event, so each menu on the bar is checked
    // once here; this also covers a Task menu that is still empty.
    for (QMenu* menu : menus())
        updateMenuShown(menu);
}

// Shows Help only when the help file is present, and hides Contents again in case something has
// made it visible.
void MainMenu::updateActionsState()
{
    setActionEnabled(helpAction, gHelpFilePresent);
    // "&Contents" opens the same document; it never shows in this program.
    contentsAction->setVisible(false);
    withholdShortcut(contentsAction);
}

void MainMenu::hideRedundantSeparators()
{
    for (QMenu* menu : menus())
        HideRedundantSeparators(menu);
    // menus() returns the menus of the bar, so the submenu needs its own call.
    HideRedundantSeparators(navigatorMenu);
}

// The timer is tied to this object and is dropped if the menu bar goes first. g_commands is tested
// when the timer fires, as it may have changed in those 200 ms.
void MainMenu::exitProgramActionTriggered()
{
    // Later, so the menu has closed before the close protocol may ask.
    QTimer::singleShot(200, this, [this] {
        if (g_commands != nullptr)
            g_commands->closeWindow(parentWidget());
    });
}

void MainMenu::optionsActionTriggered()
{
    if (g_commands != nullptr)
        g_commands->runPreferences(parentWidget());
}

// One slot serves both mode actions and tells them apart by sender(), so it works only when called
// through their signals; a direct call does nothing. Mode 1 is advanced, 0 is standard.
void MainMenu::onChangeModeActionTriggered()
{
    if (g_commands == nullptr)
        return;
    if (sender() == advancedModeAction)
        g_commands->setEditorMode(parentWidget(), 1);
    else if (sender() == standardModeAction)
        g_commands->setEditorMode(parentWidget(), 0);
}

// Passes 0 for one image at a time; multiTaskModeActionTriggered passes 1.
void MainMenu::singleTaskModeActionTriggered()
{
    if (g_commands != nullptr)
        g_commands->setTaskMode(parentWidget(), 0);
}

void MainMenu::multiTaskModeActionTriggered()
{
    if (g_commands != nullptr)
        g_commands->setTaskMode(parentWidget(), 1);
}

// The help entries go straight to the opener functions and so work without a commands object.
void MainMenu::helpActionTriggered() { OpenHelpFile(0); }
void MainMenu::contentsActionTriggered() { OpenHelpFile(0); }
void MainMenu::readmeActionTriggered() { OpenReadMe(); }
void MainMenu::whatsNewActionTriggered() { OpenWhatsNew(); }
void MainMenu::howtoActionTriggered() { OpenHowToPage(); }
void MainMenu::webPageActionTriggered() { OpenHomePage(); }
void MainMenu::forumActionTriggered() { OpenForum(); }
void MainMenu::reportBugActionTriggered() { OpenBugReportPage(); }
void MainMenu::emailSupportActionTriggered() { OpenSupportEmail(); }

void MainMenu::aboutActionTriggered()
{
    if (g_commands != nullptr)
        g_commands->runAbout(parentWidget());
}
