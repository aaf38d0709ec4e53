#pragma once
// A filter engine ready to run on one image: its profile measured from a
// noise-only area of the image in the given colour space, a preset of its
// own and the default filter parameters.

#include <cstdint>

#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/SyntheticScene.h"

class Image;

namespace filterimages {

struct ConfiguredEngine {
  NoiseProfile profile;
  FilterPreset preset;
  FilterEngine engine;
  ConfiguredEngine(const Image& source, const synthetic::Rect& area, int32_t space, const FilterPreset& p);
  ConfiguredEngine(const ConfiguredEngine&) = delete;
  ConfiguredEngine& operator=(const ConfiguredEngine&) = delete;
};

}  // namespace filterimages
