/*
 * Reduces a path to an identity that can be compared with another. IdentifyFile records device and
 * inode when stat succeeds, and the normalised path in either case; SameFile falls back on the
 * paths when stat failed for at least one side. NormalisedPath makes the path absolute, then tries
 * the real path of the whole, then that of its parent folder, and finally resolves it as text. An
 * identity is a snapshot, so later changes on disk do not reach it.
 */
#include "core/files/FileIdentity.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Dovrin {

namespace {

std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::vector<char> buffer(PATH_MAX + 1);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return path;
    std::string folder(buffer.data());
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + path;
}

// "." and ".." and repeated separators resolved by text alone.
std::string Lexical(const std::string& absolute)
{
    // A ".." drops the last part kept, or nothing at the root: "/a/./b//../c" becomes "/a/c" and
    // "/.." becomes "/".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? std::string("/") : result;
}

bool RealPath(const std::string& path, std::string& out)
{
    // Given a null buffer, realpath allocates the result itself, so it must be released with free.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}

}  // namespace

std::string NormalisedPath(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string absolute = Absolute(path);
    std::string real;
    if (RealPath(absolute, real))
        return real;
    // The file is missing: its folder may still exist and be reached through
    // links; the name is joined to that folder's real path.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    // Trailing separators must be gone by now, or "/a/b/" would give an empty name here.
    const size_t slash = absolute.rfind('/');
    if (slash != std::string::npos) {
        const std::string name = absolute.substr(slash + 1);
        const std::string folder = slash == 0 ? std::string("/") : absolute.substr(0, slash);
        // A last part of "." or ".." is no name to append, so such paths go on to Lexical. If
        // /link leads to /data, a missing "/link/new.tif" becomes "/data/new.tif".
        if (!name.empty() && name != "." && name != ".." && RealPath(folder, real))
            return (real == "/" ? std::string() : real) + "/" + name;
    }
    return Lexical(absolute);
}

FileIdentity IdentifyFile(const std::string& path)
{
    FileIdentity id;
    if (path.empty())
        return id;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = static_cast<std::uint64_t>(st.st_dev);
        id.inode = static_cast<std::uint64_t>(st.st_ino);
    }
    id.path = NormalisedPath(path);
    return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    if (a.exists && b.exists)
        return a.device == b.device && a.inode == b.inode;
    return !a.path.empty() && a.path == b.path;
}

bool SameFile(const std::string& a, const std::string& b)
{
    return SameFile(IdentifyFile(a), IdentifyFile(b));
}

}  // namespace Dovrin
