#include "OutputGuard.h"

#include <sys/stat.h>

#include "core/files/FileIdentity.h"

namespace Dovrin {

bool OutputGuard::Identify(const std::string& path, FileId& id)
{
    // The identity the desktop program compares its outputs by, too.
    const FileIdentity file = IdentifyFile(path);
    if (!file.exists)
        return false;
    id = FileId(file.device, file.inode);
    return true;
}

void OutputGuard::AddInput(const std::string& path)
{
    FileId id;
    if (Identify(path, id))
        inputs.insert(id);
}

OutputGuard::Conflict OutputGuard::Check(const std::string& outputPath) const
{
    FileId id;
    if (Identify(outputPath, id)) {
        if (inputs.count(id) != 0)
            return ReplacesInput;
        if (written.count(id) != 0)
            return WrittenThisRun;
    }
    // A file this run wrote and someone removed since is still taken.
    return writtenPaths.count(outputPath) != 0 ? WrittenThisRun : NoConflict;
}

void OutputGuard::RememberWritten(const std::string& outputPath)
{
    writtenPaths.insert(outputPath);
    FileId id;
    if (Identify(outputPath, id))
        written.insert(id);
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

} // namespace Dovrin
