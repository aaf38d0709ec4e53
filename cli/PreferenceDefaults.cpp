/*
 * Completes the options the command line left open, partly from the stored preferences and partly
 * from fixed values, and checks that the result fits together. The steps depend on their order:
 * the profile method must be settled before fine tuning, matching and Smart Profile, and the
 * output format before quality, compression and bit depth. A problem adds a message and the steps
 * go on, so one call can report several. Only a failed opening of the preferences ends the work
 * early.
 */
#include "PreferenceDefaults.h"

#include "CommandLineParser.h"
#include "RegistryReader.h"
#include "TextSubstitution.h"

#include "core/settings/PreferenceRules.h"

namespace Dovrin {

namespace {

// Smart Profile also takes the matching folder and priorities, although matchedOrLoaded below
// leaves it out for fine tuning.
bool UsesMatching(int method)
{
    return method == ProfileMethodAutoMatch || method == ProfileMethodSmart;
}

// The on/off options hold 1 for on and 2 for off; 0 is kept for "not given", so a preference that
// is off must not be stored as 0.
int OnOff(bool value)
{
    return value ? 1 : 2;
}

} // namespace

void ApplyPreferenceDefaults(CommandLineOptions& options, std::vector<std::string>& errors)
{
    RegistryReader reader;
    ApplyPreferenceDefaults(options, errors, reader);
}

void ApplyPreferenceDefaults(CommandLineOptions& o, std::vector<std::string>& errors,
                             BaseRegistryReader& reader)
{
    // Comes before any change, so on failure the options still carry their unspecified marks and
    // are not ready for use.
    if (!reader.Open()) {
        AddMessage(errors, "Could not read the application preferences");
        return;
    }

    // 1. Profile method. The profile file of the preferences is only taken
    // with the method of the preferences: a typed profile file stays.
    if (o.profileMethod == UnspecifiedProfileMethod) {
        o.profileMethod = reader.ReadInt("DefProfileMethod", 0);
        if (o.profileMethod == ProfileMethodFile) {
            o.profilePath = reader.ReadString("DefaultNoiseProfile", "");
            if (o.profilePath.empty())
                AddMessage(errors, "Could not read the noise profile's file name from the application preferences");
        }
    }
    // Smart Profile is a method the desktop application stores as a default
    // too, and this program runs it; only unknown values are refused.
    if (o.profileMethod != ProfileMethodAutoProfile && o.profileMethod != ProfileMethodAutoMatch &&
        o.profileMethod != ProfileMethodFile && o.profileMethod != ProfileMethodSmart)
        AddMessage(errors, "Could not determine the way to obtain a noise profile");

    // 2.-4. Zedi Rere-Vaza.
    const bool matchedOrLoaded = o.profileMethod == ProfileMethodAutoMatch || o.profileMethod == ProfileMethodFile;
    // The preference is read only for methods that allow fine tuning to be on, so a stored "on"
    // cannot trigger the first check below when the method is Auto Profile or Smart Profile. When
    // no value is stored, the option stays 0 and passes both checks.
    if (o.autoFineTune == 0 && matchedOrLoaded) {
        bool found = false;
        const bool on = reader.ReadBool("DefAutoFineTine", false, found);
        if (found)
            o.autoFineTune = OnOff(on);
    }
    if (o.autoFineTune == 1 && !matchedOrLoaded)
        AddMessage(errors, "--auto-fine-tune may be specified only if noise profile is matched or loaded from file");
    if (o.autoFineTune == 2 && o.profileMethod == ProfileMethodAutoProfile)
        AddMessage(errors, "--auto-fine-tune cannot be disabled if noise profile is built automatically");

    // 5. Matching.
    if (UsesMatching(o.profileMethod)) {
        // An empty folder is accepted when profiles are looked for beside the image, so the error
        // needs both preferences to be lacking.
        if (o.matchingFolderUnspecified) {
            o.matchingFolder = reader.ReadString("MatchingProfileDir", "");
            o.matchFromImageFolder = reader.ReadBool("MatchProfileFromImageDir", false);
            if (!o.matchFromImageFolder && o.matchingFolder.empty())
                AddMessage(errors, "Folder to look for profiles (for profile matching) is not specified in the application preferences");
        }
        // The six priorities share one flag and are replaced as a set; typed ones are never mixed
        // with stored ones.
        if (o.prioritiesUnspecified) {
            o.devicePriority = reader.ReadInt("DevicePriority", 3);
            o.isoPriority = reader.ReadInt("ISOPriority", 2);
            o.compressionPriority = reader.ReadInt("CompressionPriority", 1);
            o.resolutionPriority = reader.ReadInt("ResolutionPriority", 1);
            o.sharpnessPriority = reader.ReadInt("SharpnessPriority", 1);
            o.exposurePriority = reader.ReadInt("ExposurePriority", 1);
        }
    } else if (!o.matchingFolderUnspecified || !o.prioritiesUnspecified) {
        // Reached only through typed options, since the matching preferences are not read for the
        // other methods.
        AddMessage(errors, "Matching folder and/or priorities are allowed only for Auto Match and Smart Profile");
    }

    // 6. Smart Profile.
    if (o.profileMethod == ProfileMethodSmart) {
        if (o.smartKindUnspecified) {
            // The value already in the options serves as the fallback, so the default kind is not
            // repeated here. The check covers the stored number only.
            o.smartKind = reader.ReadInt("SmartProfileKind", o.smartKind);
            if (!IsSmartProfileKind(o.smartKind))
                AddMessage(errors, SubstituteIntArg("Unsupported Smart Profile preference: %1. Auto, AP or AM expected", o.smartKind));
        }
    } else if (!o.smartKindUnspecified) {
        AddMessage(errors, "Smart Profile settings are allowed only if --smart-profile presents");
    }

    // 7. Preset.
    if (o.presetMethod == UnspecifiedPresetMethod) {
        o.presetMethod = reader.ReadInt("DefPresetMethod", 0);
        if (o.presetMethod == 1) {
            o.presetPath = reader.ReadString("DefaultPreset", "");
            if (o.presetPath.empty())
                AddMessage(errors, "Could not read the filter preset's file name from the application preferences");
        }
    }
    // Stands outside the block above, so a method given on the command line is checked as well.
    if (!IsDefaultPresetMethod(o.presetMethod))
        AddMessage(errors, SubstituteIntArg("Unsupported way to obtain a filter preset is specified in the application preferences: %1", o.presetMethod));

    // 8.-9. Output format, JPEG quality and PNG compression.
    if (o.outputFormat == UnspecifiedOutputFormat)
        o.outputFormat = 2;
    // Formats 2, 3 and 4 are JPG, TIFF and PNG, as the messages show. The format is already
    // settled here, so a typed compression without a typed format is refused: the format has
    // become 2, not 4.
    if (o.outputFormat == 2) {
        if (o.qualityUnspecified)
            o.jpegQuality = 91;
    } else if (!o.qualityUnspecified) {
        AddMessage(errors, "--output-quality is allowed only if output image format is JPG");
    }
    if (o.outputFormat == 4) {
        if (o.compressionUnspecified)
            o.pngCompression = 6;
    } else if (!o.compressionUnspecified) {
        AddMessage(errors, "--output-compression is allowed only if output image format is PNG");
    }

    // 10. Bit depth.
    if (o.bitDepth == UnspecifiedBitDepth)
        o.bitDepth = 0;
    // Depth 3 means 32 bits and 1 means 16, while 0 passes with every format. A typed 16 without a
    // typed format is refused, because the format has become JPG.
    if (o.bitDepth == 3 && o.outputFormat != 3)
        AddMessage(errors, "--output-bitdepth=32 may be specified for TIFF format only");
    else if (o.bitDepth == 1 && o.outputFormat != 3 && o.outputFormat != 4)
        AddMessage(errors, "--output-bitdepth=16 may be specified for TIFF or PNG formats only");

    // 11. Suffix.
    if (o.suffixUnspecified) {
        o.suffix = reader.ReadString("FilteredSuffix", "_filtered");
        o.suffixUnspecified = false;
    }
    // Applies to stored and typed suffixes alike. OutputFilePath puts the suffix straight into the
    // path, so a "/" in it would change the folder.
    if (SuffixHasForbiddenCharacters(o.suffix))
        AddMessage(errors, "Output suffix must not contain the following characters: <, >, :, \", *, /, \\, |, ?");

    // 12. Output folder.
    if (o.outputFolderUnspecified) {
        // Held in a local first, so an unknown number is reported without reaching
        // outputFolderType.
        const int type = reader.ReadInt("DefOutputFolderType", 0);
        if (type == 1) {
            o.outputFolder = reader.ReadString("DefOutputDir", "");
            o.outputFolderType = 1;
        } else if (type == 0) {
            o.outputFolderType = 0;
        } else {
            AddMessage(errors, SubstituteIntArg("Incorrect output folder is specified in the application preferences: %1", type));
        }
        o.outputFolderUnspecified = false;
    }

    // 13. Metadata, overwriting and time stamps.
    if (o.preserveMetadata == 0)
        o.preserveMetadata = OnOff(reader.ReadBool("PreserveEXIF", true));
    // When nothing is stored, overwriting and keeping time stamps are off, while metadata above is
    // kept.
    if (o.overwrite == 0)
        o.overwrite = OnOff(reader.ReadBool("AllowOverwritingFiles", false));
    if (o.preserveTimestamp == 0)
        o.preserveTimestamp = OnOff(reader.ReadBool("PreserveFileTimestamp", false));
}

std::string FormatPriorities(int device, int iso, int compression, int resolution, int sharpness,
                             int exposure)
{
    std::string text;
    // The range test comes before the digit is built; without it a priority of 12 would print as
    // "<", the character twelve places after "0".
    for (const int p : {device, iso, compression, resolution, sharpness, exposure})
        text += IsMatchingPriority(p) ? static_cast<char>('0' + p) : '?';
    return text;
}

} // namespace Dovrin
