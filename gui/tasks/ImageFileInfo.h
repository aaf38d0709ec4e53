#pragma once
// The identity of an image file: its creation and modification times and
// its size. A thumbnail or a saved output is current while the file keeps it.

#include <QDateTime>
#include <QString>

class ImageFileInfo {
public:
    ImageFileInfo() = default;
    void clear();
    void initFromFile(const QString& path);
    bool operator==(const ImageFileInfo& other) const;
    bool operator!=(const ImageFileInfo& other) const { return !(*this == other); }

    QDateTime created;
    QDateTime modified;
    qint64 size = 0;
};
