/*
 * Loads a noise profile and, when loading reports that a rebuild is needed, has the filter engine
 * rebuild it with default settings.
 */
#include "ProfileFileLoad.h"

#include "noise/autoprofile/ProfileRebuild.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"

namespace Dovrin {

std::int32_t LoadProfileFile(NoiseProfile& profile, const std::string& path)
{
    bool needsRebuild = false;
    std::int32_t code = profile.Load(path.c_str(), needsRebuild);
    if (code == 0 && needsRebuild) {
        // Declared before the engine, which receives its address, so it outlives the engine.
        FilterPreset preset = FilterPreset::Default(1);
        FilterEngine engine;
        engine.SetProfile(&profile);
        engine.SetFilterParams(&kDefaultFilterParams);
        engine.SetPreset(&preset);
        if (engine.RebuildProfile() != RebuildDone) {
            // A failed rebuild leaves the caller an emptied profile with code 6.
            profile.ClearData();
            code = 6;
        }
    }
    return code;
}

} // namespace Dovrin
