#include "tasks/SourceFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <string>

#include "core/files/FileIdentity.h"

namespace {

struct Source {
    // The file as it was when recorded (it stays protected when renamed
    // away) with its normalised path (what is there later is protected too).
    Dovrin::FileIdentity recorded;
};

QMutex& TableLock()
{
    static QMutex lock;
    return lock;
}

std::map<const void*, Source>& Table()
{
    static std::map<const void*, Source> table;
    return table;
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("SourceFiles", text);
}

// Shown at most this many names; the rest are counted.
constexpr int ListedFiles = 10;

}  // namespace

namespace SourceFiles {

void Set(const void* owner, const QString& path)
{
    if (path.isEmpty()) {
        Drop(owner);
        return;
    }
    Source source;
    source.recorded = Dovrin::IdentifyFile(QFile::encodeName(path).toStdString());
    QMutexLocker locker(&TableLock());
    Table()[owner] = std::move(source);
}

void Drop(const void* owner)
{
    QMutexLocker locker(&TableLock());
    Table().erase(owner);
}

bool IsSource(const QString& path)
{
    if (path.isEmpty())
        return false;
    const Dovrin::FileIdentity target = Dovrin::IdentifyFile(QFile::encodeName(path).toStdString());
    QMutexLocker locker(&TableLock());
    for (const auto& entry : Table()) {
        const Dovrin::FileIdentity& source = entry.second.recorded;
        // The recorded file wherever it is named (links, other spellings),
        // and whatever is at the source's path now: the queue reads the
        // source again from there.
        if (Dovrin::SameFile(target, source) || (!target.path.empty() && target.path == source.path))
            return true;
    }
    return false;
}

QString AutoSaveRefusedText(const QStringList& files)
{
    const bool one = files.size() == 1;
    QString list;
    for (int i = 0; i < files.size() && i < ListedFiles; ++i)
        list += QStringLiteral("\n ") + files[i];
    if (files.size() > ListedFiles)
        list += Tr("\n and %1 more").arg(files.size() - ListedFiles);
    QString text = one ? Tr("Dovrin was to save an output image automatically to file:")
                       : Tr("Dovrin was to save output images automatically to files:");
    text += list + QStringLiteral("\n\n");
    text += one ? Tr("The file is an input image of a task.\nDovrin has NOT overwritten it, and this output image "
                     "is not saved automatically.")
                : Tr("These files are input images of tasks.\nDovrin has NOT overwritten them, and these output "
                     "images are not saved automatically.");
    text += one ? Tr("\n\nPlease set an output file name suffix or another output folder in Preferences, or save "
                     "the output image under another name.")
                : Tr("\n\nPlease set an output file name suffix or another output folder in Preferences, or save "
                     "the output images under other names.");
    return text;
}

}  // namespace SourceFiles
