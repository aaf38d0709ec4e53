/*
 * Chooses a profile's path in two independent steps: one function derives the folder by comparing
 * paths as text, the other builds the file name and looks at the disk only to see whether the
 * first choice is taken. No state is kept between calls and nothing is created. As the folder
 * comparison never consults the disk, symbolic links are not resolved and a relative folder never
 * lies below an absolute root.
 */
#include "core/files/TargetProfilePaths.h"

#include <sys/stat.h>

#include <vector>

namespace Dovrin {

namespace {

// Anything at the path counts, a dangling link too: its name is taken.
bool SomethingAt(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

bool IsSinglePathComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // A std::string can hold a NUL, but system calls stop at it and would see a shortened name.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string NormalisePathLexically(const std::string& path)
{
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // "<=" admits one last empty part after a trailing "/", which is skipped.
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // A kept ".." is not taken back by the next one: "a/../../../b" becomes "../../b",
            // while "/a/../../b" becomes "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

bool RelativeFolderBelow(const std::string& root, const std::string& folder, std::string& relative)
{
    relative.clear();
    const std::string r = NormalisePathLexically(root);
    const std::string f = NormalisePathLexically(folder);
    std::string below;
    if (r.empty()) {
        if (!f.empty() && f[0] == '/')
            return false;
        below = f;
    } else if (f == r) {
        below.clear();
    } else if (f.size() > r.size() && f.compare(0, r.size(), r) == 0 && (r == "/" || f[r.size()] == '/')) {
        // Root "/a/b" and folder "/a/b/c" give "c", from position 5; root "/" is itself the
        // separator, so one character is skipped.
        below = f.substr(r == "/" ? 1 : r.size() + 1);
    } else {
        return false;
    }
    // After normalising, ".." can stand only at the front. This also refuses root ".." with folder
    // "../..", which share a prefix although the folder lies above.
    if (below == ".." || below.compare(0, 3, "../") == 0)
        return false;
    relative = below;
    return true;
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool TargetProfileFolder(const std::string& imageFolder, const std::string& sourceFolder,
                         const std::string& outputFolder, bool besideSource, std::string& folder)
{
    folder.clear();
    if (besideSource) {
        folder = imageFolder;
        return true;
    }
    std::string below;
    if (!RelativeFolderBelow(sourceFolder, imageFolder, below))
        return false;
    std::string base = outputFolder;
    // Keeps "/" itself intact.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    folder = below.empty() ? base : JoinFolderAndName(base, below);
    return true;
}

std::string TargetProfileFilePath(const std::string& folder, const std::string& imageFileName, bool hasExif,
                                  const std::string& proposedName, bool* nameRefused)
{
    if (nameRefused)
        *nameRefused = false;
    if (hasExif && !IsSinglePathComponent(proposedName)) {
        if (nameRefused)
            *nameRefused = true;
        // From here the shot is named as if it had no EXIF data.
        hasExif = false;
    }
    if (!hasExif)
        return JoinFolderAndName(folder, imageFileName + ".dnp");
    const std::string first = JoinFolderAndName(folder, proposedName + ".dnp");
    if (!SomethingAt(first))
        return first;
    // For proposed name "X" and shot "a.tif", "X.dnp" is taken, so this gives "X.a.tif.dnp".
    return JoinFolderAndName(folder, proposedName + "." + imageFileName + ".dnp");
}

} // namespace Dovrin
