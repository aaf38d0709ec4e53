#pragma once
// Queue tasks in every state the task views show, made without running a
// queue job: empty, loaded (Ready with an Auto Profile pending, or with a
// built profile), a filtered output saved or not, input not loadable, busy
// (not idle) and open in the editor.

#include <QFile>

#include "queue/QueueTestUtil.h"
#include "tasks/OutputImage.h"

// Reaches the task's protected idle flag without a job.
struct TaskIdleAccess : QueueTask {
    static void set(QueueTask* task, bool idle)
    {
        bool DVTask::*member = &TaskIdleAccess::idle;
        task->*member = idle;
    }
};

struct TaskStatesFixture : QueueFixture {
    int added = 0;

    void SetUp() override
    {
        QueueFixture::SetUp();
        useHost();
        manager->suspendAll(false);
    }

    // A loaded task; with Auto Profile pending by the default settings.
    QueueTask* addLoaded(const QString& name = QString())
    {
        const QString file = name.isEmpty() ? QStringLiteral("img%1.png").arg(++added) : name;
        manager->addTasks(QStringList{image(file)});
        return task(rows() - 1);
    }
    QueueTask* addEmpty() { return manager->model()->createEmptyTask(); }
    // A task whose input file vanished while its pixels were out: it keeps
    // the file's name and has no source.
    QueueTask* addUnloadable()
    {
        const QString file = QStringLiteral("gone%1.png").arg(++added);
        QueueTask* t = addLoaded(file);
        t->SwapInSource();
        if (!t->SwapOutSource())
            return t;
        QFile::remove(images.path() + QLatin1Char('/') + file);
        t->SwapInSource();
        QCoreApplication::processEvents();
        manager->model()->refreshTask(t);
        return t;
    }
    // Gives the task a built profile (no pending Auto Profile).
    bool giveProfile(QueueTask* t)
    {
        const QString path = images.path() + QStringLiteral("/p.dnp");
        if (!QFile::exists(path) && !WriteTestProfile(path))
            return false;
        t->pendingAutoProfile = false;
        t->pendingSmartProfile = false;
        return t->LoadProfile(path, false, true) == 0;
    }
    // Filters the output on this thread and, when asked, saves it.
    bool makeDone(QueueTask* t, bool save)
    {
        if (!giveProfile(t)) {
            ADD_FAILURE() << "profile";
            return false;
        }
        t->SwapInSource();
        if (!t->outputImage()->filterInto(*t->engine(), *t->source(), BitDepth8)) {
            ADD_FAILURE() << "filter";
            return false;
        }
        if (save) {
            const QString out = images.path() + QStringLiteral("/out%1.png").arg(++added);
            const Dovrin::ImageIOResult r = t->outputImage()->saveToFile(out, 6, false, true, false);
            if (r.code != 0) {
                ADD_FAILURE() << "save " << r.code;
                return false;
            }
        }
        manager->model()->refreshTask(t);
        return true;
    }
    void setEdited(QueueTask* t)
    {
        if (host.task != nullptr)
            manager->model()->setTaskEdited(host.task, false);
        host.task = t;
        if (t != nullptr)
            manager->model()->setTaskEdited(t, true);
    }
    QModelIndex proxyIndex(QueueTask* t, int column = 0) const
    {
        const QModelIndex i = manager->indexOfTask(t);
        return manager->proxy()->index(i.row(), column);
    }
};
