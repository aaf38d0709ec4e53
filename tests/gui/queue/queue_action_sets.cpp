/*
 * Compares the three action sets of a view with each other and follows a triggered action to its
 * effect. The first test checks texts, icons, tool tips and shortcuts, which differ by set, and
 * the second checks the order and ownership of what is put into a widget. The last one triggers
 * actions from each set and confirms that they act on the selection of the manager's own view, not
 * on that of another view of the same queue. Each test creates its view itself, after any tasks it
 * needs.
 */
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>

#include "widgets/ActionEx.h"
#include "queue/support/TaskStates.h"
#include "queue/support/TestViewManager.h"

namespace {

using A = QueueActions;

struct ActionSets : TaskStatesFixture {
    std::unique_ptr<TestViewManager> v;
    void TearDown() override
    {
        // Goes before the base TearDown(), which ends the queue the view works on.
        v.reset();
        TaskStatesFixture::TearDown();
    }
    // Any index other than 0 or 1 gives the main-menu set.
    QueueActions& set(int i)
    {
        return i == 0 ? v->buttonActions() : i == 1 ? v->contextMenuActions() : v->mainMenuActions();
    }
};

TEST_F(ActionSets, TextsIconsAndShortcutsPerSet)
{
    v.reset(new TestViewManager);
    EXPECT_EQ(set(0).deleteTasks->text(), QStringLiteral("Rem"));
    EXPECT_EQ(set(0).setProfile->text(), QStringLiteral("Load Profile"));
    EXPECT_EQ(set(0).addAndSetup->text(), QStringLiteral("Batch"));
    EXPECT_EQ(set(0).autoFineTune->text(), QStringLiteral("Zedi Rere-Vaza"));
    EXPECT_EQ(set(0).addTasks->text(), QStringLiteral("Add Image(s)"));
    EXPECT_EQ(set(0).setPreset->text(), QStringLiteral("Load Filter Preset"));
    for (int s = 1; s < 3; ++s) {
        EXPECT_EQ(set(s).deleteTasks->text(), QStringLiteral("Remo&ve")) << s;
        EXPECT_EQ(set(s).setProfile->text(), QStringLiteral("Load &Profile...")) << s;
        EXPECT_EQ(set(s).autoFineTune->text(), QStringLiteral("Auto &Fine-Tune")) << s;
    }
    // Icons: only the button set, and there every action but Smart Profile
    // and Clear All Auto Actions.
    for (int id = 0; id < A::Count; ++id) {
        const bool iconless = id == A::SmartProfile || id == A::ClearAutoActions;
        EXPECT_EQ(set(0).action(id)->icon().isNull(), iconless) << id;
        EXPECT_TRUE(set(1).action(id)->icon().isNull()) << id;
        EXPECT_TRUE(set(2).action(id)->icon().isNull()) << id;
        // Tool tips do not vary between these sets even where the texts do, such as "Rem" against
        // "Remo&ve".
        EXPECT_EQ(set(0).action(id)->toolTip(), set(2).action(id)->toolTip()) << id;
    }
    EXPECT_EQ(set(1).editTask->toolTip(), QStringLiteral("Edit selected filtration task"));

    // Shortcuts on actions 1, 3, 4, 5, 6, 8, 9, 10 of the main-menu set only.
    const QMap<int, QString> keys = {{A::AddTasks, "Ins"},      {A::AddAndSetup, "Ctrl+B"}, {A::EditTask, "F4"},
                                     {A::DeleteTasks, "Del"},   {A::AutoProfile, "F2"},     {A::MatchProfile, "Ctrl+M"},
                                     {A::SmartProfile, "F5"},   {A::AutoFineTune, "Ctrl+F"}};
    for (int id = 0; id < A::Count; ++id) {
        EXPECT_TRUE(set(0).action(id)->shortcut().isEmpty()) << id;
        EXPECT_TRUE(set(1).action(id)->shortcut().isEmpty()) << id;
        // An id without an entry yields an empty string and so an empty key sequence. This one
        // comparison therefore also proves that the seven remaining actions have no shortcut.
        EXPECT_EQ(set(2).action(id)->shortcut(), QKeySequence(keys.value(id))) << id;
    }
}

TEST_F(ActionSets, AFilledWidgetHoldsTheActionsWithSevenSeparators)
{
    v.reset(new TestViewManager(true, true));
    QWidget target;
    // The first argument becomes the parent of the separators, the second is the widget that
    // receives the actions.
    v->contextMenuActions().addToWidget(v.get(), &target);
    const QList<QAction*> list = target.actions();
    // 15 actions and 7 separators.
    ASSERT_EQ(list.size(), 22);
    // Separators follow actions 3, 4, 5, 10, 11, 12 and 13 (1-based).
    const QList<int> after = {3, 4, 5, 10, 11, 12, 13};
    // Counts the actions met so far, so at a separator it equals the 1-based number of the action
    // just before it: after three actions it is 3, which is in the list.
    int id = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i]->isSeparator()) {
            EXPECT_TRUE(after.contains(id)) << "separator after action " << id;
            EXPECT_NE(qobject_cast<ActionEx*>(list[i]), nullptr);
            // The view owns the separators, so they live as long as the view and not as long as
            // the widget they were added to.
            EXPECT_EQ(list[i]->parent(), v.get());
            continue;
        }
        EXPECT_EQ(list[i], v->contextMenuActions().action(id)) << i;
        ++id;
    }
    EXPECT_EQ(id, 15);
    v->contextMenuActions().addToWidget(v.get(), nullptr);  // nothing, no crash

    // The deferred set-up fills the Task menu with the main-menu set.
    EXPECT_TRUE(v->menu->actions().isEmpty());
    // The menu is still empty above because it is filled from the event loop, not in the
    // constructor.
    QCoreApplication::processEvents();
    EXPECT_EQ(v->menu->actions().size(), 22);
    EXPECT_EQ(v->menu->actions().first(), v->mainMenuActions().addTasks);
}

TEST_F(ActionSets, TriggeringReachesTheControllerWithTheManagersView)
{
    QueueTask* a = addLoaded();
    QueueTask* b = addLoaded();
    v.reset(new TestViewManager);
    QCoreApplication::processEvents();
    // Counts how often the manager could not tell which view an action came from; it must stay 0.
    int fallbacks = 0;
    QObject::connect(manager.get(), &QueueManager::couldNotDetectSenderItemView,
                     [&](QAbstractItemView*&) { ++fallbacks; });
    // The fixture's fallback view selects a; the manager's view selects b.
    view->selectionModel()->select(proxyIndex(a), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (int s = 0; s < 3; ++s) {
        // Cleared in each round, otherwise b from the previous set would let a trigger that does
        // nothing pass.
        host.task = nullptr;
        v->table->selectionModel()->select(proxyIndex(b),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        set(s).editTask->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(host.task, b) << "set " << s;
        EXPECT_EQ(fallbacks, 0) << "set " << s;
        // Closes the task again, since an open one disables Edit when edit mode is off, and
        // triggering a disabled action has no effect.
        setEdited(nullptr);
    }
    // Suspend and resume need no view.
    set(0).resumeAll->trigger();
    EXPECT_TRUE(manager->isRunning());
    set(2).suspendAll->trigger();
    EXPECT_FALSE(manager->isRunning());
}

}  // namespace
