#pragma once
// A small scaled copy of a task's source image that views paint without
// ever blocking, with the identity of the file it was made from.

#include <QObject>
#include <QReadWriteLock>
#include <QSize>

#include "core/image/Image.h"
#include "tasks/ImageFileInfo.h"

class Thumbnail : public QObject {
    Q_OBJECT
public:
    // What a painter gets from tryGetImage.
    struct Record {
        Image* image = nullptr;  // receives a copy when set
        bool busy = false;
        bool valid = false;
        int width = 0;
        int height = 0;
        bool pending = false;
    };

    explicit Thumbnail(QObject* parent = nullptr);
    ~Thumbnail() override;

    void setSource(const ImageFileInfo& identity, const Image* source, bool wanted);
    void setIdentity(const ImageFileInfo& identity);
    void refreshIfStale(const Image* source, bool wanted);
    void tryGetImage(Record& record);

    static void setMaxSize(int width, int height);
    static QSize maxSize();
    // The fit rule: the largest size of the source's shape inside the
    // maximum; each side at least 1.
    static QSize fitSize(int64_t sourceWidth, int64_t sourceHeight, QSize maximum);

signals:
    void becameDirty();

private:
    void update(const Image* source, bool wanted);
    bool current() const { return image.allocated && identity == madeFor; }

    Image image;
    ImageFileInfo identity;
    ImageFileInfo madeFor;
    QReadWriteLock lock;
    bool pending = false;
};
