/*
 * Reads image facts on a worker thread. Callers append requests to a queue, the loop in run takes
 * them off one by one, fills in a copy and sends it back by signal. One mutex guards the queue and
 * the stop flag; it is released while a file is read, so enqueue does not wait for the disk.
 */
#include "queue/ImageMetadataThread.h"

#include <QMutexLocker>

#include <cstdint>

#include "shell/PathFunctions.h"
#include "core/exif/ExifTexts.h"
#include "core/imagefiles/ImageIO.h"
#include "widgets/GuiHelpers.h"

ImageMetadataThread::ImageMetadataThread()
{
    // A queued signal copies its argument through the meta-type system, which needs the type
    // registered before the first answer crosses threads.
    static const int registered = qRegisterMetaType<ImageMetadataReadTask>("ImageMetadataReadTask");
    Q_UNUSED(registered);
}

ImageMetadataThread::~ImageMetadataThread()
{
    {
        QMutexLocker lock(&mutex);
        stopFlag = true;
        condition.wakeAll();
    }
    // The loop uses the members, so it must have ended before they are destroyed; a file being
    // read is finished first.
    wait();
    queue.clear();
}

void ImageMetadataThread::enqueue(ImageDirModelNode* node, ImageDirModelNode* rootNode, quint64 modelSerial,
                                  const QString& filePath)
{
    ImageMetadataReadTask task;
    task.filePath = filePath;
    task.node = node;
    task.rootNode = rootNode;
    task.modelSerial = modelSerial;
    QMutexLocker lock(&mutex);
    queue.enqueue(task);
    condition.wakeAll();
}

int ImageMetadataThread::queuedCount()
{
    QMutexLocker lock(&mutex);
    return int(queue.size());
}

void ImageMetadataThread::readMetadata(ImageMetadataReadTask& task)
{
    const std::string path = PathToStdString(task.filePath);
    task.fileType = Dovrin::GetImageFileType(path);
    Dovrin::ImageIO image;
    // Sizes are range-checked here because the casts below narrow them to 32 bits.
    if (image.LoadInfo(path.c_str(), true).code != 0 || image.width <= 0 || image.height <= 0 ||
        image.width > INT32_MAX || image.height > INT32_MAX) {
        task.isRead = false;
        return;
    }
    task.width = int32_t(image.width);
    task.height = int32_t(image.height);
    task.grayscale = image.singlePlane;
    task.bitDepth = image.bitDepth;
    task.iso = image.exif.present && image.exif.isoPresent ? image.exif.iso : -1;
    if (image.exif.present)
        task.description = ToQString(Dovrin::DescribeExif(image.exif, Dovrin::ExifDescribeFull));
    task.isRead = true;
}

void ImageMetadataThread::run()
{
    for (;;) {
        ImageMetadataReadTask task;
        {
            QMutexLocker lock(&mutex);
            if (stopFlag)
                return;
            if (queue.isEmpty()) {
                // Released before the signal, so that a directly connected slot can call enqueue
                // without deadlocking on the mutex.
                lock.unlock();
                emit queueIsEmpty();
                lock.relock();
                // An append or a stop between the check above and this wait
                // is seen here, under the same mutex.
                if (queue.isEmpty() && !stopFlag)
                    condition.wait(&mutex);
                continue;
            }
            task = queue.dequeue();
        }
        readMetadata(task);
        emit metadataRead(task);
    }
}
