#include "ProfileDestination.h"

#include "InputExpansion.h"
#include "OutputGuard.h"

namespace Dovrin {

namespace {

std::string WithoutTrailingSlash(const std::string& path)
{
    return (!path.empty() && path.back() == '/') ? path.substr(0, path.size() - 1) : path;
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ProfileFolderFor(const std::string& imagePath, const CommandLineOptions& options)
{
    std::string folder, name;
    SplitFolderAndName(imagePath, folder, name);
    folder = WithoutTrailingSlash(folder);
    if (options.profileDestination != 2)
        return folder;
    const std::string root = WithoutTrailingSlash(options.targetInputRoot);
    // Every image of such a run lies below its single input; one that does
    // not (it cannot, short of a bug) lands directly in the destination
    // rather than anywhere outside it.
    std::string below;
    if (folder.compare(0, root.size(), root) == 0 &&
        (root.empty() || folder.size() == root.size() || folder[root.size()] == '/'))
        below = folder.substr(root.size());
    while (!below.empty() && below.front() == '/')
        below.erase(0, 1);
    return JoinPath(EnsureTrailingSlash(options.profileFolder), below);
}

std::string ProfileFilePath(const std::string& folder, const std::string& imageFileName, bool hasExif,
                            const std::string& proposedName)
{
    if (!hasExif)
        return JoinPath(folder, imageFileName + ".dnp");
    const std::string first = JoinPath(folder, proposedName + ".dnp");
    if (!PathExists(first))
        return first;
    return JoinPath(folder, proposedName + "." + imageFileName + ".dnp");
}

} // namespace Dovrin
