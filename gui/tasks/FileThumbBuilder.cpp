/*
 * Runs at most one decoding thread and reports in the builder's own thread through a queued finish
 * slot. All decodes write into the same result image, so start stops the old thread before it
 * creates the next. While busy is set, start returns at once and no ready signal goes out.
 */
#include "tasks/FileThumbBuilder.h"

#include <QCoreApplication>
#include <QEvent>

#include "core/image/Image.h"
#include "tasks/DNThread.h"
#include "tasks/FileThumbThread.h"
#include "tasks/ThumbBuilder.h"

FileThumbBuilder::FileThumbBuilder(QObject* parent, int w, int h)
    : QObject(parent), result(new Image), maxWidth(w), maxHeight(h)
{
    ThumbBuilderEventType();
}

FileThumbBuilder::~FileThumbBuilder()
{
    busy = true;
    if (thread != nullptr)
        stopThread();
    delete result;
}

void FileThumbBuilder::stopThread()
{
    thread->cancel();
    TerminateThreadAndWait(&thread, this);
    // The call above gets the pointer's address and may have cleared it; only a thread still there
    // is joined and deleted here.
    if (thread != nullptr) {
        thread->wait();
        delete thread;
        thread = nullptr;
    }
}

void FileThumbBuilder::start(const QString& path)
{
    if (busy)
        return;
    busy = true;
    if (thread != nullptr)
        stopThread();
    thread = new FileThumbThread(path, result, maxWidth, maxHeight, this);
    connect(thread, &QThread::finished, this, &FileThumbBuilder::threadFinished, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    busy = false;
}

void FileThumbBuilder::cancel(const QString& path, bool wait)
{
    // A request for another path is ignored, so a late cancel cannot stop the decode of a newer
    // file.
    if (thread == nullptr || thread->path() != path)
        return;
    thread->cancel();
    if (wait) {
        // Restores the earlier value, since the caller may itself be inside a busy section.
        const bool wasBusy = busy;
        busy = true;
        stopThread();
        busy = wasBusy;
    }
}

QString FileThumbBuilder::currentFileName() const
{
    return thread != nullptr ? thread->path() : QString();
}

void FileThumbBuilder::threadFinished()
{
    if (thread == nullptr)
        return;
    // Copied before the delete because the signal needs them. The pointer is cleared before the
    // emit, so a slot may call start directly.
    const QString path = thread->path();
    const bool ok = thread->succeeded();
    thread->wait();
    delete thread;
    thread = nullptr;
    emit thumbCalculated(path, ok);
    if (!busy)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(ThumbBuilderEventType())));
}

bool FileThumbBuilder::event(QEvent* e)
{
    if (e->type() == QEvent::Type(ThumbBuilderEventType())) {
        // Tested again because busy may have changed since the event was posted.
        if (!busy)
            emit readyToCalculateThumb();
        return true;
    }
    return QObject::event(e);
}
