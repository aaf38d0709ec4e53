/*
 * Checks which of the 15 queue actions are enabled for a given selection and queue state. A table
 * first feeds made-up task facts straight to the rule function; then real tasks are put through
 * the same states, and the button, context-menu and main-menu sets must each show the expected
 * result. Expected and actual states are both turned into strings of ones and zeros in action
 * order, so a mismatch is readable at once. The views work on the fixture's queue manager, so they
 * are destroyed before it, and changes made through the manager are checked after pending events
 * have run.
 */
#include <QCoreApplication>
#include <QItemSelectionModel>

#include "widgets/ActionEx.h"
#include "queue/support/TaskStates.h"
#include "queue/support/TestViewManager.h"

namespace {

using A = QueueActions;

// Expected states in menu order, written as a string of 15 '1'/'0'.
QVector<bool> Bits(const char* s)
{
    QVector<bool> v;
    // Any other character is skipped, so the spaces that group the digits in the expected strings
    // carry no meaning.
    for (const char* p = s; *p; ++p)
        if (*p == '0' || *p == '1')
            v << (*p == '1');
    return v;
}

QString Show(const QVector<bool>& v)
{
    QString s;
    for (bool b : v)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

TEST(QueueActionRules, EnableTableOverTaskFacts)
{
    // The facts build on one another: each copy differs from its predecessor in one field, so a
    // changed digit in the table can be traced to that field.
    TaskActionFacts loaded;
    loaded.hasSource = true;
    TaskActionFacts built = loaded;
    built.profileBuilt = true;
    TaskActionFacts pending = built;
    pending.autoProfilePending = true;
    TaskActionFacts busy = built;
    busy.idle = false;
    TaskActionFacts processing = busy;
    processing.processing = true;
    TaskActionFacts empty;
    TaskActionFacts unloadable;
    unloadable.couldNotLoad = true;
    TaskActionFacts edited = built;
    edited.openInEditor = true;

    // One row of input for the rule function, with the name printed on failure.
    struct Case {
        const char* name;
        int n;
        TaskActionFacts facts;
        bool editMode;
        int queueCount;
        bool processingEnabled;
        //            add  ed rm prof  aft pr sv cl su re
        const char* expected;
    };
    // Reading a row: "111 1 1 1111 0 1 1 1 1 0" has the aft action and resume off and the rest on.
    // The zero-selection rows pass the facts of a built task, and the rows with three pass empty
    // or processing ones, to show that these facts count only for a single selection. An empty
    // task can be removed when the queue holds two tasks but not when it is alone; an unloadable
    // one can be removed even then. The last two digits follow the processing flag whatever is
    // selected.
    const Case cases[] = {
        {"nothing selected, running", 0, built, true, 3, true, "111 0 0 0000 0 0 0 1 1 0"},
        {"nothing selected, suspended", 0, built, true, 3, false, "111 0 0 0000 0 0 0 1 0 1"},
        {"loaded, no profile", 1, loaded, true, 2, true, "111 1 1 1111 0 1 1 1 1 0"},
        {"profile built", 1, built, true, 1, true, "111 1 1 1111 1 1 1 1 1 0"},
        {"Auto Profile pending", 1, pending, true, 1, true, "111 1 1 1111 0 1 1 1 1 0"},
        {"busy, not processing", 1, busy, true, 1, true, "111 1 1 0000 0 1 1 1 1 0"},
        {"processing", 1, processing, true, 1, false, "111 1 1 0000 0 0 1 1 0 1"},
        {"only empty task", 1, empty, true, 1, true, "111 1 0 0000 0 0 0 1 1 0"},
        {"empty among others", 1, empty, true, 2, true, "111 1 1 0000 0 0 0 1 1 0"},
        {"only unloadable task", 1, unloadable, true, 1, true, "111 1 1 0000 0 0 0 1 1 0"},
        {"edited, edit mode on", 1, edited, true, 1, true, "111 1 1 1111 1 1 1 1 1 0"},
        {"edited, edit mode off", 1, edited, false, 1, true, "111 0 1 1111 1 1 1 1 1 0"},
        {"three of anything", 3, empty, false, 3, true, "111 0 1 1111 1 1 1 1 1 0"},
        {"three, suspended", 3, processing, true, 5, false, "111 0 1 1111 1 1 1 1 0 1"},
    };
    for (const Case& c : cases) {
        const QVector<bool> got = A::enabledStates(c.n, c.facts, c.editMode, c.queueCount, c.processingEnabled);
        EXPECT_EQ(Show(got), Show(Bits(c.expected))) << c.name;
    }
}

struct ActionRules : TaskStatesFixture {
    std::unique_ptr<TestViewManager> views[2];

    // Pending events are run at the end because part of a view's set-up is deferred to the event
    // loop.
    void makeViews(bool editMode)
    {
        for (auto& v : views) {
            v.reset(new TestViewManager);
            v->setEditMode(editMode);
        }
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The views refer to objects of the base fixture, so they must be gone before its
        // TearDown() runs.
        for (auto& v : views)
            v.reset();
        TaskStatesFixture::TearDown();
    }
    // Replaces the selection with whole rows for the given tasks; an empty list leaves nothing
    // selected. Tasks are mapped through the proxy because the table shows the sorted model.
    void select(TestViewManager* v, const QList<QueueTask*>& tasks)
    {
        v->table->selectionModel()->clear();
        for (QueueTask* t : tasks)
            v->table->selectionModel()->select(proxyIndex(t),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Set 0 is the buttons, 1 the context menu and any other value the main menu. Walking the ids
    // from 0 gives the same order as the expected strings.
    QString states(TestViewManager* v, int set)
    {
        QueueActions& a = set == 0 ? v->buttonActions() : set == 1 ? v->contextMenuActions() : v->mainMenuActions();
        QVector<bool> on;
        for (int id = 0; id < A::Count; ++id)
            on << a.action(id)->isEnabled();
        return Show(on);
    }
    void expectAllSets(TestViewManager* v, const char* expected, const char* what)
    {
        for (int set = 0; set < 3; ++set)
            EXPECT_EQ(states(v, set), Show(Bits(expected))) << what << " set " << set;
    }
};

TEST_F(ActionRules, RealTasksInAllThreeSets)
{
    QueueTask* empty = addEmpty();
    makeViews(false);
    TestViewManager* v = views[0].get();

    // The last two digits are 0 and 1 throughout this test, since the queue is never resumed.
    expectAllSets(v, "111 0 0 0000 0 0 0 1 0 1", "nothing selected, suspended");
    select(v, {empty});
    expectAllSets(v, "111 1 0 0000 0 0 0 1 0 1", "the only, empty task");

    QueueTask* unloadable = addUnloadable();
    ASSERT_TRUE(unloadable->couldNotLoad());
    // Adding files reuses the queue's empty start-up task.
    ASSERT_EQ(rows(), 1);
    select(v, {unloadable});
    expectAllSets(v, "111 1 1 0000 0 0 0 1 0 1", "the only, unloadable task");

    QueueTask* pending = addLoaded();
    // Makes sure that the pending state really exists before the digits that depend on it are
    // compared; it is what keeps the aft action off.
    ASSERT_TRUE(pending->pendingAutoProfile);
    select(v, {pending});
    expectAllSets(v, "111 1 1 1111 0 1 1 1 0 1", "Auto Profile pending");

    QueueTask* built = addLoaded();
    ASSERT_TRUE(giveProfile(built));
    select(v, {built});
    expectAllSets(v, "111 1 1 1111 1 1 1 1 0 1", "profile built");
    TaskIdleAccess::set(built, false);
    // The idle flag was changed directly on the task, so the view is told to work out its states
    // again.
    v->updateControlsState();
    expectAllSets(v, "111 1 1 0000 0 1 1 1 0 1", "busy");
    // Restored so that the following steps differ from the profile-built state only by the open
    // editor.
    TaskIdleAccess::set(built, true);

    // Open in the editor: edit mode off disables Edit, on enables it.
    setEdited(built);
    v->updateControlsState();
    expectAllSets(v, "111 0 1 1111 1 1 1 1 0 1", "edited, edit mode off");
    // No explicit update follows, so setEditMode() has to refresh the actions itself.
    v->setEditMode(true);
    expectAllSets(v, "111 1 1 1111 1 1 1 1 0 1", "edited, edit mode on");

    // Edit goes off although edit mode is on and one of the three is open in the editor: it needs
    // exactly one task. The unloadable and pending tasks do not hold the other actions back.
    select(v, {unloadable, pending, built});
    expectAllSets(v, "111 0 1 1111 1 1 1 1 0 1", "three selected");
}

TEST_F(ActionRules, SuspendAndResumeFollowTheProcessingFlag)
{
    addEmpty();
    makeViews(true);
    TestViewManager* v = views[0].get();
    QueueActions& b = v->buttonActions();
    EXPECT_FALSE(b.suspendAll->isEnabled());
    EXPECT_TRUE(b.resumeAll->isEnabled());
    manager->resumeAll();
    // The actions are compared only after events have run, so a refresh that arrives through the
    // event loop is allowed for.
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.suspendAll->isEnabled());
    EXPECT_FALSE(b.resumeAll->isEnabled());
    EXPECT_TRUE(v->contextMenuActions().suspendAll->isEnabled());
    manager->suspendAll(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->mainMenuActions().suspendAll->isEnabled());
    EXPECT_TRUE(v->mainMenuActions().resumeAll->isEnabled());
    // Clearing auto actions depends on neither the processing flag nor a selection.
    EXPECT_TRUE(b.clearAutoActions->isEnabled());
}

}  // namespace
