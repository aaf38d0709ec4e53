#pragma once

#include <cstdint>
#include <string>

#include "core/exif/ExifSummary.h"

// What the profile matcher keeps of one profile file: enough to score it
// against an image without loading the file again while its stamp holds.
struct ProfileInfo {
    std::string path;
    int64_t stamp = 0;                   // modification time in seconds; 0 when unknown
    Dovrin::ExifSummary summary = {};    // parsed from the profile's EXIF block
    uint32_t sourceFingerprint = 0;      // content fingerprint of the image it was built from
};
