/*
 * Converts text and paths between Qt strings and UTF-8 bytes, builds output file names and asks
 * the system about folders. The conversions and name builders work on the text alone, while the
 * folder tests go through stat, which follows symbolic links, so a link counts as the folder it
 * leads to. Nothing is kept between calls, and a folder that cannot be examined gives false rather
 * than an error.
 */
#include "shell/PathFunctions.h"

#include "core/settings/PreferenceRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <utility>

std::string ToStdString(const QString& text)
{
    return text.toUtf8().toStdString();
}

std::string PathToStdString(const QString& path)
{
    return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

QString PathFromStdString(const std::string& path)
{
    return QDir::fromNativeSeparators(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

QString EnsureSuffix(const QString& name, const QString& suffix)
{
    // The suffix is what follows the last dot: with "dnp", "photo.DNP" stays as it is and
    // "photo.v2" becomes "photo.v2.dnp".
    if (QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return name;
    return name + "." + suffix;
}

QString EnsurePathSuffix(const QString& path, const QString& suffix)
{
    return EnsureSuffix(QFileInfo(path).fileName(), suffix);
}

QString OutputFilePath(const QString& folder, const QString& baseName, const QString& suffix,
                       const QString& extension)
{
    const QString usableSuffix = Dovrin::SuffixHasForbiddenCharacters(suffix.toStdString())
        ? QString::fromLatin1(Dovrin::DefaultSuffix)
        : suffix;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name; "a/b/img" gives index
    // 3 and leaves "img".
    const QString base = baseName.mid(baseName.lastIndexOf(QLatin1Char('/')) + 1);
    return folder + QLatin1Char('/') + base + usableSuffix + QLatin1Char('.') + extension;
}

bool FolderHasProfiles(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // Folders are known by (device, inode): a link back into the tree names a
    // folder already walked and is not queued again.
    std::set<std::pair<dev_t, ino_t>> visited;
    auto firstVisit = [&visited](const QString& path) {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return false;
        // insert reports true only for a pair not yet in the set, so testing and marking are one
        // step.
        return visited.insert({info.st_dev, info.st_ino}).second;
    };
    std::deque<QString> queue;
    if (firstVisit(folder))
        queue.push_back(folder);
    while (!queue.empty()) {
        const QDir dir(queue.front());
        queue.pop_front();
        // The name pattern binds files only, because AllDirs lists folders whatever their name;
        // with Dirs instead, a subfolder not called "*.dnp" would not be walked.
        const QFileInfoList entries = dir.entryInfoList(QStringList() << "*.dnp",
                                                        QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot
                                                            | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            // A folder whose own name ends in ".dnp" is no profile; it is queued like the others.
            if (!entry.isDir())
                return true;
            if (firstVisit(entry.absoluteFilePath()))
                queue.push_back(entry.absoluteFilePath());
        }
    }
    return false;
}

bool SameFolder(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString FindUserFolder(UserFolder kind)
{
    switch (kind) {
    case UserFolder::Home: {
        // The account database is asked first; QDir::homePath, which follows the HOME variable,
        // serves only when the entry names no folder.
        const passwd* entry = ::getpwuid(::getuid());
        if (entry && entry->pw_dir && *entry->pw_dir)
            return QFile::decodeName(entry->pw_dir);
        return QDir::homePath();
    }
    case UserFolder::ApplicationSupport:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case UserFolder::Documents: {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return documents.isEmpty() ? QDir::homePath() : documents;
    }
    }
    return QString();
}
