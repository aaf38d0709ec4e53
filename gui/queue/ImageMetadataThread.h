#pragma once

#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include "queue/ImageMetadataReadTask.h"

// Reads the size, format and EXIF facts of the image files the browser
// lists, one file at a time in request order, without decoding pixels. One
// thread serves every browser model of the process; answers go back through
// queued signals, and each model keeps only the answers to its own requests.
class ImageMetadataThread : public QThread
{
    Q_OBJECT

public:
    ImageMetadataThread();
    // Stops the thread, waits for it and drops the requests still queued.
    ~ImageMetadataThread() override;

    void enqueue(ImageDirModelNode* node, ImageDirModelNode* rootNode, quint64 modelSerial,
                 const QString& filePath);
    // Requests not yet taken (tests, diagnostics).
    int queuedCount();

    // Reads one file as the thread does; also usable on its own.
    static void readMetadata(ImageMetadataReadTask& task);

signals:
    void metadataRead(ImageMetadataReadTask task);
    void queueIsEmpty();

protected:
    void run() override;

private:
    QQueue<ImageMetadataReadTask> queue;
    bool stopFlag = false;
    QMutex mutex;
    QWaitCondition condition;
};
