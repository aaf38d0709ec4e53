/*
 * Keeps a reduced copy of an image together with the identity of the file it was made for.
 * `identity` names the present source and `madeFor` the one the copy shows; when they differ, the
 * copy is stale. The methods that change these take the write lock and rebuild through update(),
 * while tryGetImage() reads without waiting.
 */
#include "tasks/Thumbnail.h"

#include <QWriteLocker>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "tasks/TestLatch.h"

namespace {
std::atomic<int> gMaxWidth{190};
std::atomic<int> gMaxHeight{140};
}  // namespace

Thumbnail::Thumbnail(QObject* parent) : QObject(parent) {}

Thumbnail::~Thumbnail() = default;

void Thumbnail::setMaxSize(int width, int height)
{
    // At least 1, so that fitSize() has no empty box to fit into.
    gMaxWidth.store(std::max(1, width));
    gMaxHeight.store(std::max(1, height));
}

QSize Thumbnail::maxSize()
{
    return QSize(gMaxWidth.load(), gMaxHeight.load());
}

QSize Thumbnail::fitSize(int64_t sourceWidth, int64_t sourceHeight, QSize maximum)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return QSize();
    const float r = float(sourceHeight) / float(sourceWidth);
    const float w = float(maximum.width());
    const float h = float(maximum.height());
    int64_t tw, th;
    // Tests whether the full width fits in height. In 190 x 140, a 3000 x 1000 source needs 63.3
    // rows and gives 190 x 63; a 4000 x 3000 one needs 142.5, too many, and gives 186 x 140.
    if (h > w * r) {
        tw = maximum.width();
        th = int64_t(std::trunc(w * r));
    } else {
        tw = int64_t(std::trunc(h / r));
        th = maximum.height();
    }
    // A very long or very tall source would otherwise give a side of 0.
    return QSize(int(std::max<int64_t>(1, tw)), int(std::max<int64_t>(1, th)));
}

// The caller must hold the write lock. Without pixels the old copy is dropped, and a wanted
// thumbnail is marked pending.
void Thumbnail::update(const Image* source, bool wanted)
{
    const bool hasPixels = source != nullptr && source->HoldsPixels();
    pending = wanted && !hasPixels;
    if (hasPixels) {
        if (current())
            return;
        TestLatch::Point("Thumbnail::update");
        const QSize size = fitSize(source->width, source->height, maxSize());
        // `madeFor` changes only on success, so after a failure a stale copy still counts as stale
        // and refreshIfStale() tries again.
        if (size.isValid() && source->StretchTo(image, size.width(), size.height()))
            madeFor = identity;
    } else if (image.allocated) {
        image.Free();
        madeFor.clear();
    }
}

void Thumbnail::setSource(const ImageFileInfo& newIdentity, const Image* source, bool wanted)
{
    // Held over both steps, so no reader sees the new identity with the old copy.
    QWriteLocker locker(&lock);
    identity = newIdentity;
    update(source, wanted);
}

void Thumbnail::setIdentity(const ImageFileInfo& newIdentity)
{
    bool dropped = false;
    {
        QWriteLocker locker(&lock);
        // Must be asked before `identity` is overwritten, as the signal is meant only for a copy
        // that was valid until now.
        const bool wasCurrent = current();
        identity = newIdentity;
        if (identity != madeFor) {
            if (image.allocated)
                image.Free();
            madeFor.clear();
            dropped = wasCurrent;
        }
    }
    // Emitted after unlocking, so a receiver can use this thumbnail at once.
    if (dropped)
        emit becameDirty();
}

void Thumbnail::refreshIfStale(const Image* source, bool wanted)
{
    QWriteLocker locker(&lock);
    if (identity != madeFor || !image.allocated)
        update(source, wanted);
}

void Thumbnail::tryGetImage(Record& record)
{
    if (!lock.tryLockForRead()) {
        // The other fields of the record stay as they were, so the caller must look at `busy`
        // first.
        record.busy = true;
        return;
    }
    // Copied under the read lock, since a writer could free the pixels; a null `record.image` asks
    // for size and state only.
    if (record.image != nullptr && image.allocated)
        record.image->CopyFrom(image);
    record.valid = image.allocated;
    record.width = int(image.width);
    record.height = int(image.height);
    record.pending = pending;
    record.busy = false;
    lock.unlock();
}
