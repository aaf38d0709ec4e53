/*
 * Loads what the whole batch shares, then takes the images one after another through profile,
 * filter settings, filtering and saving. A profile or preset file that cannot be read ends the run
 * before the first image, while a failure inside one image is reported and the next image still
 * gets its turn. Each turn works on its own ImageTurn, whose engine reads the profile and preset
 * stored beside it. The output guard lives for the whole run and must know every input before the
 * first save.
 */
#include "FilterRun.h"

#include <cstdio>
#include <memory>

#include "BatchRunner.h"
#include "CommandLineOptions.h"
#include "ConsoleOutput.h"
#include "ImageTurn.h"
#include "InputExpansion.h"
#include "OutputGuard.h"
#include "ProfileFileLoad.h"
#include "SmartProfileStep.h"
#include "TextSubstitution.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/text/PresetProfileMessages.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/match/ProfileMatchErrorText.h"

namespace Dovrin {

const char* const ReplacesInputReason =
    "The file is an input image of this run.\nDovrin has NOT overwritten it.";
const char* const WrittenThisRunReason =
    "Another image of this run has already been saved to this file.\nDovrin has NOT overwritten it.";

namespace {

constexpr int MinAutoProfileSide = 128;

// Option 2 keeps the depth of the source; values other than 1, 2 and 3, such as 0, give 8 bits.
ImageBitDepth OutputBitDepth(int option, const Image& source)
{
    switch (option) {
    case 1: return BitDepth16;
    case 2: return source.bitDepth;
    case 3: return BitDepthFloat;
    default: return BitDepth8;
    }
}

// Profile of one image by the chosen method; false after reporting an error.
bool ObtainProfile(BatchRunner& runner, ImageTurn& turn, const std::string& path, const NoiseProfile& fileProfile)
{
    const CommandLineOptions& o = runner.options;
    switch (o.profileMethod) {
    case ProfileMethodAutoProfile: {
        // The engine was pointed at turn.profile when the turn was made, so the profile built here
        // needs no copying.
        const int status = AutoProfileImage(turn.engine, turn.source);
        // Kept for FilterOneImage, which must not repeat the warning about a non-uniform area when
        // the search has already given one.
        turn.autoProfileStatus = status;
        if (status == 4)
            ReportWarning(runner, "Auto profile could not automatically find a uniform area.\nProfile quality may be low.");
        else if (status == 3)
            ReportWarning(runner, "Auto profile could only find a small uniform area automatically.\nProfile quality may be low.");
        else if (status == 1 || status == 2) {
            ReportError(runner, "Auto profile failed.");
            return false;
        }
        return true;
    }
    case ProfileMethodAutoMatch: {
        std::string folder = o.matchingFolder;
        // The image's own folder replaces the configured one, and the error text below then names
        // the folder that was searched. The file name from the split is not used.
        if (o.matchFromImageFolder) {
            std::string name;
            SplitFolderAndName(path, folder, name);
        }
        const MatchingPriorities priorities = PrioritiesOf(o);
        std::string found;
        const int code =
            SharedProfileMatcher().FindMatchingProfile(priorities, turn.source, o.matchFromImageFolder, folder, found);
        if (code != 0) {
            ReportError(runner, ProfileMatchErrorText(path, folder, code, &turn.source));
            return false;
        }
        // The matcher only yields the path of a profile; it still has to be loaded, and that can
        // fail separately.
        const std::int32_t load = LoadProfileFile(turn.profile, found);
        if (load != 0) {
            ReportError(runner, ProfileLoadErrorText(found, load));
            return false;
        }
        return true;
    }
    case ProfileMethodSmart:
        return SmartProfileImage(runner, turn.engine, turn.profile, turn.source, path);
    default:
        // Every turn gets its own copy of the profile FilterImages loaded once, since the engine
        // works on turn.profile.
        turn.profile = fileProfile;
        return true;
    }
}

// Saves the filtered image. A failed save leaves nothing of its own behind
// (the encoders write a temporary file and move it into place only when
// complete), so whatever is at the path after a failure belongs to someone
// else, such as another run that saved there first, and is left alone.
ImageIOResult SaveOutput(ImageIO& output, const std::string& outputPath, const CommandLineOptions& o)
{
    return output.Save(outputPath.c_str(), o.preserveMetadata == 1, o.overwrite == 1, o.preserveTimestamp == 1);
}

// Every early return comes after an error report and leaves runner.processed as it was, so that
// counter covers saved images only.
void FilterOneImage(BatchRunner& runner, const std::string& path, const NoiseProfile& fileProfile,
                    const FilterPreset& filePreset, OutputGuard& guard)
{
    const CommandLineOptions& o = runner.options;
    PrintOut(o, SubstituteStringArg("Processing %1...\n", path));

    // Refused before any work: the save could only destroy data of this run.
    const std::string outputPath = OutputFilePath(path, o);
    const OutputGuard::Conflict conflict = guard.Check(outputPath);
    if (conflict != OutputGuard::NoConflict) {
        // Code 0 without a message supplies just the head of the save error; the guard's reason
        // completes it.
        ReportError(runner, ImageSaveErrorText(outputPath, 0, nullptr) +
                                (conflict == OutputGuard::ReplacesInput ? ReplacesInputReason : WrittenThisRunReason));
        return;
    }

    // Owned by the turn, so every return below frees the image and the engine before the next
    // image is loaded.
    std::unique_ptr<ImageTurn> turn(new ImageTurn);
    const ImageIOResult load = turn->source.Load(path.c_str(), false, true);
    if (load.code != 0) {
        ReportError(runner, ImageLoadErrorText(path, load.code, load.message));
        return;
    }
    if (!ObtainProfile(runner, *turn, path, fileProfile))
        return;
    // Auto Profile is fine-tuned even when the option is off, and in mode 0. The other methods run
    // it only on request, in mode 1.
    if (o.autoFineTune == 1 || o.profileMethod == ProfileMethodAutoProfile) {
        const int mode = o.profileMethod == ProfileMethodAutoProfile ? 0 : 1;
        if (!turn->engine.AutoFineTune(turn->source, mode, nullptr, nullptr, nullptr, nullptr, nullptr)) {
            ReportError(runner, "Zedi rere-vaza failed.");
            return;
        }
    }
    // A profile read from texture rather than noise is lowered to the
    // image's own noise before it is used; that earns the warning of an area
    // that is not uniform, unless the search already gave one.
    if (o.profileMethod == ProfileMethodAutoProfile && turn->engine.LimitProfileToNoise(turn->source) == 1 &&
        turn->autoProfileStatus == 0)
        ReportWarning(runner, "Auto profile could not automatically find a uniform area.\nProfile quality may be low.");
    // Otherwise the default preset from ImageTurn stays. The engine holds a pointer to
    // turn->preset, so the assignment reaches it without another SetPreset.
    if (o.presetMethod == 1)
        turn->preset = filePreset;

    ImageIO output;
    // Either option alone needs the source's data in the output; SaveOutput then passes on which
    // of the two was asked for.
    if (o.preserveMetadata == 1 || o.preserveTimestamp == 1)
        output.CopyMetadata(turn->source);
    if (!turn->engine.Filter(turn->source, output, OutputBitDepth(o.bitDepth, turn->source))) {
        ReportError(runner, "Filtration failed.");
        return;
    }
    // One field serves as JPEG quality or PNG compression, depending on the format; other formats
    // keep the value ImageIO starts with. It is narrowed to int8_t, so an option above 127 would
    // not fit.
    if (o.outputFormat == FileTypeJpeg)
        output.quality = static_cast<int8_t>(o.jpegQuality);
    else if (o.outputFormat == FileTypePng)
        output.quality = static_cast<int8_t>(o.pngCompression);
    const ImageIOResult save = SaveOutput(output, outputPath, o);
    if (save.code != 0) {
        ReportError(runner, ImageSaveErrorText(outputPath, save.code, save.message));
        return;
    }
    // Remembered only after a successful save, so a failed one does not block a later image with
    // the same output path.
    guard.RememberWritten(outputPath);
    PrintOut(o, "*** OK ***\n\n");
    ++runner.processed;
}

} // namespace

MatchingPriorities PrioritiesOf(const CommandLineOptions& o)
{
    MatchingPriorities p;
    p.device = o.devicePriority;
    p.iso = o.isoPriority;
    p.compression = o.compressionPriority;
    p.resolution = o.resolutionPriority;
    p.sharpness = o.sharpnessPriority;
    p.exposure = o.exposurePriority;
    return p;
}

int AutoProfileImage(FilterEngine& engine, const Image& image)
{
    engine.ClearCancel();
    // One short side is enough to refuse: an image of 127 by 4000 returns 2 without a search.
    if (image.width < MinAutoProfileSide || image.height < MinAutoProfileSide)
        return 2;
    int64_t x = 0, y = 0, w = 0, h = 0;
    // The search's codes differ from the ones returned here: 1 (nothing found) becomes 2, 2 (small
    // area) becomes 3, and 3 becomes 4. A failure to copy or build the area returns 1 before the
    // last two are looked at.
    const int area = engine.FindUniformArea(image, 0, x, y, w, h);
    if (area == 1)
        return 2;
    Image areaImage;
    if (!image.CopyRect(x, y, w, h, areaImage, image.bitDepth) || !engine.BuildProfile(areaImage, 1))
        return 1;
    if (area == 3)
        return 4;
    if (area == 2)
        return 3;
    return 0;
}

void FilterImages(BatchRunner& runner)
{
    const CommandLineOptions& o = runner.options;
    NoiseProfile fileProfile;
    if (o.profileMethod == ProfileMethodFile) {
        const std::int32_t code = LoadProfileFile(fileProfile, o.profilePath);
        if (code != 0) {
            ReportError(runner, ProfileLoadErrorText(o.profilePath, code));
            return;
        }
    }
    // Replaced by the preset file only when presetMethod is 1; FilterOneImage tests the same
    // condition before using it.
    FilterPreset filePreset = FilterPreset::Default(1);
    if (o.presetMethod == 1) {
        const std::int32_t code = LoadFilterPreset(filePreset, o.presetPath.c_str());
        if (code != 0) {
            ReportError(runner, PresetLoadErrorText(o.presetPath, code));
            return;
        }
    }

    // All inputs are registered before the first image is processed. Otherwise the output of the
    // first image could replace the third one before it had been loaded.
    OutputGuard guard;
    for (const std::string& image : o.images)
        guard.AddInput(image);

    ProfileMatcher& matcher = SharedProfileMatcher();
    // The matcher is shared by the whole process, so batch mode is switched off again once the
    // loop is done.
    matcher.SetBatchMode(true);
    for (const std::string& image : o.images)
        FilterOneImage(runner, image, fileProfile, filePreset, guard);
    matcher.SetBatchMode(false);
}

} // namespace Dovrin
