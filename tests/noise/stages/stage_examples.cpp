// The worked examples of the filter stages, one table per stage: pyramid
// geometry, resampling, running means and digital lines, work volumes,
// per-channel parameters for the three colour spaces and the noise curves.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/ProcessingError.h"
#include "noise/preset/FilterPreset.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/PlaneResample.h"
#include "noise/stages/PyramidGeometry.h"

namespace {

TEST(StageExamples, PyramidGeometryAndRegions) {
  PyramidGeometry g;
  PyramidGeometry::Compute(g, 97, 50);
  // Each level halves the one above, rounding down, and the odd flags tell whether a level's own
  // size is odd. Level 0 has 97 * 50 = 4850 samples but level 1 starts at 4852, since offsets
  // round up to a multiple of 4.
  const int64_t widths[5] = {97, 48, 24, 12, 6}, heights[5] = {50, 25, 12, 6, 3};
  const int oddW[5] = {1, 0, 0, 0, 0}, oddH[5] = {0, 1, 0, 0, 1};
  const int64_t offsets[5] = {0, 4852, 6052, 6340, 6412};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(g.width[k], widths[k]);
    EXPECT_EQ(g.height[k], heights[k]);
    EXPECT_EQ(g.oddWidth[k], oddW[k]);
    EXPECT_EQ(g.oddHeight[k], oddH[k]);
    EXPECT_EQ(g.offset[k], offsets[k]);
    EXPECT_EQ(g.area[k], widths[k] * heights[k]);
  }
  EXPECT_LE(g.PackedFloats(), 2 * 97 * 50);

  // A kept area touching the right edge: level 3's span clips at width[3] - 1.
  LevelRegions regions;
  // Columns 60 to 96 are kept. At level 3 they become 7 to 12; a margin of 4 gives 3 to 16, cut to
  // 11 by the width of 12. The rows start at (10 >> 3) - 4 = -3, cut to 0.
  ComputeLevelRegions(regions, g, KeptArea{10, 60, 37, 20}, 4);
  const LevelRegion& r3 = regions.level[3];
  EXPECT_EQ(r3.columnStart, (60 >> 3) - 4);
  EXPECT_EQ(r3.columnStart + r3.columns - 1, g.width[3] - 1);
  EXPECT_EQ(r3.rowStart, 0);
  EXPECT_EQ(regions.level[0].columns, 96 - 56 + 1);

  InnerRegions inner;
  ComputeInnerRegions(inner, g, 3, 4);
  EXPECT_EQ(inner.level[0].columnStart, 3);
  // Three columns go on each side: 97 - 6 = 91. On level 3 the same margin would leave none of the
  // 6 rows, so 4 are kept around the middle and the area is 6 * 4 = 24.
  EXPECT_EQ(inner.level[0].columns, 91);
  EXPECT_EQ(inner.level[3].rowStart, 1);  // 6 rows: (6 - 4) / 2
  EXPECT_EQ(inner.area[3], (12 - 6) * 4);
}

TEST(StageExamples, HalvingAndDoubling) {
  // 7 x 7 halves to 3 x 3; row 6 and column 6 are not used.
  std::vector<float> src(49);
  std::iota(src.begin(), src.end(), 0.0f);
  // The last row and column get a huge value, so reading either one would spoil a mean visibly.
  for (int i = 0; i < 7; ++i) src[6 * 7 + i] = src[i * 7 + 6] = 1000.0f;
  std::vector<float> half(9);
  DownsamplePlane2x2(src.data(), half.data(), 7, 7);
  EXPECT_FLOAT_EQ(half[0], (0 + 1 + 7 + 8) / 4.0f);
  // Output (2, 2) averages source rows and columns 4 and 5, that is samples 32, 33, 39 and 40.
  EXPECT_FLOAT_EQ(half[8], (32 + 33 + 39 + 40) / 4.0f);

  // Width 5 with the odd flag: 11 columns, column 10 repeats column 9.
  std::vector<float> row5 = {1, 2, 4, 8, 16, 3, 5, 7, 9, 11};  // 5 x 2
  std::vector<float> up(11 * 5);
  UpsamplePlane2x(row5.data(), up.data(), 5, 2, 1, 1);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(up[y * 11 + 10], up[y * 11 + 9]);
  for (int x = 0; x < 11; ++x) EXPECT_EQ(up[4 * 11 + x], up[3 * 11 + x]);
  // Interior sample (3, 1): rows mixed 3/4 row 0 + 1/4 row 1, then columns.
  const float v1 = 0.75f * 2 + 0.25f * 5, v0 = 0.75f * 1 + 0.25f * 3;
  // Odd column 3 belongs to source column 1 and leans right to column 2: 0.75 * 2.75 + 0.25 * 4.75
  // = 3.25.
  EXPECT_FLOAT_EQ(up[1 * 11 + 3], 0.75f * v1 + 0.25f * (0.75f * 4 + 0.25f * 7));
  // Even column 2 has the same source column but leans left to column 0: 0.75 * 2.75 + 0.25 * 1.5
  // = 2.4375.
  EXPECT_FLOAT_EQ(up[1 * 11 + 2], 0.75f * v1 + 0.25f * v0);
  // Wide rows take the vector path; it must agree with the same rule.
  std::vector<float> wide(23 * 3);
  std::iota(wide.begin(), wide.end(), 0.0f);
  for (float& v : wide) v = std::sin(v) * 50.0f;
  std::vector<float> wideUp(46 * 6);
  UpsamplePlane2x(wide.data(), wideUp.data(), 23, 3, 0, 0);
  for (int y = 0; y < 6; ++y) {
    // At a border the clamp makes the neighbour the sample itself, so the 3/4 and 1/4 parts add up
    // to the plain sample.
    const int sy = y / 2, ny = std::clamp(y % 2 ? sy + 1 : sy - 1, 0, 2);
    for (int x = 0; x < 46; ++x) {
      const int sx = x / 2, nx = std::clamp(x % 2 ? sx + 1 : sx - 1, 0, 22);
      auto mixed = [&](int c) { return 0.75f * wide[sy * 23 + c] + 0.25f * wide[ny * 23 + c]; };
      // The comparison is exact, so the order of the arithmetic counts: rows are mixed first, then
      // columns, with the same weights.
      ASSERT_EQ(wideUp[y * 46 + x], 0.75f * mixed(sx) + 0.25f * mixed(nx)) << x << "," << y;
    }
  }
  // 1 x 1 doubles to copies of the sample, plus the flagged odd column.
  const float one = 9.5f;
  float tiny[6];
  UpsamplePlane2x(&one, tiny, 1, 1, 1, 0);
  for (float v : tiny) EXPECT_EQ(v, 9.5f);
  // Direction indexes repeat into 2 x 2 blocks.
  const uint8_t idx[2] = {3, 7};
  uint8_t idxUp[5 * 3];
  UpsampleIndex2x(idx, idxUp, 2, 1, 1, 1);
  // Indexes are copied, never mixed: a blend of 3 and 7 would name an unrelated direction. The odd
  // flags add a fifth column and a third row.
  const uint8_t expected[15] = {3, 3, 7, 7, 7, 3, 3, 7, 7, 7, 3, 3, 7, 7, 7};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(idxUp[i], expected[i]);
}

TEST(StageExamples, RunningMeansAndDigitalLines) {
  // Rows, radius 1, 1 2 3 4: the ends use x[-1] = x[1] and x[4] = x[2].
  const float row[4] = {1, 2, 3, 4};
  float out[4];
  LineMeanFilter h;
  h.Setup(4, 1, 0.0f);
  h.Apply(row, out, 1);
  // The first mean is (2 + 1 + 2) / 3 and the last (3 + 4 + 3) / 3.
  const float rowExpected[4] = {5.0f / 3, 2, 3, 10.0f / 3};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], rowExpected[i], 1e-6f);
  // The same down a column.
  LineMeanFilter v;
  v.Setup(1, 4, 1.5707964f);
  v.Apply(row, out, 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], rowExpected[i], 1e-6f);

  // 45 degrees on 4 x 3: the six diagonals of 1, 2, 3, 3, 2, 1 samples.
  LineMeanFilter d;
  d.Setup(4, 3, 0.7853982f);
  // A w x h plane has w + h - 1 diagonals, here 4 + 3 - 1.
  ASSERT_EQ(d.lineCount, 6);
  const int64_t counts[6] = {1, 2, 3, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.lines[i].count, counts[i]);

  // atan(1/2) on a 4-wide plane: offsets 0, 1, 1, 2.
  LineMeanFilter s;
  s.Setup(4, 5, 0.4636476f);
  const int64_t off[4] = {0, 1, 1, 2};
  // A step is an index distance from the line's start, so moving down one row adds the width, 4.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.steps[x], x + 4 * off[x]);

  // Radius 3 on a line of 5 samples: every sample gets the line's mean.
  // (A 5 x 5 plane at 45 degrees: the main diagonal holds 5 samples.)
  std::vector<float> plane(25, 0.0f), result(25);
  for (int i = 0; i < 5; ++i) plane[i * 5 + i] = static_cast<float>(i * i);
  LineMeanFilter diag;
  diag.Setup(5, 5, 0.7853982f);
  diag.Apply(plane.data(), result.data(), 3);
  // The diagonal holds 0, 1, 4, 9, 16, and 30 / 5 = 6. The window of 7 is longer than the line, so
  // its ends do not shorten it further.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(result[i * 5 + i], 6.0f);

  // Radius 0 copies in every direction.
  for (float angle : DirectionSet[2].angle) {
    LineMeanFilter f;
    f.Setup(5, 5, angle);
    f.Apply(plane.data(), result.data(), 0);
    EXPECT_EQ(plane, result);
  }
}

// Sets only the size fields and allocates no pixels, which is enough for volume estimates.
// Returning the same image lets the call sit inside an argument list.
Image& SizedImage(Image& image, int64_t w, int64_t h, bool singlePlane) {
  image.width = w;
  image.height = h;
  image.singlePlane = singlePlane;
  return image;
}

TEST(StageExamples, WorkVolumes) {
  FilterEngine engine;
  FilterPreset preset = FilterPreset::Default(1);
  preset.veryLowFreq = 0;
  preset.highResolution = 1;
  preset.reducedQuality = 0;
  engine.SetPreset(&preset);
  Image image;
  struct Case {
    int64_t w, h;
    bool grey;
    uint8_t veryLowFreq, highResolution, reducedQuality;
    // The figures fit pixels / 1024, rounded down: 12000000 / 1024 = 11718.75. The very low band
    // raises this by 15 % to 13476.56, a single plane halves it to 5859.375, and the tiny image is
    // lifted to 1.
    int64_t units;
  } cases[] = {
      {4000, 3000, false, 0, 1, 0, 11718},
      {4000, 3000, false, 1, 1, 0, 13476},
      {4000, 3000, true, 0, 1, 0, 5859},
      {10, 10, false, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    // Each case changes a copy, so the engine's own preset stays as set above for the call without
    // a preset argument.
    FilterPreset other = preset;
    other.veryLowFreq = c.veryLowFreq;
    other.highResolution = c.highResolution;
    other.reducedQuality = c.reducedQuality;
    EXPECT_EQ(engine.FilterVolume(SizedImage(image, c.w, c.h, c.grey), &other), c.units) << c.w << "x" << c.h;
  }
  EXPECT_EQ(engine.FilterVolume(SizedImage(image, 4000, 3000, false)), 11718);
  // Minimums differ by operation: a small image may cost 0 here, while the area search reports 48
  // even for an empty one. The profile volume is 3 * 1024 for 1024 x 1024 pixels.
  EXPECT_EQ(engine.AutoFineTuneVolume(SizedImage(image, 50, 50, false)), 0);
  EXPECT_EQ(engine.AreaSearchVolume(SizedImage(image, 0, 0, false)), 48);
  EXPECT_EQ(engine.BuildProfileVolume(SizedImage(image, 1024, 1024, false)), 3072);
  // The size returns to zero so the image does not claim pixels it never allocated when it is
  // destroyed.
  SizedImage(image, 0, 0, false);
}

TEST(StageExamples, FilterParamsForTheThreeColourSpaces) {
  NoiseProfile profile;
  FilterEngine engine;
  engine.SetProfile(&profile);
  engine.SetFilterParams(&kDefaultFilterParams);
  struct Case {
    int32_t space;
    uint8_t reducedQuality, veryLowFreq;
    // In space 0 all three channels use mode 2. In the other two spaces only channel 0 does; the
    // rest use mode 1, or 0 at reduced quality.
    int64_t modes[3];
    // Four bands are expected only when veryLowFreq is 1; the row with value 2 stays at three.
    int64_t bands;
  } cases[] = {
      {0, 1, 0, {2, 2, 2}, 3},
      {0, 0, 1, {2, 2, 2}, 4},
      {1, 1, 0, {2, 0, 0}, 3},
      {1, 0, 2, {2, 1, 1}, 3},
      {2, 0, 1, {2, 1, 1}, 4},
      {2, 1, 1, {2, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    FilterPreset preset = FilterPreset::Default(c.space);
    preset.reducedQuality = c.reducedQuality;
    preset.veryLowFreq = c.veryLowFreq;
    // The changed values sit at different band and channel indexes, so swapping the two indexes
    // would alter the products below.
    preset.bandNoiseLevel[2] = 1.5f;
    preset.channelNoiseLevel[1] = 0.5f;
    preset.channelSharpen[2] = 1;
    preset.bandSharpening[1] = 0.25f;
    profile.colourSpace = c.space;
    engine.SetPreset(&preset);
    engine.ComputeFilterParams(0.75f);
    for (int ch = 0; ch < 3; ++ch) {
      const FilterParams& p = engine.params[ch];
      EXPECT_EQ(p.directionMode, c.modes[ch]) << "space " << c.space << " channel " << ch;
      EXPECT_EQ(p.bandCount, c.bands);
      EXPECT_EQ(p.residualNoiseCap, 0.75f);
      EXPECT_EQ(p.carryDirections, preset.highResolution);
      EXPECT_EQ(p.wideEnergyGate, preset.wideEnergyGate);
      for (int i = 0; i < 4; ++i) {
        // For channel 1, band 2 this is 1.5 * 0.5 * 1.6 = 1.2. The comparison is exact, so the
        // factors must be multiplied in an equivalent order.
        EXPECT_EQ(p.noiseLevel[i], preset.bandNoiseLevel[i] * preset.channelNoiseLevel[ch] * 1.6f);
        EXPECT_EQ(p.reduction[i], preset.channelReduction[ch] * preset.bandReduction[i]);
        // Band sharpening reaches a channel only through its switch, which is on for channel 2
        // alone.
        EXPECT_EQ(p.sharpening[i], ch == 2 ? preset.bandSharpening[i] : 0.0f);
      }
    }
  }
  // No reduction and no sharpening anywhere: zero amounts in every channel.
  FilterPreset none = FilterPreset::Default(1);
  for (float& r : none.bandReduction) r = 0.0f;
  for (uint8_t& s : none.channelSharpen) s = 0;
  engine.SetPreset(&none);
  engine.ComputeFilterParams(0.0f);
  for (const FilterParams& p : engine.params) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p.reduction[i] == 0.0f && p.sharpening[i] == 0.0f);
  }
}

TEST(StageExamples, NoiseCurves) {
  NoiseProfile profile;
  FilterEngine engine;
  engine.SetProfile(&profile);
  // A reset equalizer gives curves of 1 everywhere.
  engine.BuildNoiseCurves(1.0f, 1.0f, 1.0f);
  for (const auto& channel : engine.noiseCurves) {
    for (const auto& band : channel) {
      for (float v : band) ASSERT_EQ(v, 1.0f);
    }
  }
  auto& points = profile.equalizer.points;
  for (int e = 0; e < 9; ++e) {
    // Channel 1 rises from 1 at point 0 to 5 at point 8, and only its band 2 is doubled, so a
    // wrong channel or band index gives another value.
    points[1][e].scale = 1.0f + 0.5f * e;
    points[1][e].bandFactor[2] = 2.0f;
  }
  engine.BuildNoiseCurves(1.0f, 3.0f, 1.0f);
  // Level 255 lies between points 7 (224) and 8 (256): t = 0.96875.
  const float lower = 4.5f * 2.0f, upper = 5.0f * 2.0f;
  const float at255 = (lower + 0.96875f * (upper - lower)) * 3.0f;
  // Points are 32 levels apart, so t = 31 / 32. Values are interpolated first and squared
  // afterwards: 29.90625 squared is about 894.38, while interpolating the squares 729 and 900
  // would give about 894.66.
  EXPECT_EQ(engine.noiseCurves[1][2][255], at255 * at255);
  // Curves include an entry at 256, the last point itself, so interpolation is not needed there:
  // 30 * 30 = 900.
  EXPECT_FLOAT_EQ(engine.noiseCurves[1][2][256], (upper * 3.0f) * (upper * 3.0f));
  EXPECT_EQ(engine.noiseCurves[1][2][96], (2.5f * 2.0f * 3.0f) * (2.5f * 2.0f * 3.0f));  // point 3 itself
  EXPECT_EQ(engine.noiseCurves[1][0][96], (2.5f * 3.0f) * (2.5f * 3.0f));
  EXPECT_EQ(engine.noiseCurves[0][2][255], 1.0f);
}

TEST(StageExamples, ProgressCancelAndGPUFailure) {
  FilterEngine engine;
  EXPECT_EQ(engine.Progress(), 0.0f);
  EXPECT_FALSE(engine.PollCancel());
  engine.AddProgress(0.25f);
  engine.AddProgress(0.5f);
  // These fractions are exact in binary, so the sum can be compared without a tolerance.
  EXPECT_EQ(engine.Progress(), 0.75f);
  engine.ResetProgress();
  EXPECT_EQ(engine.Progress(), 0.0f);
  engine.Cancel();
  EXPECT_TRUE(engine.PollCancel());
  engine.ClearCancel();
  EXPECT_FALSE(engine.PollCancel());
  engine.SetGPUFailed();
  EXPECT_TRUE(engine.GPUFailed());
  engine.ClearGPUFailure();
  EXPECT_FALSE(engine.GPUFailed());
  const ProcessingError stop{ProcessingError::kStopped};
  EXPECT_EQ(stop.code, 2);
}

}  // namespace
