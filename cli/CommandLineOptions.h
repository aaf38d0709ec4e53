#pragma once

#include <string>
#include <vector>

namespace Dovrin {

// The parsed and completed command line of one run. Every field starts at its
// "unspecified" value; later steps tell by it that the user did not give the
// setting. Numbered values are stored as the numbers the run expects.
struct CommandLineOptions {
    bool helpRequested = false;
    bool logRequested = false;
    std::string logPath;
    // Inputs as given: arguments that are no switch, profile or preset, and
    // the lines of list files, in command-line order.
    std::vector<std::string> inputArguments;
    // The list files that were read (their contents are in inputArguments).
    std::vector<std::string> listFiles;
    // The images to process, from expanding inputArguments.
    std::vector<std::string> images;
    int recursive = 0;          // 1 scan sub-folders, 2 do not; 0 becomes 1 after parsing
    int profileMethod = 255;    // 1 Auto Profile, 2 Auto Match, 3 profile file, 5 Smart Profile
    std::string profilePath;
    int autoFineTune = 0;       // 1 on, 2 off
    bool targetMode = false;    // build profiles from calibration-target shots
    int profileDestination = 0; // 1 beside each target image, 2 under profileFolder
    std::string targetInputRoot;
    std::string profileFolder;
    bool prioritiesUnspecified = true;
    int devicePriority = 0;     // 0 Ignore, 1 Low, 2 High, 3 Match
    int isoPriority = 0;
    int compressionPriority = 0;
    int resolutionPriority = 0;
    int sharpnessPriority = 0;
    int exposurePriority = 0;
    bool matchingFolderUnspecified = true;
    std::string matchingFolder;
    bool matchFromImageFolder = false;
    int smartKind = 0;          // 0 Auto, 1 prefer Auto Profile, 2 prefer Auto Match
    bool smartKindUnspecified = true;
    int presetMethod = 255;     // 0 built-in default filter settings, 1 preset file
    std::string presetPath;
    int outputFormat = 5;       // 2 JPEG, 3 TIFF, 4 PNG (image file type codes)
    bool qualityUnspecified = true;
    bool compressionUnspecified = true;
    int jpegQuality = 0;        // 50 to 100
    int pngCompression = 0;     // 0 to 9
    int bitDepth = 255;         // 0 8 bits, 1 16 bits, 2 as the input, 3 32-bit float
    bool suffixUnspecified = true;
    std::string suffix;
    int outputFolderType = 0;   // 0 beside each input image, 1 in outputFolder
    bool outputFolderUnspecified = true;
    std::string outputFolder;
    int preserveMetadata = 0;   // 1 on, 2 off
    int overwrite = 0;          // 1 on, 2 off
    int preserveTimestamp = 0;  // 1 on, 2 off
};

// Unspecified values of the numbered fields.
constexpr int UnspecifiedProfileMethod = 255;
constexpr int UnspecifiedPresetMethod = 255;
constexpr int UnspecifiedOutputFormat = 5;
constexpr int UnspecifiedBitDepth = 255;

// Profile methods.
constexpr int ProfileMethodAutoProfile = 1;
constexpr int ProfileMethodAutoMatch = 2;
constexpr int ProfileMethodFile = 3;
constexpr int ProfileMethodSmart = 5;

} // namespace Dovrin
