#pragma once
// The profiling of one calibration-target shot, shared by the desktop batch
// profiler and DovrinCL's calibration-target run: a uniform area found in
// calibration-target mode, a new profile built from it, and Zedi Rere-Vaza
// over the whole shot. The callers report each outcome in their own words.

#include <cstdint>
#include <functional>

#include "core/image/Image.h"

class FilterEngine;

namespace Dovrin {

// The search for a uniform area needs at least this many pixels each way.
constexpr int64_t MinTargetShotSide = 128;

inline bool TargetShotLargeEnough(const Image& image)
{
    return image.width >= MinTargetShotSide && image.height >= MinTargetShotSide;
}

enum TargetProfileStatus : int32_t {
    TargetProfileBuilt = 0,
    TargetNoUniformArea = 1,  // the area search found nothing; no profile
    TargetBuildFailed = 2,    // the area could not be cut out or built from
    TargetFineTuneFailed = 3, // Zedi Rere-Vaza did not complete
    TargetCancelled = 4,      // a stop was seen after one of the steps
};

struct TargetProfileHooks {
    // Polled after each engine step; true ends the work as cancelled. Null:
    // never.
    std::function<bool()> stopRequested;
    // Told the area search's status (0 found, 2 only a small area, 3 no
    // large area) before the profile is built from that area.
    std::function<void(int32_t areaStatus)> areaFound;
};

// Builds the engine's current profile from `image` (at least
// MinTargetShotSide each way) and records the image's content fingerprint
// in it as its source. The profile's EXIF data is left to the caller.
TargetProfileStatus BuildTargetProfile(FilterEngine& engine, const Image& image, const TargetProfileHooks& hooks);

} // namespace Dovrin
