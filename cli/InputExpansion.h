#pragma once

#include <string>
#include <vector>

#include "CommandLineOptions.h"

namespace Dovrin {

// Fills options.images from options.inputArguments, in order: a folder gives
// its image files (sorted, with sub-folders unless recursion is off), an
// existing path gives itself, a name with '*' or '?' in its last component
// gives the matching files of its folder (and sub-folders) in reading order.
// Missing inputs and missing wildcard folders are appended to errors. A
// wildcard without a folder part looks in the current folder and gives the
// names without a folder part.
void ExpandInputs(CommandLineOptions& options, std::vector<std::string>& errors);

// True for an empty path and for an existing folder (links followed).
bool IsFolder(const std::string& path);

// Makes sure the folder exists, creating missing parents first; false when a
// part names a file or cannot be created.
bool MakeFolderPath(const std::string& path);

// The path with "/" appended, unless it is empty or already ends with "/".
std::string EnsureTrailingSlash(const std::string& path);

// Splits at the last "/": the folder part before it and the name after it;
// without "/" the folder part is empty.
void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name);

// The output file of the filtering run for an input image: the output folder
// (the input's own unless an output folder was chosen), the input's name
// without its last extension, the suffix and the output format's extension.
std::string OutputFilePath(const std::string& inputPath, const CommandLineOptions& options);

} // namespace Dovrin
