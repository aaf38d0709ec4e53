#pragma once
// Previews image files for the add-images dialog, one file at a time: a new
// request cancels the decode in progress first.

#include <QObject>
#include <QString>

class FileThumbThread;
class Image;

class FileThumbBuilder : public QObject {
    Q_OBJECT
public:
    FileThumbBuilder(QObject* parent, int maxWidth, int maxHeight);
    ~FileThumbBuilder() override;

    void start(const QString& path);
    void cancel(const QString& path, bool wait);
    QString currentFileName() const;
    // Read after thumbCalculated(path, true).
    const Image* resultImage() const { return result; }

    bool event(QEvent* e) override;

public slots:
    void threadFinished();

signals:
    void readyToCalculateThumb();
    void thumbCalculated(QString path, bool succeeded);

private:
    void stopThread();

    FileThumbThread* thread = nullptr;
    Image* result;
    int maxWidth;
    int maxHeight;
    bool busy = false;
};
