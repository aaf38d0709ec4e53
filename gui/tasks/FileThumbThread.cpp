/*
 * Loads one file in a worker thread and scales it into the image supplied by the caller. Another
 * thread may call cancel; run looks at the atomic flag between its steps.
 */
#include "tasks/FileThumbThread.h"

#include <QFile>

#include "core/imagefiles/ImageIO.h"
#include "tasks/TestLatch.h"
#include "tasks/Thumbnail.h"

FileThumbThread::FileThumbThread(const QString& path, Image* image, int w, int h, QObject* parent)
    : QThread(parent), file(path), target(image), loader(new Dovrin::ImageIO), maxWidth(w), maxHeight(h)
{
}

FileThumbThread::~FileThumbThread()
{
    delete loader;
}

void FileThumbThread::cancel()
{
    // exchange returns the old value, so the loader gets Cancel only once.
    if (cancelledFlag.exchange(true))
        return;
    loader->Cancel();
}

void FileThumbThread::run()
{
    const QByteArray bytes = QFile::encodeName(file);
    TestLatch::Point("FileThumbThread::run");
    if (cancelledFlag.load())
        return;
    if (loader->Load(bytes.constData(), true, true).code != 0 || !loader->HoldsPixels())
        return;
    if (cancelledFlag.load())
        return;
    const QSize size = Thumbnail::fitSize(loader->width, loader->height, QSize(maxWidth, maxHeight));
    if (!loader->StretchTo(*target, size.width(), size.height()))
        return;
    // A cancel that arrives during scaling still turns the outcome into a failure.
    succeededFlag.store(!cancelledFlag.load());
}
