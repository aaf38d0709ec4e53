/*
 * Measures how far small blocks of pure noise stray from the statistics of their whole plane.
 * ReferenceDispersion fills the synthetic plane, measures it whole and passes that record on as
 * the area to compare with, so the whole measurement has to come first.
 * MeasureBlockDispersionWithFloor accumulates squared mismatches per entry over the blocks and
 * turns them into RMS values no lower than the given floor.
 */
#include "noise/measure/ReferenceDispersion.h"

#include <cmath>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ProfileMath.h"
#include "noise/profile/BandStatistics.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagDispersionBlock = 0x44535042;
constexpr int64_t kSyntheticSide = 256;
constexpr int64_t kBlock = 32;

void AddSquare(double& acc, float mismatch) { acc += double(mismatch) * double(mismatch); }

}  // namespace

void FillSyntheticNoisePlane(float* plane) {
  uint32_t s = 0x12345678u;
  for (int64_t i = 0; i < kSyntheticSide * kSyntheticSide; ++i) {
    const uint32_t s1 = StepHash(s);
    const uint32_t s2 = StepHash(s1);
    const uint32_t s3 = StepHash(s2);
    const uint32_t s4 = StepHash(s3);
    plane[i] = static_cast<float>((s1 & 63u) + (s2 & 63u) + (s3 & 63u) + (s4 & 63u));
    s = s4;
  }
}

const BlockDispersion& ReferenceDispersion() {
  // A function-local static is initialised exactly once even when several
  // threads build their first profile at the same time.
  static const BlockDispersion reference = [] {
    std::vector<float> plane(kSyntheticSide * kSyntheticSide);
    FillSyntheticNoisePlane(plane.data());
    GrowingMemoryStack stack;
    BandStatistics whole;
    MeasureBandStatistics(plane.data(), kSyntheticSide, kSyntheticSide, whole, 4, -1, &stack);
    // A floor of zero lets the plane's own dispersion through unchanged.
    BlockDispersion zero{};
    BlockDispersion result{};
    MeasureBlockDispersionWithFloor(plane.data(), kSyntheticSide, kSyntheticSide, whole, zero, result, &stack);
    return result;
  }();
  return reference;
}

void MeasureBlockDispersionWithFloor(const float* plane, int64_t width, int64_t height, const BandStatistics& area,
                                     const BlockDispersion& floor, BlockDispersion& out, GrowingMemoryStack* stack) {
  double acc[BlockDispersion::kCount] = {};
  // Blocks start every 16 samples. A side of 256 gives 14 starts, the last at 208; a side under 48
  // gives none, and the floor is returned.
  const int64_t columns = (width - kBlock) / 16;
  const int64_t rows = (height - kBlock) / 16;
  if (columns > 0 && rows > 0) {
    ScratchFrame frame(stack);
    float* block = nullptr;
    frame.Allocate(kTagDispersionBlock, &block, kBlock * kBlock * 4, nullptr);
    BandStatistics blk;
    for (int64_t u = 0; u < columns; ++u) {
      for (int64_t v = 0; v < rows; ++v) {
        const float* src = plane + (16 * v) * width + 16 * u;
        for (int64_t y = 0; y < kBlock; ++y)
          for (int64_t x = 0; x < kBlock; ++x) block[y * kBlock + x] = src[y * width + x];
        // Each block is measured for two bands and direction mode 2 alone; the area record must
        // already hold the same entries.
        MeasureBandStatistics(block, kBlock, kBlock, blk, 2, 2, stack);
        // Ratios are compared with ratios, so a block whose levels are all twice the area's counts
        // as no mismatch.
        AddSquare(acc[0], RatioMismatch(blk[5] / blk[4], area[5] / area[4]));
        for (int d = 0; d < 8; ++d) {
          AddSquare(acc[1 + d], RatioMismatch(blk[120 + d] / area[120 + d], blk[152] / area[152]));
          AddSquare(acc[9 + d], RatioMismatch(blk[128 + d] / area[128 + d], blk[153] / area[153]));
        }
        for (int b = 0; b < 2; ++b) {
          for (int k = 0; k < 8; ++k) {
            const float x = blk[8 + 8 * b + k];
            const float y = area[8 + 8 * b + k];
            // Negative marks an unmeasured entry; the remaining k of this band add nothing for
            // this block.
            if (x < 0.0f || y < 0.0f) break;
            AddSquare(acc[17 + 8 * b + k], RatioMismatch(x, y));
          }
          AddSquare(acc[33 + b], RatioMismatch(blk[b] / blk[4 + b], area[b] / area[4 + b]));
        }
      }
    }
  }
  // Both counts are tested because two negative ones would multiply to a positive count.
  const double count = static_cast<double>(columns > 0 && rows > 0 ? columns * rows : 0);
  for (int i = 0; i < BlockDispersion::kCount; ++i) {
    const float rms = count > 0 ? static_cast<float>(std::sqrt(acc[i] / count)) : floor[i];
    // A non-finite tolerance (statistics of non-finite samples) falls back
    // to the floor rather than poisoning every later test.
    out[i] = rms > floor[i] ? rms : floor[i];
  }
}
