// Synthetic noise and the flat-patch profile shared by the filter benchmarks.
// Header-only: every benchmark program is built from its one .cpp file.

#pragma once

#include <cstdint>
#include <memory>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/profile/NoiseProfile.h"

namespace bench {

// Near-Gaussian noise from the sum of four uniform values: cheap enough for
// tens of millions of samples.
class NoiseSource {
 public:
  explicit NoiseSource(uint32_t seed) : state(seed | 1) {}
  float Next() {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      sum += static_cast<float>(state & 0xFFFF) * (1.0f / 65536.0f);
    }
    return (sum - 2.0f) * 1.7320508f;  // unit variance
  }

 private:
  uint32_t state;
};

// The profile as a build from the flat `patch` x `patch` area at the top left
// of `im` would measure it.
inline void MeasureFlatPatch(const Image& im, int64_t patch, NoiseProfile& profile) {
  Image area;
  im.CopyRect(0, 0, patch, patch, area, BitDepthFloat);
  const int64_t n = patch * patch;
  std::unique_ptr<float[]> planes(new float[6 * n]);
  float* p[6];
  for (int k = 0; k < 6; ++k) p[k] = planes.get() + k * n;
  area.CopyToFloat(p[0], p[1], p[2]);
  profile.colourSpace = 1;
  ColourSpaceTable.forward[1](p[0], p[1], p[2], p[3], p[4], p[5], n);
  GrowingMemoryStack stack;
  for (int k = 0; k < 6; ++k) MeasureBandStatistics(p[k], patch, patch, profile.bandStats[k], 4, -1, &stack);
  profile.equalizer.Reset();
  profile.hasProfile = 1;
}

}  // namespace bench
