#include "core/files/FolderScan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const ImagePatterns[] = {"*.tif", "*.tiff", "*.jpg", "*.jpeg", "*.jpe", "*.png"};

using FolderId = std::pair<dev_t, ino_t>;

// A folder path as given, split into the text that prefixes entry names
// (without its trailing '/') and the path to open. Only "/" itself differs:
// its entries are "/name" but the folder to open is "/".
struct FolderPath {
    std::string prefix;
    std::string open;
};

FolderPath Normalise(const std::string& folder)
{
    FolderPath p;
    p.prefix = folder;
    if (!p.prefix.empty() && p.prefix.back() == '/')
        p.prefix.pop_back();
    p.open = (p.prefix.empty() && !folder.empty()) ? std::string("/") : p.prefix;
    return p;
}

// Opens a folder for reading. Paths beyond the system's path limit are
// opened one component at a time, so deep trees are still walked.
DIR* OpenFolder(const std::string& path)
{
    if (path.empty())
        return nullptr;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = -1;
    if (path.size() < PATH_MAX) {
        fd = open(path.c_str(), flags);
    } else {
        fd = open(path[0] == '/' ? "/" : ".", flags);
        size_t pos = 0;
        while (fd >= 0 && pos < path.size()) {
            const size_t slash = path.find('/', pos);
            const size_t end = slash == std::string::npos ? path.size() : slash;
            if (end > pos) {
                const std::string part = path.substr(pos, end - pos);
                const int next = openat(fd, part.c_str(), flags);
                close(fd);
                fd = next;
            }
            pos = end + 1;
        }
    }
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr)
        close(fd);
    return dir;
}

bool IdOf(DIR* dir, FolderId& id)
{
    struct stat st;
    if (fstat(dirfd(dir), &st) != 0)
        return false;
    id = FolderId(st.st_dev, st.st_ino);
    return true;
}

bool MatchesAny(const char* name, const std::vector<std::string>& patterns)
{
    for (const std::string& pattern : patterns)
        if (fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// Breadth-first walk shared by FindFiles and ListImageFiles: a file is
// appended once when any of the patterns matches its name.
void FindMatching(std::vector<std::string>& out, const std::string& folder,
                  const std::vector<std::string>& patterns, bool recursive)
{
    const FolderPath root = Normalise(folder);
    std::set<FolderId> visited;
    std::vector<FolderPath> current{root};
    std::vector<FolderPath> next;
    bool first = true;
    while (!current.empty()) {
        for (const FolderPath& f : current) {
            DIR* dir = OpenFolder(f.open);
            if (dir == nullptr)
                continue;
            FolderId id;
            // The start folder is marked here; others were marked when found.
            if (first && IdOf(dir, id))
                visited.insert(id);
            while (const dirent* entry = readdir(dir)) {
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
                    std::strcmp(name, ".svn") == 0)
                    continue;
                struct stat st;
                if (fstatat(dirfd(dir), name, &st, 0) != 0)
                    continue;
                std::string full = f.prefix + '/' + name;
                if (S_ISDIR(st.st_mode)) {
                    if (recursive && visited.insert(FolderId(st.st_dev, st.st_ino)).second)
                        next.push_back(FolderPath{full, full});
                } else if (S_ISREG(st.st_mode)) {
                    if (MatchesAny(name, patterns))
                        out.push_back(std::move(full));
                }
            }
            closedir(dir);
            first = false;
        }
        first = false;
        current.swap(next);
        next.clear();
    }
}

}

void FindFiles(std::vector<std::string>& out, const std::string& folder, const std::string& pattern,
               bool recursive)
{
    FindMatching(out, folder, std::vector<std::string>{pattern}, recursive);
}

void ListImageFiles(std::vector<std::string>& out, const std::string& folder, bool recursive)
{
    // One walk with the six patterns lists the same files as one walk per
    // pattern (no name matches two of them), and the sort fixes the order.
    FindMatching(out, folder, std::vector<std::string>(std::begin(ImagePatterns), std::end(ImagePatterns)),
                 recursive);
    // std::string compares as unsigned bytes, as the listing order requires.
    std::sort(out.begin(), out.end());
}

std::vector<std::string> ListImageFiles(const std::string& folder, bool recursive)
{
    std::vector<std::string> out;
    ListImageFiles(out, folder, recursive);
    return out;
}

void ListFoldersRecursive(std::vector<std::string>& out, const std::string& folder)
{
    // Depth first with an explicit stack of levels: a deep tree must not
    // exhaust a worker's fixed-size call stack, nor hold a descriptor per level.
    struct Level {
        std::vector<std::string> subfolders;
        size_t next = 0;
    };
    std::set<FolderId> visited;
    std::vector<Level> stack;

    auto enter = [&](const FolderPath& f) {
        out.push_back(f.open == "/" && f.prefix.empty() ? f.open : f.prefix);
        DIR* dir = OpenFolder(f.open);
        if (dir == nullptr)
            return;
        FolderId id;
        if (stack.empty() && IdOf(dir, id))
            visited.insert(id);
        Level level;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat st;
            if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0)
                continue;
            if (S_ISDIR(st.st_mode) && visited.insert(FolderId(st.st_dev, st.st_ino)).second)
                level.subfolders.push_back(f.prefix + '/' + entry->d_name);
        }
        closedir(dir);
        stack.push_back(std::move(level));
    };

    enter(Normalise(folder));
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next >= top.subfolders.size()) {
            stack.pop_back();
            continue;
        }
        const std::string path = top.subfolders[top.next++];
        enter(FolderPath{path, path});
    }
}
