// The queue's side of the request channel: one poll every 400 ms, and a
// request taken from the channel becoming a new task. Part of QueueManager.

#include <QApplication>
#include <QFileInfo>

#include "queue/ChannelRequest.h"
#include "queue/QueueEditorHost.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "queue/RequestChannel.h"
#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "tasks/JobOptions.h"
#include "tasks/QueueTaskInitError.h"
#include "widgets/ModalResponder.h"

void QueueManager::onInterpocessTimerTimeout()
{
    if (channel == nullptr || !channel->isActive())
        return;
    // The poll must not re-enter an addition (which processes events while
    // it reads files), a bulk operation or a modal box: the request stays
    // in the block until the next poll after them.
    if (additionsOpen > 0 || queueModel->inBulkOperation() || QApplication::activeModalWidget() != nullptr)
        return;
    RequestChannel::Request bytes{};
    if (!channel->poll(bytes))
        return;
    takeChannelRequest(ChannelRequest::FromBytes(bytes.data(), bytes.size()));
}

void QueueManager::takeChannelRequest(const ChannelRequest& request)
{
    // Anyone of this user can write a request: it is checked before any
    // file is read or written, and a refusal adds nothing.
    const QString refusal = request.refusal(JobOptions().allowOverwritingFiles);
    if (!refusal.isEmpty()) {
        QueueTaskInitError error;
        error.warning = false;
        error.file = request.inputPath;
        error.message = refusal;
        ModalResponder::current().showAddTasksErrors(
            gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr, QList<QueueTaskInitError>{error});
        return;
    }
    if (gQueueEditorHost != nullptr && gQueueEditorHost->taskMode() == 0)
        gQueueEditorHost->setTaskMode(1);
    if (gOpenSaveDirs != nullptr)
        gOpenSaveDirs->setImageOpenDir(QFileInfo(request.inputPath).absolutePath());
    addFiles(QStringList{request.inputPath}, request.initTaskParams(), false);
}
