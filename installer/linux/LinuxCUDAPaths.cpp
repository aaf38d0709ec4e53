/*
 * Finds the paths that the CUDA check is to look at. SystemLibraryFolders() gathers folders in
 * search order, and FindLinuxCUDAPaths() walks such a list, asking the probe about a candidate in
 * each folder that is not a stub folder and stopping at the first that is a file. Whether the
 * installation is damaged is not judged here.
 */
#include "linux/LinuxCUDAPaths.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>

#include "core/SystemProbe.h"

namespace Installer {

namespace {

// A toolkit's "stubs" folder holds a library to link against, not a driver.
bool IsStubFolder(const std::string& folder)
{
    // Whole path components are compared: "/a/stubs" splits into "", "a" and "stubs" and matches,
    // while "/a/mystubs" does not. The last component has no slash after it, so min() turns
    // find()'s npos into the text's end.
    std::size_t at = 0;
    while (at <= folder.size()) {
        const std::size_t end = std::min(folder.find('/', at), folder.size());
        if (folder.compare(at, end - at, "stubs") == 0 && end - at == 5)
            return true;
        at = end + 1;
    }
    return false;
}

std::string Trimmed(const std::string& text)
{
    // The carriage return counts as a blank, so a line ending in CR LF gives the folder's name
    // without it.
    const char* blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::vector<std::string> SystemLibraryFolders(const std::string& ldConfFolder)
{
    std::vector<std::string> folders;
#if defined(__x86_64__)
    folders = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu"};
#elif defined(__aarch64__)
    folders = {"/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu"};
#endif
    for (const char* folder : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"})
        folders.push_back(folder);

    std::vector<std::string> files;
    // A folder that cannot be opened adds nothing, and the standard folders are still returned.
    if (DIR* conf = opendir(ldConfFolder.c_str())) {
        while (const dirent* entry = readdir(conf)) {
            const std::string name = entry->d_name;
            // The name must be longer than the ending, so a file called just ".conf" is left out.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0)
                files.push_back(ldConfFolder + "/" + name);
        }
        closedir(conf);
    }
    // The linker reads them in name order.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            // Without a '#', find() gives npos and substr() keeps the whole line. Lines that do
            // not start with a slash, such as "include" directives, are then skipped.
            line = Trimmed(line.substr(0, line.find('#')));
            if (line.empty() || line[0] != '/')
                continue;
            // A folder already listed keeps its earlier place in the search order.
            if (std::find(folders.begin(), folders.end(), line) == folders.end())
                folders.push_back(line);
        }
    }
    return folders;
}

CUDAInstallationPaths FindLinuxCUDAPaths(const SystemProbe& probe,
                                         const std::vector<std::string>& libraryFolders,
                                         const std::string& driverVersionFile)
{
    CUDAInstallationPaths paths;
    paths.framework = driverVersionFile;
    std::string firstPresent;
    for (const std::string& folder : libraryFolders) {
        if (IsStubFolder(folder))
            continue;
        const std::string candidate = folder + "/libcuda.so.1";
        const FileKind kind = probe.KindOf(candidate);
        if (kind == FileKind::File) {
            paths.driverLibrary = candidate;
            return paths;
        }
        // Remembers the first candidate so that a system without the library still gets a path to
        // test; it stays empty only if every folder was passed over.
        if (paths.driverLibrary.empty())
            paths.driverLibrary = candidate;
        // A folder under the library's name does not end the search, since a later place may hold
        // the file.
        if (kind != FileKind::Missing && firstPresent.empty())
            firstPresent = candidate;
    }
    // No library file anywhere: the first folder's name (missing) or the
    // first thing present under that name (a folder), both not damaged.
    if (!firstPresent.empty())
        paths.driverLibrary = firstPresent;
    return paths;
}

} // namespace Installer
