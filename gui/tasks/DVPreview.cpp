/*
 * Produces the preview for a rectangle of the task's source, either by copying it from a finished
 * output or by filtering a copy of the source area in a DNThread. Both ways end in
 * onFinishFilterPreview, reached through a posted event or the thread's queued finished signal,
 * which crops, reports and restarts if asked. startPreview first ends the old job and frees its
 * images, so image pointers fetched earlier become invalid.
 */
#include "tasks/DVPreview.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "core/imagefiles/ImageIO.h"
#include "tasks/DNThread.h"
#include "tasks/DVTask.h"
#include "tasks/JobOptions.h"
#include "widgets/GuiHelpers.h"

namespace {

class CopyPreviewEvent : public QEvent {
public:
    explicit CopyPreviewEvent(int seq) : QEvent(DVPreview::copyPreviewEventType()), sequence(seq) {}
    int sequence;
};

}  // namespace

QEvent::Type DVPreview::copyPreviewEventType()
{
    static int type = 0;
    RegisterEventTypeOnce(type);
    return QEvent::Type(type);
}

DVPreview::DVPreview(QObject* parent) : QObject(parent)
{
    copyPreviewEventType();
}

DVPreview::~DVPreview()
{
    TerminateThreadAndWait(&thread, this);
    // A finish handled during the call above has already deleted the thread and cleared the
    // pointer; otherwise that is done here.
    if (thread != nullptr) {
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    delete input;
    input = nullptr;
    deleteImages();
}

void DVPreview::deleteImages()
{
    delete freqImage;
    freqImage = nullptr;
    delete resultImage;
    resultImage = nullptr;
}

bool DVPreview::isRunning() const
{
    return thread != nullptr && thread->isRunning();
}

float DVPreview::progress() const
{
    return isRunning() ? thread->progress() : 0.0f;
}

void DVPreview::restart()
{
    if (thread == nullptr) {
        emit readyToStartPreview();
        return;
    }
    thread->requestStop();
    // This also works when the engine thread has just stopped, because the pointer stays set until
    // the finish handler runs and reads this flag.
    restartPending = true;
}

void DVPreview::stop(bool wait)
{
    if (thread == nullptr)
        return;
    if (wait)
        TerminateThreadAndWait(&thread, this);
    else
        thread->requestStop();
}

void DVPreview::startPreview(DVTask* task, const QRect& area, int newChannel)
{
    TerminateThreadAndWait(&thread, this);
    deleteImages();
    delete input;
    input = nullptr;
    // Copy events still queued from an earlier request carry the old number, which is how event()
    // tells them apart.
    ++sequenceNumber;
    channel = newChannel;

    Dovrin::ImageIO* source = task->source();
    OutputImage* output = task->outputImage();
    bool copying = false;
    // The output serves only when no frequency channel is wanted and its bit depth matches the
    // source. The read lock outlives this block only if copying is true, and is then released
    // after CopyRect.
    if (channel == 0 && output->hasResult() && output->tryLockForRead()) {
        copying = output->image()->HoldsPixels() && output->image()->bitDepth == source->bitDepth;
        if (!copying)
            output->unlockRead();
    }
    requested = working = computed = area;
    if (!area.isEmpty() && channel != 0) {
        const int x1 = area.left(), y1 = area.top(), x2 = area.right(), y2 = area.bottom();
        // Edges are rounded outwards to whole blocks, and the far ones stop at the image border.
        // With x1 = 100 and x2 = 200, left is 96 and right is 3 * 96 - 1 = 287, or 249 if the
        // source is 250 pixels wide.
        const int left = (x1 / 96) * 96;
        const int top = (y1 / 96) * 96;
        const int right = std::min<int>(int(source->width) - 1, ((x2 + 96) / 96) * 96 - 1);
        const int bottom = std::min<int>(int(source->height) - 1, ((y2 + 96) / 96) * 96 - 1);
        computed = QRect(QPoint(left, top), QPoint(right, bottom));
        freqImage = new Image;
        freqImage->Allocate(computed.width(), computed.height(), BitDepth8, false, false, true);
    }
    resultImage = new Image;
    fingerprint = source->contentFingerprint;

    if (area.isEmpty() || copying) {
        if (copying) {
            output->image()->CopyRect(requested.x(), requested.y(), requested.width(), requested.height(),
                                      *resultImage, source->bitDepth);
            output->unlockRead();
        } else if (channel != 0 && freqImage == nullptr) {
            freqImage = new Image;
        }
        // Posted rather than called, so that the finish signal arrives after startPreview has
        // returned, as it does with a thread.
        QCoreApplication::postEvent(this, new CopyPreviewEvent(sequenceNumber));
    } else {
        input = new Image;
        source->CopyRect(computed.x(), computed.y(), computed.width(), computed.height(), *input, source->bitDepth);
        thread = new DNThread(DNThread::Filter, *task->profile(), *task->filterSettings());
        thread->setThreadPriority(TaskThreadPriority(true));
        connect(thread, &QThread::finished, this, &DVPreview::onFinishFilterPreview, Qt::QueuedConnection);
        thread->startFilterPreview(input, resultImage, source->bitDepth, channel == 1 ? freqImage : nullptr,
                                   channel == 2 ? freqImage : nullptr, channel == 3 ? freqImage : nullptr);
    }
    emit isRunningChanged();
}

bool DVPreview::event(QEvent* e)
{
    if (e->type() == copyPreviewEventType()) {
        if (static_cast<CopyPreviewEvent*>(e)->sequence == sequenceNumber)
            onFinishFilterPreview();
        else
            emit finishedFilterPreview(false);
        return true;
    }
    return QObject::event(e);
}

void DVPreview::cropTo(Image*& image, const QRect& from, const QRect& to)
{
    if (image == nullptr || !image->HoldsPixels())
        return;
    // The offset is relative to the widened image: an area starting at x = 100 inside one starting
    // at 96 gives dx = 4.
    const int64_t dx = to.x() - from.x();
    const int64_t dy = to.y() - from.y();
    auto* cropped = new Image;
    if (!image->CopyRect(dx, dy, to.width(), to.height(), *cropped, image->bitDepth)) {
        delete cropped;
        return;
    }
    delete image;
    image = cropped;
}

void DVPreview::onFinishFilterPreview()
{
    bool success = true;
    if (thread != nullptr) {
        // The finished signal comes shortly before the thread really ends, so it is joined before
        // its input and the object itself are deleted.
        thread->wait();
        delete input;
        input = nullptr;
        success = thread->succeeded();
        delete thread;
        thread = nullptr;
        if (!success)
            deleteImages();
    }
    if (success && computed != working) {
        cropTo(resultImage, computed, requested);
        cropTo(freqImage, computed, requested);
        computed = requested;
    }
    // Receivers get the cropped images and can still read the source fingerprint, which is cleared
    // right after this signal.
    emit finishedFilterPreview(success);
    fingerprint = 0;
    if (restartPending) {
        restartPending = false;
        emit readyToStartPreview();
    }
    emit isRunningChanged();
}
