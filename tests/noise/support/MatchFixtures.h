#pragma once
// Profiles with EXIF facts for the matching tests: EXIF blocks of a made-up
// camera, profile files that carry them, and file stamps set explicitly so
// that no test waits for the clock.

#include <cstdint>
#include <string>
#include <vector>

#include "core/exif/ExifSummary.h"

namespace matching {

struct Shot {
    std::string make = "Zeta";
    std::string model = "Z100";
    uint16_t iso = 400;
    uint32_t width = 4000;
    uint32_t height = 3000;
    uint32_t exposureDenominator = 125;  // exposure 1 / this second
};

// A little-endian EXIF block: make and model in the main directory, an EXIF
// sub-directory with ISO, exposure time and pixel size.
std::vector<uint8_t> ExifBlock(const Shot& shot);

// The summary the engine reads from ExifBlock(shot).
Dovrin::ExifSummary Summary(const Shot& shot);

// Saves a small profile at `path` with the shot's EXIF block (none when
// `shot` is null) and the given source fingerprint; asserts the save.
void WriteProfile(const std::string& path, const Shot* shot, uint32_t fingerprint);

// Sets the modification time of a file or folder (seconds since 1970).
void SetStamp(const std::string& path, int64_t seconds);

} // namespace matching
