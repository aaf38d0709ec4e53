#pragma once

#include <string>

#include "CommandLineOptions.h"

namespace Dovrin {

// The folder a calibration-target image's profile goes to: the image's own
// folder, or with a destination folder (--save-to) that folder followed by
// the image's folder below the run's single input folder, so the input's
// tree is reproduced under the destination.
std::string ProfileFolderFor(const std::string& imagePath, const CommandLineOptions& options);

// Joins a folder and a file name with one "/"; an empty folder gives the
// bare name (the current folder).
std::string JoinPath(const std::string& folder, const std::string& name);

// The profile file for an image in a folder. With EXIF data the proposed
// name + ".dnp", or, when that file exists, the proposed name + "." + the
// image's file name + ".dnp"; without EXIF data the image's file name +
// ".dnp". A proposed name that is not one file name (EXIF text is outside
// input) is refused for the image's file name; `nameRefused` tells.
std::string ProfileFilePath(const std::string& folder, const std::string& imageFileName, bool hasExif,
                            const std::string& proposedName, bool* nameRefused = nullptr);

} // namespace Dovrin
