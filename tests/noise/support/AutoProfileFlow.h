#pragma once
// Auto Profile as the command-line program runs it on one image: the
// uniform-area search, the build from the chosen area, the check of the
// built profile against the image's own noise, fine-tuning over the whole
// image and the filter with the default preset.

#include <cstdint>
#include <memory>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

namespace autoprofile {

struct Run {
  NoiseProfile profile;
  FilterPreset preset = FilterPreset::Default(1);
  FilterEngine engine;
  int32_t search = -1;  // FindUniformArea's status
  int64_t x = -1, y = -1, w = -1, h = -1;
  uint8_t limited = 0;  // the built profile's levels were lowered to the image's noise
  int32_t status = -1;  // search status after the check: 3 when it lowered levels
  Image output;

  Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

// mode 1 is the calibration-target search (no check against the image).
// False when the search found nothing or a step failed.
// The output keeps the image's sample format unless `outDepth` is given.
bool AutoProfile(Run& run, const Image& image, uint8_t mode = 0, bool fineTune = true, bool filter = true,
                 int outDepth = -1);

// Working channel `channel`'s level in band k at the equalizer point nearest
// `brightness`, as the filter's noise maps give it: its threshold times the
// RGB curves mixed as the maps mix them.
float FilteredBandLevel(const FilterEngine& engine, int channel, int k, float brightness);

// FNV-1a over bytes, for pinning results.
uint64_t Hash(const void* data, size_t n, uint64_t h = 1469598103934665603ull);
uint64_t HashProfile(const NoiseProfile& profile);
uint64_t HashImage(const Image& image);

}  // namespace autoprofile
