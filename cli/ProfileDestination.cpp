#include "ProfileDestination.h"

#include "InputExpansion.h"
#include "core/files/TargetProfilePaths.h"

namespace Dovrin {

namespace {

std::string WithoutTrailingSlash(const std::string& path)
{
    return (!path.empty() && path.back() == '/') ? path.substr(0, path.size() - 1) : path;
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return JoinFolderAndName(folder, name);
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
    if (!RelativeFolderBelow(root, folder, below))
        below.clear();
    return JoinPath(EnsureTrailingSlash(options.profileFolder), below);
}

std::string ProfileFilePath(const std::string& folder, const std::string& imageFileName, bool hasExif,
                            const std::string& proposedName, bool* nameRefused)
{
    return TargetProfileFilePath(folder, imageFileName, hasExif, proposedName, nameRefused);
}

} // namespace Dovrin
