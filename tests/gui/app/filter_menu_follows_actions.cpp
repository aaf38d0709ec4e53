// A menu follows its entries: in the real main window, the "Fil&ter" menu
// comes into the menu bar when a profile arrives (Auto Profile by its key)
// and leaves it when the profile goes, in both image modes, without a tab or
// mode switch in between; its reset entries, reached by keys through the
// menu bar, reset the edited task's settings.
#include "app/MainWindowTestKit.h"

#include "shell/MainMenu.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

#include <QMenu>
#include <QTest>

namespace {

// The menu bar holds the menu as the user sees it: a visible entry with a
// place in the laid-out bar.
bool InMenuBar(MainMenu* bar, QMenu* menu)
{
    return bar->actions().contains(menu->menuAction()) && menu->menuAction()->isVisible() &&
           !bar->actionGeometry(menu->menuAction()).isEmpty();
}

// The menu's shown entries, separators as "-".
QStringList ShownEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

class FilterMenuTest : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    MainMenu* bar() const { return window->mainMenu; }
    QMenu* filter() const { return window->mainMenu->filterMenu; }

    // Opens the "Fil&ter" menu with Alt+T and picks the entry by its
    // mnemonic, as a user at the keyboard does.
    void pickFromFilterMenu(Qt::Key mnemonic)
    {
        QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
        ASSERT_TRUE(WaitUntil([this] { return QApplication::activePopupWidget() == filter(); }, 5000))
            << "Alt+T did not open the Filter menu";
        QTest::keyClick(filter(), mnemonic);
        ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    }
};

TEST_P(FilterMenuTest, FilterMenuComesWithTheProfileAndItsResetsWork)
{
    const int taskMode = GetParam();
    open();
    window->setTaskMode(taskMode, false);
    window->switchToEditorTab();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(window->taskMode, taskMode);

    // No profile: no Filter menu, before and after an image arrives.
    EXPECT_FALSE(InMenuBar(bar(), filter()));
    responder.answer = QMessageBox::Yes;  // "Continue building profile?"
    loadImage(image("scene.png", 400, 300));
    QCoreApplication::processEvents();
    EXPECT_FALSE(InMenuBar(bar(), filter()));
    EXPECT_TRUE(InMenuBar(bar(), bar()->profileMenu));

    // Auto Profile by its key; the profile arrives from the job.
    ASSERT_TRUE(bar()->autoProfileImageAction->isVisible());
    ASSERT_EQ(bar()->autoProfileImageAction->shortcut(), QKeySequence(Qt::Key_F2));
    QTest::keyClick(window.get(), Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return window->task->profile()->hasProfile != 0 && window->task->IsIdle(); },
                          60000))
        << responder.boxes.size() << " boxes; last: " << qPrintable(responder.boxes.isEmpty() ? QString() : responder.last().text);
    QCoreApplication::processEvents();
    // The menu is there with nothing but the profile's arrival: no tab or
    // mode switch refreshed the menus.
    EXPECT_TRUE(InMenuBar(bar(), filter()));
    const QStringList entries = ShownEntries(filter());
    EXPECT_TRUE(entries.contains(bar()->resetNoiseAction->text())) << qPrintable(entries.join('|'));
    EXPECT_TRUE(entries.contains(bar()->resetSharpeningAction->text())) << qPrintable(entries.join('|'));
    // Its separators are tidied too: none leads, trails or doubles.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_NE(entries.first(), "-");
    EXPECT_NE(entries.last(), "-");
    EXPECT_FALSE(entries.join('|').contains("-|-"));

    // The user goes to the filter settings and changes them; the menu's
    // reset entries, reached by keys, set them back.
    modeTabs()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(InMenuBar(bar(), filter()));
    const FilterPreset defaults = FilterPreset::Default(window->task->profile()->colourSpace);
    FilterPreset* settings = window->task->filterSettings();
    settings->bandNoiseLevel[0] = defaults.bandNoiseLevel[0] + 0.5f;
    settings->bandSharpening[0] = defaults.bandSharpening[0] + 0.5f;

    pickFromFilterMenu(Qt::Key_N);  // "Reset &Noise Filter Settings"
    EXPECT_EQ(settings->bandNoiseLevel[0], defaults.bandNoiseLevel[0]);
    EXPECT_EQ(settings->bandSharpening[0], defaults.bandSharpening[0] + 0.5f);
    pickFromFilterMenu(Qt::Key_R);  // "Reset Sha&rpening Settings"
    EXPECT_EQ(settings->bandSharpening[0], defaults.bandSharpening[0]);

    // The profile goes (Profile > New): the menu goes with it.
    bar()->newProfileAction->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->task->profile()->hasProfile, 0);
    EXPECT_FALSE(InMenuBar(bar(), filter()));
    EXPECT_TRUE(InMenuBar(bar(), bar()->profileMenu));
}

INSTANTIATE_TEST_SUITE_P(ImageModes, FilterMenuTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "MultiImage" : "SingleImage");
                         });

// The task list's own Auto Profile (named at start-up): the queue profiles
// and filters the edited task; the menu follows the profile it brings.
TEST_F(MainWindowTest, FilterMenuComesWithAProfileTheQueueMakes)
{
    responder.answer = QMessageBox::Yes;
    window.reset();
    open({image("queued.png", 320, 240)}, true);
    window->show();
    window->switchToEditorTab();
    QCoreApplication::processEvents();
    MainMenu* bar = window->mainMenu;
    ASSERT_TRUE(WaitUntil([this] { return window->task != nullptr && window->task->profile()->hasProfile != 0 &&
                                          manager->currentTask() == nullptr && manager->pendingSchedules() == 0; },
                          120000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(InMenuBar(bar, bar->filterMenu));
    EXPECT_TRUE(bar->resetNoiseAction->isVisible());
}

// The window may still close a menu for its tab: on "All tasks" the Filter
// menu stays away however its entries change, and comes back with the
// editor.
TEST_F(MainWindowTest, AClosedMenuStaysClosedWhileItsEntriesChange)
{
    open({image("a.png")});
    loadProfile();
    window->show();
    window->switchToEditorTab();
    QCoreApplication::processEvents();
    MainMenu* bar = window->mainMenu;
    ASSERT_TRUE(InMenuBar(bar, bar->filterMenu));

    window->switchToQueueTab();
    EXPECT_FALSE(InMenuBar(bar, bar->filterMenu));
    window->task->NewProfile();
    window->updateControlsState();
    loadProfile();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->resetNoiseAction->isVisible());
    EXPECT_FALSE(InMenuBar(bar, bar->filterMenu));

    window->switchToEditorTab();
    EXPECT_TRUE(InMenuBar(bar, bar->filterMenu));
}

}  // namespace
