/*
 * Reads a file's times and size from disk and compares them to tell whether it has changed.
 */
#include "tasks/ImageFileInfo.h"

#include <QFileInfo>

void ImageFileInfo::clear()
{
    created = QDateTime();
    modified = QDateTime();
    size = 0;
}

void ImageFileInfo::initFromFile(const QString& path)
{
    const QFileInfo info(path);
    // A missing file gives the cleared state, so two missing files compare as equal.
    if (path.isEmpty() || !info.exists()) {
        clear();
        return;
    }
    created = info.birthTime();
    // Some file systems record no birth time.
    if (!created.isValid())
        created = info.metadataChangeTime();
    modified = info.lastModified();
    size = info.size();
}

bool ImageFileInfo::operator==(const ImageFileInfo& other) const
{
    return created == other.created && modified == other.modified && size == other.size;
}
