/*
 * Keeps one result buffer matched to the current source and channel, and fills it in a thread when
 * startCalculation is called. Changing either stops the thread, adjusts the buffer and marks the
 * result out of date. Channel 0 means off and needs no buffer.
 */
#include "tasks/FreqImage.h"

#include "tasks/DNThread.h"
#include "tasks/JobOptions.h"

FreqImage::FreqImage(QObject* parent) : QObject(parent)
{
    // Must come before the next line, which builds the settings from this value.
    profile.colourSpace = JobOptions().defaultPresetIndex;
    settings = FilterPreset::Default(profile.colourSpace);
}

FreqImage::~FreqImage()
{
    stopOwnThread();
}

bool FreqImage::sourceUsable() const
{
    return source != nullptr && source->HoldsPixels() && source->width > 0 && source->height > 0;
}

void FreqImage::stopOwnThread()
{
    if (stopping)
        return;
    // Blocks a nested stop and makes threadFinished discard the result if it runs meanwhile.
    stopping = true;
    TerminateThreadAndWait(&thread, this);
    stopping = false;
}

void FreqImage::allocateResult(int newChannel)
{
    // Pixel counts in 64 bits: a large source must not wrap to a small size.
    const int64_t needed = newChannel != 0 && sourceUsable() ? source->width * source->height : 0;
    if (needed == allocatedSize && newChannel == currentChannel)
        return;
    // Going from channel 1 to 2 on a 4000 x 3000 source leaves needed at 12000000, so the buffer
    // stays.
    if (needed != 0 && needed == allocatedSize) {
        currentChannel = newChannel;
        return;
    }
    if (allocatedSize != 0)
        image.Free();
    if (needed != 0) {
        if (!image.Allocate(source->width, source->height, BitDepth8, false, false, true)) {
            image.Free();
            // Falling back to channel 0 makes the callers compute outOfDate as false, so no
            // calculation starts without a buffer.
            currentChannel = 0;
            allocatedSize = 0;
            emit allocateFailed();
            return;
        }
    }
    currentChannel = newChannel;
    allocatedSize = needed;
}

void FreqImage::setChannel(int newChannel)
{
    if (newChannel == currentChannel)
        return;
    // The thread writes into image, so it must end before the buffer is freed or replaced.
    stopOwnThread();
    allocateResult(newChannel);
    outOfDate = currentChannel != 0 && sourceUsable();
    emit freqImageChanged();
}

void FreqImage::onImageChanged(Image* newSource)
{
    stopOwnThread();
    source = newSource;
    allocateResult(currentChannel);
    outOfDate = currentChannel != 0 && sourceUsable();
    emit freqImageChanged();
}

bool FreqImage::startCalculation()
{
    if (!outOfDate || thread != nullptr || !sourceUsable())
        return false;
    thread = new DNThread(DNThread::FreqImage, profile, settings);
    thread->setThreadPriority(TaskThreadPriority(true));
    connect(thread, &QThread::finished, this, &FreqImage::threadFinished, Qt::QueuedConnection);
    // Channels 1, 2 and 3 become 0, 1 and 2. Channel 0 cannot get here, as outOfDate is then
    // false.
    const int engineChannel = currentChannel == 1 ? 0 : (currentChannel == 2 ? 1 : 2);
    thread->startFreqImage(source, engineChannel, &image);
    emit inProgressChanged();
    return true;
}

void FreqImage::threadFinished()
{
    if (thread == nullptr)
        return;
    thread->wait();
    const bool counts = thread->succeeded() && !stopping;
    delete thread;
    thread = nullptr;
    // After a failure outOfDate stays true, so the calculation can be started again.
    if (counts) {
        outOfDate = false;
        emit freqImageChanged();
    }
    emit inProgressChanged();
}
