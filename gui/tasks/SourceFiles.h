#pragma once
// The source image files of the tasks that exist now. No output is ever
// saved over one of them: the user's original must never be replaced by a
// filtered result, and the queue reads a source file again after its pixels
// were released, so replacing another task's source would change that
// task's input under it. Paths are compared by file identity (device and
// inode while the file exists, the normalised path otherwise), so other
// spellings, symbolic and hard links are caught too.
//
// Tasks record and drop their sources on the main thread; the queue thread
// asks while it saves, so the table has a lock of its own.

#include <QString>
#include <QStringList>

namespace SourceFiles {

// Records `path` as the source file of `owner`, replacing what it had; an
// empty path drops it.
void Set(const void* owner, const QString& path);
void Drop(const void* owner);

// True when a file saved to `path` would replace the source file of a task.
bool IsSource(const QString& path);

// The user's text when outputs that were to be saved automatically would
// have replaced input images: the files, that nothing was overwritten and
// nothing is saved automatically, and what to do instead.
QString AutoSaveRefusedText(const QStringList& files);

}  // namespace SourceFiles
