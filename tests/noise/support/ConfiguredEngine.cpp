#include "noise/support/ConfiguredEngine.h"

#include "core/Image.h"
#include "noise/FilterParams.h"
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
