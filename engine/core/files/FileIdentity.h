#pragma once

#include <cstdint>
#include <string>

namespace Dovrin {

// Which file a path names, for deciding whether two paths are one file: an
// output must never replace an image that is being worked on, however its
// path is spelt (relative, with "." or "..", through a symbolic link, or as
// a hard link to the same data).
struct FileIdentity {
    // The path named something (links followed) and device and inode
    // identify it.
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The absolute path with ".", ".." and repeated separators resolved and
    // the links of its existing folders followed; empty for an empty path.
    std::string path;
};

// Examines a path now.
FileIdentity IdentifyFile(const std::string& path);

// True when the two name the same file: by device and inode when both
// exist, else by their normalised paths (a file that is missing now, say
// removed for a moment, is still known by where it was). Never true for an
// empty path.
bool SameFile(const FileIdentity& a, const FileIdentity& b);
bool SameFile(const std::string& a, const std::string& b);

// The absolute form of a path: made absolute against the working folder,
// "." and ".." and repeated separators resolved, the deepest existing folder
// replaced by its real path (links followed). Empty for an empty path.
std::string NormalisedPath(const std::string& path);

}  // namespace Dovrin
