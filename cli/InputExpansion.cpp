/*
 * Turns the typed input arguments into a list of image paths and works out where the filtered copy
 * of each image goes. Folders and wildcards are handed to the core folder scan, while plain files
 * are taken as typed. The path helpers below serve both jobs and the profile destination code too.
 * The list is not checked for duplicates, so an image reached through two arguments appears twice.
 */
#include "InputExpansion.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

#include "CommandLineParser.h"
#include "TextSubstitution.h"
#include "core/files/FolderScan.h"
#include "core/imagefiles/ImageFileType.h"

namespace Dovrin {

namespace {

// Follows links, so a dangling link counts as missing here, unlike in PathExists, which looks at
// the link itself.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

bool IsFolder(const std::string& path)
{
    // An empty folder part stands for the current folder. It also ends the climb in MakeFolderPath
    // for a path such as "/x", whose parent is cut down to "".
    if (path.empty())
        return true;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

std::string EnsureTrailingSlash(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

bool MakeFolderPath(const std::string& path)
{
    // The parents are collected first and made from the top down, so a path
    // of any depth needs no recursion.
    std::vector<std::string> chain;
    std::string current = path;
    // With only "a" present, "a/b/c" collects "a/b/c" and "a/b" and stops at "a"; the reverse walk
    // then makes "a/b" before "a/b/c".
    while (!IsFolder(current)) {
        chain.push_back(current);
        const std::string::size_type slash = current.rfind('/');
        if (slash == std::string::npos)
            break;
        current = current.substr(0, slash);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::string& folder = *it;
        if (!folder.empty() && folder.back() == '/')
            continue; // made as its parent
        // Another process may make the folder between the check above and this call, so EEXIST is
        // fine as long as the path is a folder and not a file.
        if (mkdir(folder.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(folder)))
            return false;
    }
    return true;
}

void ExpandInputs(CommandLineOptions& options, std::vector<std::string>& errors)
{
    const bool recursive = options.recursive == 1;
    for (const std::string& entry : options.inputArguments) {
        if (entry.find_first_of("*?") == std::string::npos) {
            if (IsFolder(entry)) {
                std::vector<std::string> found;
                ListImageFiles(found, entry, recursive);
                options.images.insert(options.images.end(), found.begin(), found.end());
            } else if (!Exists(entry)) {
                AddMessage(errors, SubstituteStringArg("Input file \"%1\" does not exist", entry));
            } else {
                options.images.push_back(entry);
            }
            continue;
        }
        std::string folder;
        std::string pattern;
        SplitFolderAndName(entry, folder, pattern);
        // Splitting gives an empty folder for both "/x*.jpg" and "x*.jpg", so the slash has to be
        // looked for in the entry itself.
        const bool noFolderPart = entry.find('/') == std::string::npos;
        // "/x*.jpg" looks in the root folder; "x*.jpg" in the current one.
        std::string scanned = folder;
        if (noFolderPart)
            scanned = ".";
        else if (folder.empty())
            scanned = "/";
        if (!IsFolder(scanned)) {
            AddMessage(errors, SubstituteStringArg("Directory \"%1\" does not exist", folder));
            continue;
        }
        std::vector<std::string> found;
        FindFiles(found, scanned, pattern, recursive);
        for (std::string& path : found) {
            if (noFolderPart && path.compare(0, 2, "./") == 0)
                path.erase(0, 2);
            options.images.push_back(path);
        }
    }
}

std::string OutputFilePath(const std::string& inputPath, const CommandLineOptions& options)
{
    std::string folder;
    std::string name;
    SplitFolderAndName(inputPath, folder, name);
    // Searched in the name alone, so a dot in a folder name cuts nothing; "a.b.png" with the
    // suffix "_filtered" becomes "a.b_filtered" plus the new extension.
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    const std::string outputFolder =
        EnsureTrailingSlash(options.outputFolderType == 1 ? options.outputFolder : folder);
    return outputFolder + name + options.suffix + "." + ImageFileTypeExtension(options.outputFormat);
}

} // namespace Dovrin
