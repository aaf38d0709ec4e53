/*
 * Builds the block of text that shows the user which settings a run will use, and prints it.
 * CurrentProcessorUse takes a snapshot of the engine's global thread and GPU state, while
 * SettingsSummaryText works only from the options and the snapshot it is given. The small helpers
 * turn option codes into words, and show "?" for a code they do not know so that the summary still
 * prints. Profile building and filtering have separate sets of lines but share the processor line
 * at the end.
 */
#include "SettingsSummary.h"

#include "ConsoleOutput.h"
#include "PreferenceDefaults.h"
#include "TextSubstitution.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/threads/ProcessorCount.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUSettings.h"

namespace Dovrin {

namespace {

std::string Plural(std::int64_t count)
{
    // Two digits are enough to tell the cases apart: 101 leaves 1 and takes no "s", while 111
    // leaves 11 and takes one. Zero takes the "s" too.
    const std::int64_t lastTwo = (count < 0 ? -count : count) % 100;
    return (lastTwo % 10 == 1 && lastTwo != 11) ? "" : "s";
}

std::string YesNo(int value)
{
    // Only exactly 1 prints "Yes"; any other value, 2 or -1 included, prints "No".
    return value == 1 ? "Yes" : "No";
}

std::string ProfileMethodText(const CommandLineOptions& o)
{
    switch (o.profileMethod) {
    case ProfileMethodAutoProfile: return "Auto Profile";
    case ProfileMethodAutoMatch: return "Auto Match";
    // A profile chosen by file shows its path, not the name of a method.
    case ProfileMethodFile: return o.profilePath;
    case ProfileMethodSmart: return "Smart Profile";
    default: return "?";
    }
}

std::string SmartKindText(int kind)
{
    switch (kind) {
    case 0: return "Automatic";
    case 1: return "Auto Profile";
    case 2: return "Auto Match";
    default: return "?";
    }
}

std::string FormatText(int format)
{
    switch (format) {
    case FileTypeTiff: return "TIFF";
    case FileTypePng: return "PNG";
    case FileTypeJpeg: return "JPEG";
    default: return "?";
    }
}

std::string BitDepthText(int bitDepth)
{
    // The codes do not rise with the depth: 2 stands for matching the input, and 32 bits comes
    // after it as 3.
    switch (bitDepth) {
    case 0: return "8 bits per channel";
    case 1: return "16 bits per channel";
    case 2: return "Match input";
    case 3: return "32 bits per channel";
    default: return "?";
    }
}

// Shown in place of a path when a setting refers to the folders of the inputs themselves, which
// may be several.
const char* const InputFolders = "Folder(s) of the input images";

} // namespace

ProcessorUse CurrentProcessorUse()
{
    // Without a GPU layer the defaults of ProcessorUse stay, zero devices and no GPU-only flag, so
    // the line names CPU cores only.
    ProcessorUse use;
    use.threads = WorkerThreadCount.load();
    // The applied GPU settings count only while the GPU layer runs.
    if (TheGPUManager.load() != nullptr) {
        use.gpuDevices = ActiveGPUSettings.devicesInUse;
        use.gpuOnly = ActiveGPUSettings.useOnlyGPU != 0;
    }
    return use;
}

std::string ProcessorLine(const ProcessorUse& use)
{
    const std::string gpuPart = std::to_string(use.gpuDevices) + " GPU" + Plural(use.gpuDevices);
    // The GPU-only flag counts only when there are devices: 8 threads, 0 devices and the flag set
    // still give "Using 8 CPU cores".
    if (use.gpuDevices > 0 && use.gpuOnly)
        return "Using " + gpuPart + "\n";
    std::string line = "Using " + std::to_string(use.threads) + " CPU core" + Plural(use.threads);
    if (use.gpuDevices > 0)
        line += " and " + gpuPart;
    return line + "\n";
}

std::string SettingsSummaryText(const CommandLineOptions& o, const ProcessorUse& use)
{
    const int imageCount = static_cast<int>(o.images.size());
    // Each line is substituted on its own before it is appended, so a path that contains "%1"
    // cannot catch the value of a later line. Except for the image count, labels are padded to 30
    // characters to line up the values; a new label should keep that width.
    std::string text;
    if (o.targetMode) {
        text += SubstituteIntArg("Found image(s) to build profiles: %1\n", imageCount);
        // Destination 1 has no single folder to show, so the input root is printed only for the
        // other destinations.
        if (o.profileDestination == 1) {
            text += SubstituteStringArg("Save profiles to:             %1\n", InputFolders);
        } else {
            text += SubstituteStringArg("Save profiles to:             %1\n", o.profileFolder);
            text += SubstituteStringArg("Input folder:                 %1\n", o.targetInputRoot);
        }
    } else {
        // Smart Profile counts as matching because it is also given the matching folder and the
        // priorities.
        const bool matching = o.profileMethod == ProfileMethodAutoMatch || o.profileMethod == ProfileMethodSmart;
        text += SubstituteIntArg("Found image(s) to process: %1\n", imageCount);
        text += SubstituteStringArg("Device noise profile:         %1\n", ProfileMethodText(o));
        if (matching) {
            text += SubstituteStringArg("Folder for matching profiles: %1\n",
                                        o.matchFromImageFolder ? std::string(InputFolders) : o.matchingFolder);
            text += SubstituteStringArg("Matching priorities:          %1\n",
                                        FormatPriorities(o.devicePriority, o.isoPriority, o.compressionPriority,
                                                         o.resolutionPriority, o.sharpnessPriority,
                                                         o.exposurePriority));
        }
        if (o.profileMethod == ProfileMethodSmart)
            text += SubstituteStringArg("Smart Profile preference:     %1\n", SmartKindText(o.smartKind));
        // This line has its own condition: it appears for Auto Match and for a profile file, but
        // not for Smart Profile, although that also prints the matching lines.
        if (o.profileMethod == ProfileMethodAutoMatch || o.profileMethod == ProfileMethodFile)
            text += SubstituteStringArg("Zedi Rere-Vaza:               %1\n", YesNo(o.autoFineTune));
        text += SubstituteStringArg("Filter preset:                %1\n",
                                    o.presetMethod == 1 ? o.presetPath : std::string("Default settings"));
        text += SubstituteStringArg("Output format:                %1\n", FormatText(o.outputFormat));
        // The quality and compression lines depend on the format, so a TIFF run prints neither.
        if (o.outputFormat == FileTypeJpeg)
            text += SubstituteIntArg("JPEG quality:                 %1\n", o.jpegQuality);
        if (o.outputFormat == FileTypePng)
            text += SubstituteIntArg("PNG compression level:        %1\n", o.pngCompression);
        text += SubstituteStringArg("Output bitdepth:              %1\n", BitDepthText(o.bitDepth));
        text += SubstituteStringArg("Output suffix:                %1\n", o.suffix);
        // Type 0 means the input folders; any other type prints the configured folder.
        text += SubstituteStringArg("Output folder:                %1\n",
                                    o.outputFolderType != 0 ? o.outputFolder : std::string(InputFolders));
        text += SubstituteStringArg("Preserve EXIF:                %1\n", YesNo(o.preserveMetadata));
        text += SubstituteStringArg("Allow overwrite:              %1\n", YesNo(o.overwrite));
        text += SubstituteStringArg("Preserve file timestamp:      %1\n", YesNo(o.preserveTimestamp));
    }
    text += ProcessorLine(use);
    text += "\n";
    return text;
}

void PrintSettingsSummary(const CommandLineOptions& options)
{
    PrintOut(options, SettingsSummaryText(options, CurrentProcessorUse()));
}

} // namespace Dovrin
