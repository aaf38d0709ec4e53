// Building the current profile from an area that holds only noise.

#include <cmath>
#include <cstring>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/memory/Memory.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ReferenceDispersion.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagBuildPlanes = 0x42504C4E;
constexpr uint32_t kTagSampleCode = 0x4253434F;
constexpr float kBuildStep = 0.14285715f;  // 1/7: six measurements and the dispersion

// Owns a buffer from the tagged allocator for one scope.
struct TaggedBuffer {
  explicit TaggedBuffer(int64_t bytes, uint32_t tag) : data(static_cast<uint8_t*>(Malloc(bytes, tag))) {}
  ~TaggedBuffer() { Free(data); }
  TaggedBuffer(const TaggedBuffer&) = delete;
  TaggedBuffer& operator=(const TaggedBuffer&) = delete;
  uint8_t* data;
};

// Codes the top-left w x h of the 8-bit area into the profile's sample.
// False when a coded plane would exceed what a profile file accepts.
bool StoreSample(NoiseProfile& profile, const Image& area8, int64_t w, int64_t h) {
  if (w > NoiseProfile::MaxSampleSide || h > NoiseProfile::MaxSampleSide) return false;
  const int64_t n = w * h;
  // Room for the coder's closing bytes too: a tiny plane codes longer than
  // 1.1 times its size.
  const int64_t capacity = static_cast<int64_t>(static_cast<double>(n) * 1.1) + 64;
  TaggedBuffer crop(n > 0 ? n : 1, kTagSampleCode);
  TaggedBuffer coded(3 * capacity, kTagSampleCode);
  const uint8_t* planes[3];
  int32_t sizes[3];
  for (int c = 0; c < 3; ++c) {
    const uint8_t* src = area8.plane[c];
    for (int64_t y = 0; y < h; ++y) std::memcpy(crop.data + y * w, src + y * area8.width, static_cast<size_t>(w));
    uint8_t* out = coded.data + c * capacity;
    const int64_t length = SampleImageCodec::Encode(crop.data, n, out, capacity);
    if (length > NoiseProfile::MaxSamplePlaneBytes || length >= capacity) return false;
    planes[c] = out;
    sizes[c] = static_cast<int32_t>(length);
  }
  profile.SetSample(planes, sizes, static_cast<int32_t>(w), static_cast<int32_t>(h));
  return true;
}

}  // namespace

void FilterEngine::MeasureBlockDispersion(const float* plane, int64_t width, int64_t height,
                                          const BandStatistics& whole, BlockDispersion& out,
                                          GrowingMemoryStack* stack) {
  MeasureBlockDispersionWithFloor(plane, width, height, whole, ReferenceDispersion(), out, stack);
}

int32_t FilterEngine::BuildProfile(const Image& area, uint8_t resetEqualizer) {
  ReferenceDispersion();  // computed once per process, before any work of this build
  ClearCancel();
  ResetProgress();
  if (profile == nullptr || !area.HoldsPixels()) return 0;
  NoiseProfile& target = *profile;
  const int64_t W = area.width;
  const int64_t H = area.height;
  const int64_t n = W * H;
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 0;

  // The working copy of the analysis block: written back only once every
  // measurement completed, so a cancelled build leaves the profile as it was.
  BandStatistics stats[NoiseProfile::BandStatisticsCount];
  BlockDispersion dispersion[NoiseProfile::ChannelCount];
  float mean[3] = {0.0f, 0.0f, 0.0f};
  bool clipped[3] = {false, false, false};

  GrowingMemoryStack stack;
  ScratchFrame frame(&stack);
  const int64_t planeBytes = FloatPlaneBytes(n);
  float* planes[6] = {};
  frame.Allocate(kTagBuildPlanes, &planes[0], planeBytes, &planes[1], planeBytes, &planes[2], planeBytes,
                 &planes[3], planeBytes, &planes[4], planeBytes, &planes[5], planeBytes, nullptr);
  area.CopyToFloat(planes[0], planes[1], planes[2]);
  ColourSpaceTable.forward[space](planes[0], planes[1], planes[2], planes[3], planes[4], planes[5], n);

  for (int i = 0; i < NoiseProfile::BandStatisticsCount; ++i) {
    MeasureBandStatistics(planes[i], W, H, stats[i], 4, -1, &stack);
    AddProgress(kBuildStep);
    if (PollCancel()) return 0;
  }
  area.Mean(mean[0], mean[1], mean[2]);
  area.DominantLevelFlags(clipped[0], clipped[1], clipped[2]);
  for (int c = 0; c < 3; ++c) MeasureBlockDispersion(planes[c], W, H, stats[c], dispersion[c], &stack);
  AddProgress(kBuildStep);
  frame.ReleaseAll();

  for (int i = 0; i < NoiseProfile::BandStatisticsCount; ++i) target.bandStats[i] = stats[i];
  for (int c = 0; c < 3; ++c) {
    target.blockDispersion[c] = dispersion[c];
    target.meanLevel[c] = mean[c];
    target.areaClipped[c] = clipped[c] ? 1 : 0;
  }
  target.hasProfile = 1;
  std::memset(target.hasProfilePad, 0, sizeof target.hasProfilePad);
  target.areaClippedPad = 0;
  // Set with the rest of the analysis block, so that the checksum below
  // covers it.
  target.scaleCount = static_cast<int32_t>(FineTuneScaleCount(W, H));

  if (resetEqualizer == 1) {
    target.equalizer.Reset();
    const float unit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int c = 0; c < 3; ++c)
      target.equalizer.points[c][BrightnessBin(mean[c])].Merge(unit, target.areaClipped[c],
                                                               target.equalizer.mergeMode, 1.0f);
  }

  // The sample is the whole area when a profile file can hold it; otherwise
  // its top-left part, 512 and then 256 pixels a side at most (a rebuild
  // measures the top-left 256 x 256 anyway).
  Image area8;
  target.FreeSample();
  if (area.CopyRect(0, 0, W, H, area8, BitDepth8)) {
    if (!StoreSample(target, area8, W, H) &&
        !StoreSample(target, area8, W < 512 ? W : 512, H < 512 ? H : 512))
      StoreSample(target, area8, W < 256 ? W : 256, H < 256 ? H : 256);
  }
  target.UpdateChecksum();
  return 1;
}
