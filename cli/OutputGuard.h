#pragma once

#include <set>
#include <string>
#include <utility>

namespace Dovrin {

// Keeps a filtering run from destroying its own data: an output must not
// replace one of the run's input images (for example the input itself, with
// an empty suffix and the same format), nor a file that an earlier image of
// the same run wrote (two inputs such as x/a.jpg and y/a.jpg saved into one
// folder). Files are compared by identity (device and inode), so different
// spellings of one path and links are caught too; a path that names no file
// conflicts with nothing unless this run wrote it.
class OutputGuard {
public:
    enum Conflict {
        NoConflict = 0,
        ReplacesInput = 1,  // the output file is an input image of this run
        WrittenThisRun = 2, // an earlier image of this run was saved there
    };

    // Remembers an input image of the run; a path that cannot be examined
    // is left out.
    void AddInput(const std::string& path);
    // Whether saving to the path would replace an input or an earlier output.
    Conflict Check(const std::string& outputPath) const;
    // Remembers a file this run has just written.
    void RememberWritten(const std::string& outputPath);

private:
    using FileId = std::pair<unsigned long long, unsigned long long>;
    static bool Identify(const std::string& path, FileId& id);

    std::set<FileId> inputs;
    std::set<FileId> written;
    std::set<std::string> writtenPaths;
};

// True when something (a file, a folder, a dangling link) exists at the path.
bool PathExists(const std::string& path);

} // namespace Dovrin
