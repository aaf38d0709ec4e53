/*
 * Makes one thumbnail, either from the task's source under a swap lock or from the JPEG file
 * through its own loader. run() picks the way, obtains the pixels, stores the result and ends with
 * cancel(false), which gives back the lock. cancel() may come from another thread at the same
 * time; the mutex guards its flags, and the token keeps the lock from being released twice.
 */
#include "tasks/ThumbThread.h"

#include <QFile>
#include <QFileInfo>

#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIO.h"
#include "tasks/ImageFileInfo.h"
#include "tasks/QueueTask.h"
#include "tasks/Thumbnail.h"

ThumbThread::ThumbThread(QueueTask* task, QObject* parent) : QThread(parent), queueTask(task), loader(new Dovrin::ImageIO)
{
}

ThumbThread::~ThumbThread()
{
    delete loader;
}

bool ThumbThread::cancelledHard()
{
    QMutexLocker locker(&mutex);
    return hard;
}

namespace {

bool IsJpegName(const QString& path)
{
    // Goes by the name alone, in either case: "A.JPG" counts, "a.png" does not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

}  // namespace

void ThumbThread::run()
{
    SwapManager* swap = gSwapManager;
    const QString path = queueTask->sourcePath();
    // The file is decoded only for a JPEG that is neither in memory nor from the clipboard, and
    // only when a swap manager exists.
    const bool useSource = (swap != nullptr && swap->isInMemory(queueTask, true)) || queueTask->fromClipboard() ||
                           !IsJpegName(path) || swap == nullptr;
    ImageFileInfo identity;
    // Without a swap manager nothing else moves the source; with one, the
    // pixels are ours to read only under a lock this thread really holds (a
    // removed task or a cancel that came first lock nothing), kept until
    // cancel(false) below.
    bool sourceHeld = swap == nullptr;
    if (useSource) {
        // May block until the source is read back. The thread's own priority is passed on, so a
        // normal-priority thread speeds up the worker.
        if (swap != nullptr)
            sourceHeld = swap->lock(queueTask, true, int(priority()), &token);
    } else {
        const QByteArray bytes = QFile::encodeName(path);
        const bool failed = loader->Load(bytes.constData(), true, false).code != 0;
        if (failed)
            loader->Clear();
        identity.initFromFile(path);
    }
    bool proceed = false;
    {
        QMutexLocker locker(&mutex);
        // Decided together with `storing` under one mutex: a cancel either comes before and
        // prevents storing, or comes after and is ignored. The swap error is asked for because
        // lock() returns true even after a failed read.
        proceed = !cancelRequested && (swap == nullptr || !swap->hasError());
        storing = true;
    }
    if (proceed) {
        if (!useSource)
            queueTask->thumbnail()->setSource(identity, loader, true);
        else if (sourceHeld && queueTask->source()->HoldsPixels())
            queueTask->thumbnail()->refreshIfStale(queueTask->source(), false);
    }
    {
        QMutexLocker locker(&mutex);
        storing = false;
    }
    cancel(false);
}

void ThumbThread::cancel(bool hardCancel)
{
    {
        QMutexLocker locker(&mutex);
        // The source is being read now, so its lock must stay; run() gives it back afterwards.
        if (storing)
            return;
        if (hardCancel)
            hard = true;
        cancelRequested = true;
    }
    // If run() has not locked yet, this marks the token and the later lock() is refused.
    if (gSwapManager != nullptr)
        gSwapManager->release(queueTask, true, &token);
    loader->Cancel();
}
