#pragma once

#include "core/exif/ExifSummary.h"

#include <cstdint>
#include <string>

namespace Dovrin {

// The file name proposed for a new noise profile: the device model (or
// "Unknown device") made fit for a file name, then the ISO level, or with
// `detailed` the shooting conditions in parentheses; `qualityNumber` -1
// adds none. Empty when the summary is not present.
std::string ProposeProfileName(const ExifSummary& summary, bool detailed, int64_t qualityNumber);

}  // namespace Dovrin
