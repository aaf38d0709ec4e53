#include "queue/FileIconProviderEx.h"

QIcon FileIconProviderEx::icon(const QFileInfo& info) const
{
    // The root file system shows as a drive; everything else as the
    // platform shows files and folders.
    if (info.isRoot())
        return QFileIconProvider::icon(QFileIconProvider::Drive);
    return QFileIconProvider::icon(info);
}
