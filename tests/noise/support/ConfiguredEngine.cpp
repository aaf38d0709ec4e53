/*
 * Measures the profile first, then hands the engine the addresses of this object's own profile and
 * preset, which is why the object must stay in place.
 */
#include "noise/support/ConfiguredEngine.h"

#include "core/image/Image.h"
#include "noise/stages/FilterParams.h"
#include "noise/support/FilterImages.h"

namespace filterimages {

ConfiguredEngine::ConfiguredEngine(const Image& source, const synthetic::Rect& area, int32_t space,
                                   const FilterPreset& p)
    : preset(p) {
  MeasureProfile(profile, source, area, space);
  engine.SetProfile(&profile);
  engine.SetFilterParams(&kDefaultFilterParams);
  engine.SetPreset(&preset);
}

}  // namespace filterimages
