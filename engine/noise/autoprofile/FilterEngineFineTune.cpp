// Fine-tuning the equalizer from one selected area, and the per-channel
// uniformity check of such an area.

#include <cmath>
#include <memory>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ProfileMeasures.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagFineTunePlanes = 0x4654504C;
constexpr uint32_t kTagUniformityPlanes = 0x43415550;
constexpr float kFineTuneStep = 0.33333334f;

}  // namespace

int32_t FilterEngine::FineTune(const Image& area, GrowingMemoryStack* stack) {
  ClearCancel();
  ResetProgress();
  const int64_t W = area.width;
  const int64_t H = area.height;
  const int64_t J = FineTuneScaleCount(W, H);
  // An area under 16 pixels a side has no band to measure: there is no scale
  // to store, and the profile stays as it is.
  if (profile == nullptr || J == 0 || !area.HoldsPixels()) return 0;

  std::unique_ptr<GrowingMemoryStack> ownStack;
  if (stack == nullptr) {
    ownStack = std::make_unique<GrowingMemoryStack>();
    stack = ownStack.get();
  }
  ScratchFrame frame(stack);
  const int64_t planeBytes = FloatPlaneBytes(W * H);
  float* planes[3] = {};
  frame.Allocate(kTagFineTunePlanes, &planes[0], planeBytes, &planes[1], planeBytes, &planes[2], planeBytes,
                 nullptr);
  area.CopyToFloat(planes[0], planes[1], planes[2]);

  BandStatistics measured[3];
  for (int c = 0; c < 3; ++c) {
    MeasureBandStatistics(planes[c], W, H, measured[c], J, 0, stack);
    AddProgress(kFineTuneStep);
    if (PollCancel()) return 0;
  }
  frame.ReleaseAll();

  float ratio[3][4];
  float scale[3];
  for (int c = 0; c < 3; ++c) {
    double sum = 0.0;
    for (int64_t i = 0; i < J; ++i) {
      ratio[c][i] = measured[c][4 + i] / profile->bandStats[c][4 + i];
      sum += ratio[c][i];
    }
    const double m = sum / static_cast<double>(J);
    // A profile without levels in these bands (or a measurement of
    // non-finite samples) gives no meaningful scale; storing one would
    // corrupt the equalizer. A scale beyond what a point may hold (a profile
    // of almost no noise) would make the saved profile unreadable.
    if (!std::isfinite(m) || !(m > 0.0) || m > double(EqPoint::MaxMagnitude)) return 0;
    for (int64_t i = 0; i < 4; ++i) ratio[c][i] = i < J ? static_cast<float>(ratio[c][i] / m) : 1.0f;
    scale[c] = static_cast<float>(m);
  }

  float mean[3] = {0.0f, 0.0f, 0.0f};
  bool clipped[3] = {false, false, false};
  area.Mean(mean[0], mean[1], mean[2]);
  area.DominantLevelFlags(clipped[0], clipped[1], clipped[2]);
  ProfileEqualizer& eq = profile->equalizer;
  eq.SaveUndo();
  eq.StoreMeasurement(ratio[0], ratio[1], ratio[2], scale[0], scale[1], scale[2], mean[0], mean[1], mean[2],
                      clipped[0] ? 1 : 0, clipped[1] ? 1 : 0, clipped[2] ? 1 : 0);
  return 1;
}

void FilterEngine::CheckAreaUniformity(const Image& area, uint8_t flags[3]) {
  flags[0] = flags[1] = flags[2] = 1;
  const int64_t W = area.width;
  const int64_t H = area.height;
  const int64_t bands = FineTuneScaleCount(W, H);
  if (bands == 0 || !area.HoldsPixels()) return;
  const int32_t space = profile != nullptr && IsValidColourSpace(profile->colourSpace) ? profile->colourSpace : 0;
  GrowingMemoryStack stack;
  ScratchFrame frame(&stack);
  const int64_t planeBytes = FloatPlaneBytes(W * H);
  float* planes[3] = {};
  frame.Allocate(kTagUniformityPlanes, &planes[0], planeBytes, &planes[1], planeBytes, &planes[2], planeBytes,
                 nullptr);
  area.CopyToFloat(planes[0], planes[1], planes[2]);
  ColourSpaceTable.forward[space](planes[0], planes[1], planes[2], planes[0], planes[1], planes[2], W * H);
  for (int c = 0; c < 3; ++c) {
    BandStatistics s;
    MeasureBandNoise(planes[c], W, H, s, bands);
    flags[c] = ProfileUniformity(s, LumaChannelFlags[space][c]) > 0.5f ? 1 : 0;
  }
}
