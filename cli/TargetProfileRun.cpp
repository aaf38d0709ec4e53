/*
 * Builds one noise profile from each input image and saves it to a file. For each image the steps
 * are load, size check, profile build, EXIF transfer, folder creation, naming and save. The first
 * step that fails reports an error on the runner and ends that image's turn, while warnings let it
 * go on. The loop then takes the next image, so one bad input does not stop the batch.
 */
#include "TargetProfileRun.h"

#include <exception>
#include <memory>
#include <vector>

#include "BatchRunner.h"
#include "CommandLineOptions.h"
#include "ConsoleOutput.h"
#include "ImageTurn.h"
#include "InputExpansion.h"
#include "OutputGuard.h"
#include "ProfileDestination.h"
#include "TextSubstitution.h"
#include "core/exif/ExifTexts.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/text/PresetProfileMessages.h"
#include "core/text/ProfileNames.h"
#include "core/imagefiles/ImageIO.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/autoprofile/TargetProfileBuild.h"

namespace Dovrin {

namespace {

// The largest EXIF block a profile holds.
constexpr std::size_t ExifTransferBytes = 786432;

// The source's EXIF block and device texts go into the profile. A block
// the writer cannot hold leaves the profile without EXIF data, unreported.
void TransferExif(ImageTurn& turn)
{
    // Both texts are written outside the try block, so they stay in the profile even when the EXIF
    // block itself fails.
    ExifDeviceText(turn.source.exif, turn.profile.deviceName, NoiseProfile::DeviceNameSize);
    ExifDetailsText(turn.source.exif, turn.profile.exifText, NoiseProfile::ExifTextSize);
    try {
        std::vector<uint8_t> buffer(ExifTransferBytes);
        const uint32_t length = turn.source.WriteExif(buffer.data(), static_cast<uint32_t>(buffer.size()));
        // A reported length above the buffer size is taken as 0, which keeps Assign from reading
        // past the buffer.
        turn.profile.exif.Assign(buffer.data(), length <= buffer.size() ? length : 0);
    } catch (const std::exception&) {
        turn.profile.exif.Clear();
    }
}

void BuildOneProfile(BatchRunner& runner, const std::string& path)
{
    const CommandLineOptions& o = runner.options;
    PrintOut(o, SubstituteStringArg("Building profile for %1...\n", path));

    // Each image gets a new turn, so no source, engine or profile state carries over from the one
    // before, and every early return frees it.
    std::unique_ptr<ImageTurn> turn(new ImageTurn);
    const ImageIOResult load = turn->source.Load(path.c_str(), false, true);
    if (load.code != 0) {
        ReportError(runner, ImageLoadErrorText(path, load.code, load.message));
        return;
    }
    const Image& image = turn->source;
    // Checked before the build, so that a small image gets its own message.
    if (!TargetShotLargeEnough(image)) {
        ReportError(runner,
                    "Image is too small to find a uniform area automatically.\nPlease prepare a larger photo or scan.");
        return;
    }
    TargetProfileHooks hooks;
    // Area codes 3 and 2 only warn, and other codes pass silently. The lambda holds the runner by
    // reference, which outlives the local hooks.
    hooks.areaFound = [&runner](int32_t area) {
        if (area == 3)
            ReportWarning(runner, "Dovrin cannot automatically find a uniform area.\nProfile quality may be low.");
        else if (area == 2)
            ReportWarning(runner,
                          "Dovrin could only find a small uniform area automatically.\nProfile quality may be low.");
    };
    // Every result but TargetProfileBuilt reports one error and returns before a folder or file is
    // made.
    switch (BuildTargetProfile(turn->engine, image, hooks)) {
    case TargetProfileBuilt:
        break;
    case TargetNoUniformArea:
        ReportError(runner, "Dovrin cannot automatically find a uniform area. Profile is not built.");
        return;
    case TargetFineTuneFailed:
        ReportError(runner, "Zedi rere-vaza failed.");
        return;
    default:
        ReportError(runner, "Auto profile failed.");
        return;
    }
    // Must come before Save, or the file would lack the device texts and the EXIF block.
    TransferExif(*turn);

    const std::string folder = ProfileFolderFor(path, o);
    // The folder is made only after a successful build, so a failed image leaves no empty folder
    // behind.
    if (!MakeFolderPath(folder)) {
        ReportError(runner, SubstituteStringArg("Could not create profile output folder: %1", folder));
        return;
    }
    std::string imageFolder, imageName;
    SplitFolderAndName(path, imageFolder, imageName);
    const bool hasExif = turn->source.exif.present != 0;
    bool nameRefused = false;
    // A name is proposed only when the source has EXIF data; otherwise an empty string goes in its
    // place.
    const std::string profilePath =
        ProfileFilePath(folder, imageName, hasExif,
                        hasExif ? ProposeProfileName(turn->source.exif, true, -1) : std::string(), &nameRefused);
    // A refused name is no error: profilePath is already set, and the save goes ahead with it.
    if (nameRefused)
        ReportWarning(runner, "The profile name proposed from the image's EXIF data is not a valid file name; "
                              "the image's file name is used instead.");
    const int32_t code = turn->profile.Save(profilePath.c_str(), true);
    if (code != 0) {
        ReportError(runner, ProfileSaveErrorText(profilePath, code));
        return;
    }
    PrintOut(o, "*** OK ***\n\n");
    // Reached only after a successful save, so failed images are not counted as built.
    ++runner.processed;
}

} // namespace

void BuildTargetProfiles(BatchRunner& runner)
{
    for (const std::string& image : runner.options.images)
        BuildOneProfile(runner, image);
}

} // namespace Dovrin
