/*
 * Builds the message text for a failed save or load of a preset or a profile. Each public function
 * maps its numeric code to a reason string and passes that, the path and its own lead-in to
 * WithHeader, which joins them. Nothing is kept between calls, so the result depends on the
 * arguments alone.
 */
#include "core/text/PresetProfileMessages.h"

namespace Dovrin {

namespace {

// Shared by both save functions; the next two are shared by both load functions.
const char* const InUse = "Cannot write to specified file because it is used by another application.";
const char* const Missing = "Specified file does not exist on the hard drive.";
const char* const ReadError = "File reading error or format error.";

// An empty path drops the whole header, lead-in included, and leaves the bare reason. The reason
// must not be null, because it is appended to a std::string.
std::string WithHeader(const char* leadIn, const std::string& path, const char* reason) {
    std::string text;
    if (!path.empty()) text = leadIn + path + ".\n\n";
    return text + reason;
}

}  // namespace

std::string PresetSaveErrorText(const std::string& path, int32_t code) {
    // Any code but 1 and 2, zero included, gives an empty reason. The text then ends after the
    // header's blank line, or is empty altogether when the path is empty too.
    const char* reason = code == 1 ? InUse : code == 2 ? "Error during saving preset to the hard drive." : "";
    return WithHeader("Dovrin tried to save filter preset to file:\n", path, reason);
}

std::string ProfileSaveErrorText(const std::string& path, int32_t code) {
    const char* reason = code == 1 ? InUse : code == 2 ? "Error during saving profile to the hard drive." : "";
    return WithHeader("Dovrin tried to save device noise profile to file:\n", path, reason);
}

std::string PresetLoadErrorText(const std::string& path, int32_t code) {
    // Starts as an empty string rather than null, so an unlisted code can still be handed to
    // WithHeader.
    const char* reason = "";
    switch (code) {
    case 1: reason = Missing; break;
    case 2: reason = ReadError; break;
    case 3: reason = "Specified file is not valid preset file."; break;
    case 4:
        reason = "Specified file contains a preset saved by an older version of Dovrin.\nIt cannot be used with this "
                 "version of the software.";
        break;
    case 5:
        reason = "Specified file contains a preset saved by a newer version of Dovrin.\nIt cannot be used with this "
                 "version of the software.";
        break;
    default: break;
    }
    // The load lead-ins end in a space after the line break, so the path appears indented by one
    // space; the save lead-ins have no such space.
    return WithHeader("Dovrin tried to load filter preset from file:\n ", path, reason);
}

std::string ProfileLoadErrorText(const std::string& path, int32_t code) {
    const char* reason = "";
    switch (code) {
    case 1: reason = Missing; break;
    case 2: reason = ReadError; break;
    case 3: reason = "Specified file is not valid device noise profile file."; break;
    case 4:
        reason = "Specified file contains a device noise profile built with \nan older version of Dovrin.\nIt cannot "
                 "be used with this version of the software.";
        break;
    case 5:
        reason = "Specified file contains a device noise profile built with \na newer version of Dovrin.\nIt cannot be "
                 "used with this version of the software.";
        break;
    // Code 6 has a text for profiles alone; PresetLoadErrorText treats it as unlisted and returns
    // just the header.
    case 6:
        reason = "Dovrin tried to load and automatically re-build a device noise profile\nbuilt with an older version "
                 "of the software.\n\nRe-building this profile is impossible because it does not contain\na noise "
                 "sample necessary for noise analysis.";
        break;
    default: break;
    }
    return WithHeader("Dovrin tried to load device noise profile from file:\n ", path, reason);
}

}  // namespace Dovrin
