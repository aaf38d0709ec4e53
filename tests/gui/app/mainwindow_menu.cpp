// The main menu: what start-up hides, the withheld keys, the keys the
// "&Task" and "&Profile" menus share, exit through the close protocol and
// the preferences command.
#include "app/MainWindowTestKit.h"

#include "shell/MainMenu.h"
#include "shell/TerminationWatcher.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "support/RecordingModalResponder.h"

#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

bool Shown(QMenu* menu) { return menu->menuAction()->isVisible(); }

class MainMenuTest : public MainWindowTest {};

TEST_F(MainMenuTest, StartUpHidesWhatNobodyServes)
{
    open();
    MainMenu* menu = window->mainMenu;
    // Actions nobody serves go, with their keys.
    EXPECT_FALSE(menu->applyAction->isVisible());
    EXPECT_TRUE(menu->applyAction->shortcut().isEmpty());
    EXPECT_EQ(menu->shortcutOf(menu->applyAction), QKeySequence("F9"));
    EXPECT_FALSE(Shown(menu->filterMenu));
    // The profile page serves the "&Profile" menu.
    EXPECT_TRUE(menu->newProfileAction->isVisible());
    EXPECT_TRUE(menu->autoMatchAction->isVisible());
    EXPECT_TRUE(Shown(menu->profileMenu));
    EXPECT_FALSE(Shown(menu->taskMenu));
    // What the menu and the window serve themselves stays.
    EXPECT_TRUE(menu->exitAction->isVisible());
    EXPECT_TRUE(menu->preferencesAction->isVisible());
    EXPECT_TRUE(menu->calibrationTargetAction->isVisible());
    EXPECT_TRUE(menu->aboutAction->isVisible());
    EXPECT_TRUE(Shown(menu->fileMenu));
    EXPECT_TRUE(Shown(menu->toolsMenu));
    EXPECT_TRUE(Shown(menu->helpMenu));
    EXPECT_FALSE(menu->contentsAction->isVisible());
    // Without the help document there is no "&Help" command.
    EXPECT_FALSE(menu->helpAction->isVisible());
    EXPECT_TRUE(menu->helpAction->shortcut().isEmpty());

    gHelpFilePresent = true;
    window->updateControlsState();
    EXPECT_TRUE(menu->helpAction->isVisible());
    EXPECT_EQ(menu->helpAction->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_FALSE(menu->contentsAction->isVisible());
}

TEST_F(MainMenuTest, AConnectedActionSurvivesAndKeepsItsKeyThroughHiding)
{
    int matched = 0;
    // Built by hand so the page-like connection exists before start-up ends.
    StartupRequest request;
    DVTask* first = manager->createInitialTasks(&request);
    window = std::make_unique<FiltrationTaskEditorForm>(nullptr, first);
    MainMenu* menu = window->mainMenu;
    QObject::connect(menu->autoMatchAction, &QAction::triggered, [&matched] { ++matched; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->autoMatchAction->isVisible());

    menu->setActionEnabled(menu->autoMatchAction, false);
    menu->setActionEnabled(menu->autoMatchAction, false);
    EXPECT_FALSE(menu->autoMatchAction->isVisible());
    EXPECT_TRUE(menu->autoMatchAction->shortcut().isEmpty());
    menu->setActionEnabled(menu->autoMatchAction, true);
    EXPECT_TRUE(menu->autoMatchAction->isVisible());
    EXPECT_EQ(menu->autoMatchAction->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_FALSE(menu->shortcutStore.contains(menu->autoMatchAction));

    // An action nobody connected never shows, whatever is asked.
    menu->setActionEnabled(menu->applyAction, true);
    EXPECT_FALSE(menu->applyAction->isVisible());
}

TEST_F(MainMenuTest, SharedKeysFollowTheTab)
{
    StartupRequest request;
    DVTask* first = manager->createInitialTasks(&request);
    // The profile page serves Auto Match only for a source; the match itself
    // answers with a box (the source has no metadata).
    ASSERT_TRUE(first->source()->Allocate(64, 64, BitDepth8, false, false, false));
    RecordingModalResponder boxes;
    ScopedModalResponder scope(&boxes);
    window = std::make_unique<FiltrationTaskEditorForm>(nullptr, first);
    MainMenu* menu = window->mainMenu;
    int taskHits = 0, profileHits = 0, addHits = 0;
    // What the queue form puts into the "&Task" menu: one action sharing
    // Ctrl+M, one with a key of its own.
    auto* taskMatch = new ActionEx("Match Profile", menu->taskMenu);
    taskMatch->setShortcut(QKeySequence("Ctrl+M"));
    auto* taskAdd = new ActionEx("Add Tasks", menu->taskMenu);
    taskAdd->setShortcut(QKeySequence("Ctrl+Shift+A"));
    menu->taskMenu->addAction(taskMatch);
    menu->taskMenu->addAction(taskAdd);
    QObject::connect(taskMatch, &QAction::triggered, [&taskHits] { ++taskHits; });
    QObject::connect(taskAdd, &QAction::triggered, [&addHits] { ++addHits; });
    QObject::connect(menu->autoMatchAction, &QAction::triggered, [&profileHits] { ++profileHits; });
    QCoreApplication::processEvents();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    window->switchToQueueTab();
    EXPECT_TRUE(Shown(menu->taskMenu));
    EXPECT_FALSE(Shown(menu->profileMenu));
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(taskHits, 1);
    EXPECT_EQ(profileHits, 0);

    window->switchToEditorTab();
    EXPECT_FALSE(Shown(menu->taskMenu));
    EXPECT_TRUE(Shown(menu->profileMenu));
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(taskHits, 1);
    EXPECT_EQ(profileHits, 1);
    // The hidden "&Task" menu's own keys still work in task-list mode...
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(addHits, 1);
    // ...and not in single-image mode.
    window->setTaskMode(0, true);
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(addHits, 1);
    // The profile page's Auto Match holds the shared key there (the page
    // itself may have disabled the command after the failed match above).
    EXPECT_TRUE(menu->autoMatchAction->isVisible());
    EXPECT_EQ(menu->autoMatchAction->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_TRUE(taskMatch->shortcut().isEmpty());
}

TEST_F(MainMenuTest, ExitClosesLaterThroughTheCloseProtocol)
{
    open();
    window->show();
    QSignalSpy closed(window.get(), &BaseFiltrationTaskEditorForm::formClosed);
    bool veto = true;
    QObject::connect(window.get(), &BaseFiltrationTaskEditorForm::formClosing, [&veto](Bool& allow) {
        if (veto)
            allow = false;
    });
    window->mainMenu->exitAction->trigger();
    EXPECT_TRUE(window->isVisible());  // not at once
    QTest::qWait(1000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closed.count(), 0);

    veto = false;
    window->mainMenu->exitAction->trigger();
    EXPECT_TRUE(WaitUntil([this] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainMenuTest, TerminationRequestClosesThroughTheProtocol)
{
    open();
    window->show();
    QSignalSpy closed(window.get(), &BaseFiltrationTaskEditorForm::formClosed);
    bool veto = true;
    QObject::connect(window.get(), &BaseFiltrationTaskEditorForm::formClosing, [&veto](Bool& allow) {
        if (veto)
            allow = false;
    });
    int requests = 0;
    {
        TerminationWatcher watcher([this, &requests] {
            ++requests;
            window->close();
        });
        ASSERT_TRUE(watcher.active());
        std::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([&requests] { return requests == 1; }, 5000));
        EXPECT_TRUE(window->isVisible());  // vetoed
        EXPECT_EQ(closed.count(), 0);

        veto = false;
        std::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([this] { return !window->isVisible(); }, 5000));
        EXPECT_EQ(closed.count(), 1);
    }
    // The watcher gone, the default handling is back.
    struct sigaction current = {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(MainMenuTest, CancelledPreferencesRaiseNoOptionsChange)
{
    open();
    window->show();
    QSignalSpy changed(window.get(), &BaseFiltrationTaskEditorForm::optionsChanged);
    int seen = 0;
    const auto answer = [&seen](bool accept) {
        QTimer::singleShot(0, [&seen, accept] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ++seen;
            if (accept)
                dialog->accept();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
    };
    answer(false);
    window->mainMenu->preferencesAction->trigger();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(changed.count(), 0);
    answer(true);
    window->mainMenu->preferencesAction->trigger();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MainMenuTest, ModeCommandsReachTheWindow)
{
    open();
    MainMenu* menu = window->mainMenu;
    menu->advancedModeAction->trigger();
    EXPECT_EQ(window->editorMode, 1);
    EXPECT_FALSE(menu->standardModeAction->isChecked());
    menu->standardModeAction->trigger();
    EXPECT_EQ(window->editorMode, 0);
    EXPECT_TRUE(menu->standardModeAction->isChecked());
    EXPECT_FALSE(menu->advancedModeAction->isChecked());

    menu->singleImageModeAction->trigger();
    EXPECT_EQ(window->taskMode, 0);
    EXPECT_FALSE(menu->taskThumbsAction->isVisible());
    menu->multiImageModeAction->trigger();
    EXPECT_EQ(window->taskMode, 1);
    EXPECT_EQ(window->queueEditorTabs->currentIndex(), 0);
}

}  // namespace
