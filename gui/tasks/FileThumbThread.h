#pragma once
// Decodes one image file at reduced size into a preview image of the
// add-images dialog.

#include <QString>
#include <QThread>
#include <atomic>

class Image;
namespace Dovrin {
class ImageIO;
}

class FileThumbThread : public QThread {
    Q_OBJECT
public:
    FileThumbThread(const QString& path, Image* target, int maxWidth, int maxHeight, QObject* parent);
    ~FileThumbThread() override;

    void cancel();
    bool cancelled() const { return cancelledFlag.load(); }
    bool succeeded() const { return succeededFlag.load(); }
    QString path() const { return file; }

protected:
    void run() override;

private:
    QString file;
    Image* target;
    Dovrin::ImageIO* loader;
    std::atomic<bool> cancelledFlag{false};
    std::atomic<bool> succeededFlag{false};
    int maxWidth;
    int maxHeight;
};
