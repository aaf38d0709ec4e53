/*
 * Runs a real queue manager while the dialogs and the main window around it are replaced by
 * objects that give preset answers and count the calls. QueueFixture sets the options and installs
 * the responder before it creates the manager, then publishes the manager through gQueueManager. A
 * test that needs an editor calls useHost as well. Tests name tasks and selections by model row,
 * and the fixture maps these to the proxy rows the view shows. Queue work goes on after a call
 * returns, so a test calls waitIdle before it looks at results.
 */
#pragma once
// Helpers of the batch-queue tests: a controller with a table view over its
// proxy as the commands' view, a stand-in main window, a responder that also
// answers the queue's file and save dialogs, and generated images and
// profiles.

#include <QTableView>
#include <QSortFilterProxyModel>
#include <gtest/gtest.h>
#include <memory>

#include "shell/DovrinOptions.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "queue/QueueEditorHost.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "support/RecordingModalResponder.h"
#include "tasks/QueueTask.h"
#include "tasks/SwapManager.h"
#include "tasks/TaskTestUtil.h"
#include "tasks/TestLatch.h"

// A test sets the answers before it triggers the command and reads the counters afterwards. By
// default the file name question is declined.
class QueueResponder : public RecordingModalResponder {
public:
    bool fileNameAnswer = false;
    // Left empty, it accepts the name the caller proposed.
    QString fileNameGiven;
    int fileNameQuestions = 0;
    QList<QueueTaskInitError> errorsShown;
    int errorDialogs = 0;

    bool askOutputImageFileName(QWidget*, DVTask*, const QString&, QString& fileName, int&, bool&) override
    {
        ++fileNameQuestions;
        if (!fileNameAnswer)
            return false;
        // fileName carries the proposal in and the answer out, so it is overwritten only when the
        // test gave a name.
        if (!fileNameGiven.isEmpty())
            fileName = fileNameGiven;
        return true;
    }
    void showAddTasksErrors(QWidget*, const QList<QueueTaskInitError>& errors) override
    {
        ++errorDialogs;
        // The lists are joined: two dialogs with three errors each leave errorDialogs at 2 and six
        // entries here.
        errorsShown << errors;
    }
};

// The main window as far as the queue needs it.
class FakeEditorHost : public QueueEditorHost {
public:
    // Borrowed; the host never deletes it.
    QueueTask* task = nullptr;
    int mode = 1;
    bool taskTab = false;
    int setTaskCalls = 0;
    int srcChangedCalls = 0;
    bool saveAnswer = true;
    int saveQuestions = 0;

    QueueTask* currentTask() override { return task; }
    bool setTask(QueueTask* t) override
    {
        task = t;
        // Counts every call, including one that sets the same task again or sets null.
        ++setTaskCalls;
        return true;
    }
    int taskMode() override { return mode; }
    void setTaskMode(int m) override { mode = m; }
    bool isTaskTabCurrent() override { return taskTab; }
    void showTaskTab() override { taskTab = true; }
    void showAllTasksTab() override { taskTab = false; }
    bool taskPanelVisible() override { return true; }
    void emitBeforeSrcImageChanged() override {}
    void emitSrcImageChanged() override { ++srcChangedCalls; }
    void updateControlsState() override {}
    bool isActiveWindow() override { return true; }
    void restoreAndRaise() override {}
    QWidget* window() override { return nullptr; }
    // Only records the question and gives the preset answer; no image is written here.
    bool askToSaveOutputImage(QueueTask*) override
    {
        ++saveQuestions;
        return saveAnswer;
    }
};

// Resets the options the queue reads to a known state: the loaded
// defaults, Auto Profile for new tasks, no save-options dialog.
inline void ResetQueueOptions()
{
    // Comes first so that the assignments below have the last word.
    ResetTestOptions();
    DovrinOptions& d = TestOptions();
    d.defaultProfileMethod = 1;
    d.defaultPresetMethod = 0;
    d.defaultAutoSave = false;
    d.defaultAutoRemove = false;
    d.defaultOutputFolderType = 0;
    d.outputFormat = 2;
    d.suffix = QStringLiteral("_filtered");
    d.matchFromImageFolder = false;
    d.matchingFolder.clear();
    d.showSaveOptionsDialog = false;
    d.autoRestoreQueueWindow = false;
}

// Builds a valid device noise profile from a flat noisy picture and saves it.
inline bool WriteTestProfile(const QString& path)
{
    Image area;
    FillNoisy(area, 128, 128, 8.0, 99);
    NoiseProfile profile;
    profile.colourSpace = 1;
    FilterEngine engine;
    // The engine is given a pointer to the profile. The profile is declared first and therefore
    // outlives it.
    engine.SetProfile(&profile);
    // Here 0 means failure, while for Save below 0 means success.
    if (engine.BuildProfile(area, 1) == 0)
        return false;
    const QByteArray name = QFile::encodeName(path);
    return profile.Save(name.constData(), true) == 0;
}

struct QueueFixture : ::testing::Test {
    QTemporaryDir images;
    std::unique_ptr<QueueResponder> responder{new QueueResponder};
    std::unique_ptr<ScopedModalResponder> scoped;
    std::unique_ptr<QueueManager> manager;
    std::unique_ptr<QTableView> view;
    FakeEditorHost host;

    void SetUp() override
    {
        SharedTestFolder();
        ResetQueueOptions();
        // Installed before the manager exists, so a question asked as early as its construction
        // would reach the responder.
        scoped.reset(new ScopedModalResponder(responder.get()));
        manager.reset(new QueueManager);
        gQueueManager = manager.get();
        view.reset(new QTableView);
        view->setModel(manager->proxy());
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The signal passes the view pointer by reference, and this handler fills it in when the
        // manager cannot tell which view sent a command.
        QObject::connect(manager.get(), &QueueManager::couldNotDetectSenderItemView, manager.get(),
                         [this](QAbstractItemView*& v) { v = view.get(); });
    }

    void TearDown() override
    {
        // The manager goes first, while the view, the responder and the global pointers it may use
        // are still there.
        manager.reset();
        gQueueManager = nullptr;
        gQueueEditorHost = nullptr;
        view.reset();
        scoped.reset();
    }

    // Needs the manager, so call it after SetUp. The handler reads host.task at each signal, so a
    // later change of task is seen.
    void useHost()
    {
        gQueueEditorHost = &host;
        QObject::connect(manager->model(), &QueueModel::getEditorTask, manager->model(),
                         [this](QueueTask*& t) { t = host.task; });
    }

    QString image(const QString& name, int w = 96, int h = 80, unsigned seed = 7)
    {
        const QString path = images.path() + QLatin1Char('/') + name;
        // EXPECT rather than ASSERT, because this function returns a value and ASSERT needs a void
        // one.
        EXPECT_TRUE(WriteNoisyPng(path, w, h, 8.0, seed));
        return path;
    }

    QueueTask* task(int modelRow) const { return manager->model()->taskAt(modelRow); }
    int rows() const { return manager->model()->rowCount(); }

    // Replaces the selection. A model row can stand elsewhere in the sorted view, and a row the
    // proxy filters out maps to an invalid index and selects nothing.
    void selectModelRows(const QList<int>& modelRows)
    {
        view->selectionModel()->clearSelection();
        for (int r : modelRows) {
            const QModelIndex index = manager->proxy()->mapFromSource(manager->model()->index(r, 0));
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    bool waitIdle(int timeoutMs = 60000)
    {
        // Both conditions are needed: between two tasks there is no current one although a
        // schedule may still be pending.
        return WaitUntil(
            [this] { return manager->currentTask() == nullptr && manager->pendingSchedules() == 0; }, timeoutMs);
    }
};
