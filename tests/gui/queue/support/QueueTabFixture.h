#pragma once
// The queue tab over a suspended queue whose tasks are made in every state
// by the task-state fixture; thumbnails are not computed behind the test's
// back. The tab's deferred set-up has run when make() returns.

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <memory>

#include "queue/FiltrationQueueForm.h"
#include "queue/FiltrationQueueFormGUIManager.h"
#include "queue/support/TaskStates.h"
#include "tasks/ThumbBuilder.h"
#include "tasks/Thumbnail.h"

struct QueueTabFixture : TaskStatesFixture {
    std::unique_ptr<FiltrationQueueForm> form;
    QSize savedMax;

    void SetUp() override
    {
        TaskStatesFixture::SetUp();
        savedMax = Thumbnail::maxSize();
        manager->thumbBuilder()->blockSignals(true);
    }
    void TearDown() override
    {
        form.reset();
        Thumbnail::setMaxSize(savedMax.width(), savedMax.height());
        TaskStatesFixture::TearDown();
    }
    FiltrationQueueForm* make(int width = 994, int height = 559)
    {
        form.reset(new FiltrationQueueForm);
        form->resize(width, height);
        form->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return form.get();
    }
    // Selects exactly these tasks in the table.
    void select(const QList<QueueTask*>& tasks)
    {
        QItemSelectionModel* s = form->taskList->selectionModel();
        s->clearSelection();
        for (QueueTask* t : tasks)
            s->select(proxyIndex(t), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};
