/*
 * Keeps one temporary folder per process for swap files, made on first request and reused until it
 * is removed. Naming a file goes through the folder getter, so it may create the folder; creating
 * the file itself is a separate step. The folder's path is shared state under one mutex, and an
 * empty path means there is no folder.
 */
#include "tasks/SwapFolder.h"

#include <QByteArray>
#include <QDir>
#include <mutex>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "tasks/JobOptions.h"

namespace {

std::mutex gFolderMutex;
QByteArray gFolder;
bool gExitHookSet = false;

// The caller must hold gFolderMutex, which is not recursive. Clearing the path lets a later
// request make a new folder.
void RemoveFolderLocked()
{
    if (gFolder.isEmpty())
        return;
    if (DIR* dir = ::opendir(gFolder.constData())) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
    ::rmdir(gFolder.constData());
    gFolder.clear();
}

void RemoveAtExit()
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    RemoveFolderLocked();
}

}  // namespace

QString PrivateSwapFolder()
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (gFolder.isEmpty()) {
        QString base = JobOptions().tempFolder;
        // "/tmp//" becomes "/tmp", while a lone "/" stays.
        while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
            base.chop(1);
        if (base.isEmpty())
            base = QDir::tempPath();
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/Dovrin-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr)
            return QString();
        gFolder = pattern;
        // The folder can be made again after removal, but the exit handler must be registered only
        // once.
        if (!gExitHookSet) {
            gExitHookSet = true;
            std::atexit(RemoveAtExit);
        }
    }
    return QFile::decodeName(gFolder);
}

QString SwapFileName(const char* prefix, int serial)
{
    const QString folder = PrivateSwapFolder();
    if (folder.isEmpty())
        return QString();
    // With prefix "a", start count 23 and serial 4, the name is "a3-4.img".
    return QStringLiteral("%1/%2%3-%4.img")
        .arg(folder, QLatin1String(prefix))
        .arg(JobStartCount() % 10)
        .arg(serial);
}

bool CreatePrivateFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // O_EXCL fails if the name exists, hence the unlink before it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void RemovePrivateSwapFolder()
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    RemoveFolderLocked();
}
