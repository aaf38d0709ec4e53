// The numeric routines of profile analysis, the equalizer's merge modes,
// auto-completion, score and undo, the ratio fit of whole-image fine-tuning,
// and fine-tuning from one area.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/autoprofile/FineTuneWorkArea.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/BlockNoiseLikeness.h"
#include "noise/measure/ProfileMath.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/BlockDispersion.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AnalysisImages.h"

namespace {

// SoftThreshold is a ramp centred on c, and the sign of w gives its direction: with c = 1 and w =
// -0.25 it falls from 1 at 0.75 through 0.5 at 1 to 0 at 1.25, while w = 0.25 makes it rise.
TEST(ProfileMath, SoftThresholdAndMismatch) {
  struct Case {
    float x, c, w, expected;
  } cases[] = {{0.75f, 1, -0.25f, 1}, {1, 1, -0.25f, 0.5f}, {1.25f, 1, -0.25f, 0}, {5, 0, -0.25f, 0},
               {-5, 0, -0.25f, 1},    {0.5f, 1, 0.25f, 0},  {1.5f, 1, 0.25f, 1},   {2.0f, 4, -0.25f, 1}};
  for (const Case& k : cases) EXPECT_NEAR(SoftThreshold(k.x, k.c, k.w), k.expected, 1e-6f) << k.x << " " << k.c;
  // The order of the two values does not matter: 2 against 1 and 1 against 2 both give 1. A zero
  // on either side has no usable ratio and gives the fixed 10000.
  EXPECT_FLOAT_EQ(RatioMismatch(2, 1), 1.0f);
  EXPECT_FLOAT_EQ(RatioMismatch(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(RatioMismatch(3, 3), 0.0f);
  EXPECT_FLOAT_EQ(RatioMismatch(0, 3), 10000.0f);
  EXPECT_FLOAT_EQ(RatioMismatch(3, 0), 10000.0f);
}

TEST(ProfileMath, StepHashAndPermutation) {
  EXPECT_EQ(StepHash(0), 0u);
  EXPECT_NE(StepHash(123), 123u);
  int64_t one[1] = {77};
  RandomPermutation(one, 1);
  EXPECT_EQ(one[0], 0);
  int64_t ten[10];
  RandomPermutation(ten, 10);
  // The exact order is pinned, so a changed generator shows here even when it still yields a valid
  // permutation.
  const int64_t expected[10] = {0, 3, 1, 6, 7, 8, 5, 4, 9, 2};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ten[i], expected[i]) << i;
  for (int64_t n = 1; n <= 300; ++n) {
    std::vector<int64_t> v(static_cast<size_t>(n));
    RandomPermutation(v.data(), n);
    // The same n must give the same order again, so no state may carry over from one call to the
    // next.
    std::vector<int64_t> again(v.size());
    RandomPermutation(again.data(), n);
    EXPECT_EQ(v, again);
    // Once sorted, the values must read 0 to n - 1, which rules out both duplicates and gaps.
    std::sort(v.begin(), v.end());
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], i) << "n = " << n;
  }
}

TEST(ProfileMath, PolynomialFitAndDeterminant) {
  const float x[2] = {2, 6};
  const float y[2] = {1.0f, 2.0f};
  double c[3] = {};
  // The last argument counts coefficients, not the degree. Two give the line through both points:
  // slope (2 - 1) / (6 - 2) = 0.25, intercept 1 - 0.25 * 2 = 0.5.
  FitPolynomial(x, y, 2, c, 2);
  EXPECT_NEAR(c[0], 0.5, 1e-12);
  EXPECT_NEAR(c[1], 0.25, 1e-12);
  // A single coefficient is the mean of y, (1 + 2) / 2 = 1.5. Evaluation has to be told the same
  // count, or it would take in c[1] as well.
  FitPolynomial(x, y, 2, c, 1);
  EXPECT_NEAR(c[0], 1.5, 1e-12);
  EXPECT_DOUBLE_EQ(EvalPolynomial(c, 1, 0.0), 1.5);
  const double line[2] = {0.5, 0.25};
  EXPECT_DOUBLE_EQ(EvalPolynomial(line, 2, 0.0), 0.5);
  EXPECT_DOUBLE_EQ(EvalPolynomial(line, 2, 4.0), 1.5);

  // A parabola through exact points is recovered, x = 0 included.
  const float px[4] = {0, 1, 3, 4};
  float py[4];
  for (int i = 0; i < 4; ++i) py[i] = 1.0f - 2.0f * px[i] + 0.5f * px[i] * px[i];
  FitPolynomial(px, py, 4, c, 3);
  EXPECT_NEAR(c[0], 1.0, 1e-9);
  EXPECT_NEAR(c[1], -2.0, 1e-9);
  EXPECT_NEAR(c[2], 0.5, 1e-9);

  // Only the leading n x n corner counts: for n = 3 that is 2 * (3 * 4 - 1 * 1) - 1 * (1 * 4 - 1 *
  // 0) = 18. Size 0 gives 0, not the 1 of the usual convention.
  double m[6][6] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  EXPECT_DOUBLE_EQ(Determinant(m, 3), 18.0);
  EXPECT_DOUBLE_EQ(Determinant(m, 1), 2.0);
  EXPECT_DOUBLE_EQ(Determinant(m, 0), 0.0);
}

TEST(Equalizer, BinsAndScaleCounts) {
  // A bin's lower edge belongs to it: 15.99 is still bin 0, 16 is bin 1. Levels beyond the range
  // go to the end bins and NaN to bin 0, so the result can index the nine points.
  const std::pair<float, int64_t> bins[] = {{0, 0},   {15.99f, 0}, {16, 1},   {240, 8},
                                            {255, 8}, {300, 8},    {-40, 0},  {std::nanf(""), 0}};
  for (auto [level, bin] : bins) EXPECT_EQ(BrightnessBin(level), bin) << level;
  struct Size {
    int64_t w, h, count;
  } sizes[] = {{15, 500, 0}, {16, 16, 1}, {100, 40, 2}, {128, 127, 3}, {128, 128, 4}, {4000, 3000, 4}};
  for (const Size& s : sizes) EXPECT_EQ(FineTuneScaleCount(s.w, s.h), s.count) << s.w << "x" << s.h;
}

// A point as one unclipped measurement leaves it. The measure count is what sets it apart from a
// reset or filled-in point, both of which have 0.
EqPoint Trusted(float scale) {
  EqPoint p;
  p.scale = scale;
  p.measureCount = 1;
  return p;
}

TEST(Equalizer, MergeModes) {
  const float f[4] = {0.9f, 1.1f, 1.2f, 0.8f};
  // KeepHigher over a trusted 1.2.
  EqPoint p = Trusted(1.2f);
  // Merge returns the scale it was offered, 1.1, even though the point keeps its 1.2.
  EXPECT_FLOAT_EQ(p.Merge(f, 0, KeepHigher, 1.1f), 1.1f);
  EXPECT_FLOAT_EQ(p.scale, 1.2f);
  p.Merge(f, 1, KeepHigher, 1.3f);
  EXPECT_FLOAT_EQ(p.scale, 1.2f) << "a clipped measurement never overrides a trusted point";
  p.Merge(f, 0, KeepHigher, 1.3f);
  EXPECT_FLOAT_EQ(p.scale, 1.3f);
  // The band factors come in together with the winning scale. The count stays at 1, as the new
  // measurement takes the old one's place.
  EXPECT_FLOAT_EQ(p.bandFactor[2], 1.2f);
  EXPECT_EQ(p.measureCount, 1);
  EXPECT_EQ(p.clipped, 0);

  p = Trusted(1.2f);
  p.Merge(f, 0, KeepLower, 1.3f);
  EXPECT_FLOAT_EQ(p.scale, 1.2f);
  p.Merge(f, 0, KeepLower, 1.1f);
  EXPECT_FLOAT_EQ(p.scale, 1.1f);

  // Average twice on a fresh point: the first sets, the second averages.
  p = EqPoint();
  p.Merge(f, 0, Average, 1.0f);
  p.Merge(f, 0, Average, 2.0f);
  EXPECT_EQ(p.measureCount, 2);
  EXPECT_FLOAT_EQ(p.scale, 1.5f);
  // A clipped 5.0 is left out of the average: the scale stays (1 + 2) / 2 = 1.5.
  p.Merge(f, 1, Average, 5.0f);
  EXPECT_FLOAT_EQ(p.scale, 1.5f);

  // Replace sets whatever the point held, clipped and suspect included.
  p = Trusted(1.0f);
  p.Merge(f, 1, Replace, 3.5f);
  EXPECT_EQ(p.clipped, 1);
  EXPECT_EQ(p.suspect, 1);
  // A clipped (untrusted) point is set by any mode.
  p.Merge(f, 0, KeepLower, 4.0f);
  // KeepLower takes 4.0 over the lower 3.5 because the held value was clipped, so the two are not
  // compared.
  EXPECT_FLOAT_EQ(p.scale, 4.0f);
  EXPECT_EQ(p.clipped, 0);
  // Unknown modes change nothing.
  const EqPoint before = p;
  p.Merge(f, 0, 7, 0.1f);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);

  // Init is given nothing but a scale, so the suspect mark comes from the size of 3.5 itself.
  p.Init(3.5f);
  EXPECT_EQ(p.autoFilled, 1);
  EXPECT_EQ(p.suspect, 1);
  EXPECT_EQ(p.measureCount, 0);
}

TEST(Equalizer, AutoCompleteAndScore) {
  ProfileEqualizer eq;
  eq.Reset();
  EXPECT_FLOAT_EQ(eq.FineTuningScore(), 0.0f);
  eq.AutoComplete(1);  // nothing good: nothing changes
  EXPECT_EQ(eq.points[0][4].autoFilled, 0);

  // Two good points give a line of slope (2 - 1) / (6 - 2) = 0.25 between them, so bin 3 gets
  // 1.25. Bins outside them take the mean, 1.5, instead of following the line outwards.
  eq.points[0][2] = Trusted(1.0f);
  eq.points[0][6] = Trusted(2.0f);
  eq.points[0][7].Init(9.0f);  // filled before: kept with force 0
  eq.AutoComplete(0);
  const float line[9] = {1.5f, 1.5f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 9.0f, 1.5f};
  for (int b = 0; b < 9; ++b) EXPECT_NEAR(eq.points[0][b].scale, line[b], 1e-6f) << b;
  // Force 1 refills bin 7 as well. Its 9.0 was filled in, not measured, so it has no say in the
  // new value.
  eq.AutoComplete(1);
  EXPECT_NEAR(eq.points[0][7].scale, 1.5f, 1e-6f);
  EXPECT_EQ(eq.points[0][7].suspect, 0);

  // Four good points: a parabola between the outer ones, negative values
  // cut to 0.
  EqPoint* g = eq.points[1];
  // The four points lie on 0.421 * (b - 4)^2 - 3.74, which is about -2.06 at bin 2 and lowest at
  // bin 4. Bins 2 to 6 therefore all come out negative.
  g[0] = Trusted(3.0f);
  g[1] = Trusted(0.05f);
  g[7] = Trusted(0.05f);
  g[8] = Trusted(3.0f);
  g[4] = Trusted(3.5f);  // suspect: never good, refilled
  g[4].suspect = 1;
  eq.AutoComplete(1);
  for (int b = 2; b <= 6; ++b) EXPECT_EQ(g[b].scale, 0.0f) << b;
  EXPECT_EQ(g[4].suspect, 0);
  EXPECT_EQ(g[4].autoFilled, 1);
  EXPECT_FLOAT_EQ(g[8].scale, 3.0f);
  // Channel B single good point everywhere.
  eq.points[2][4] = Trusted(1.3f);
  eq.AutoComplete(1);
  for (int b = 0; b < 9; ++b) EXPECT_FLOAT_EQ(eq.points[2][b].scale, 1.3f);

  ProfileEqualizer all;
  for (auto& channel : all.points)
    for (EqPoint& p : channel) p = Trusted(1.0f);
  EXPECT_NEAR(all.FineTuningScore(), 1.0f, 1e-5f);
  for (auto& channel : all.points)
    for (EqPoint& p : channel) p.Init(1.0f);
  // A filled-in point earns a third of a measured one, here 1/81 instead of 1/27 of the whole
  // score.
  EXPECT_NEAR(all.FineTuningScore(), 1.0f / 3.0f, 1e-5f);
  all.points[0][0].suspect = 1;
  all.points[0][1].scale = 0.0f;
  // The 25 untouched points still earn 1/81 each. The suspect point and the zero scale do not
  // merely earn nothing, they take 1/27 and 1/81 away, leaving 21/81.
  EXPECT_NEAR(all.FineTuningScore(), 25.0f / 81.0f - 1.0f / 27.0f - 1.0f / 81.0f, 1e-5f);
}

TEST(Equalizer, UndoIsOneLevel) {
  ProfileEqualizer eq;
  eq.Reset();
  eq.points[1][3] = Trusted(1.7f);
  // The save has to come before the change, as Undo brings back what was saved and then clears the
  // flag.
  eq.SaveUndo();
  EXPECT_EQ(eq.undoAvailable, 1);
  eq.points[1][3].scale = 0.2f;
  eq.Undo();
  EXPECT_FLOAT_EQ(eq.points[1][3].scale, 1.7f);
  EXPECT_EQ(eq.undoAvailable, 0);
}

TEST(Equalizer, FitBlockRatiosNeedsEnoughValuesAndRescales) {
  std::vector<float> storage(9 * 8, 0.0f);
  FineTuneBinList lists[9];
  // Each list points at its own 8 floats in storage and owns nothing, so storage must outlive the
  // lists and fill may pass at most 8 values.
  for (int j = 0; j < 9; ++j) lists[j].values = storage.data() + j * 8;
  auto fill = [&](int bin, std::initializer_list<float> v) {
    lists[bin].count = 0;
    for (float x : v) lists[bin].values[lists[bin].count++] = x;
  };
  EqPoint points[9];
  points[3] = Trusted(1.0f);
  points[4] = Trusted(1.2f);
  points[6].Init(1.3f);
  fill(3, {1.1f, 1.1f, 1.1f, 1.1f});
  fill(4, {1.8f, 1.8f, 1.8f, 1.8f, 1.8f});
  fill(5, {2.0f, 2.0f, 2.0f});
  FitBlockRatios(lists, points, 0);
  EXPECT_NEAR(points[3].scale, 1.1f, 0.01f);
  EXPECT_NEAR(points[4].scale, 1.8f, 0.02f);
  EXPECT_EQ(points[5].measureCount, 0) << "three values are not enough in mode 0";
  EXPECT_FLOAT_EQ(points[5].scale, 1.0f) << "a reset point stays for auto-completion";
  // Filled-in points follow the measured ones by their mean change: 1.1 / 1.0 = 1.1 and 1.8 / 1.2
  // = 1.5 average 1.3, so 1.3 becomes 1.3 * 1.3 = 1.69.
  EXPECT_NEAR(points[6].scale, 1.69f, 0.02f);
  EXPECT_EQ(points[6].autoFilled, 1);

  EqPoint strict[9];
  // The longest list holds five values, so in mode 1 no bin is measured.
  FitBlockRatios(lists, strict, 1);
  for (const EqPoint& p : strict) EXPECT_EQ(p.measureCount, 0) << "mode 1 needs 8 values";
}

TEST(Equalizer, BlockLikenessLimitsByMode) {
  BandStatistics prof;
  prof.Reset();
  for (int e = 0; e < 8; ++e) prof[e] = 2.0f;
  for (int e = 120; e < 136; ++e) prof[e] = 2.0f;
  prof[152] = prof[153] = 2.0f;
  BlockDispersion disp;
  for (float& e : disp.entry) e = 1.0f;
  BandStatistics same = prof;
  EXPECT_FLOAT_EQ(BlockNoiseLikeness(same, prof, disp, 3, 4), 1.0f);
  EXPECT_FLOAT_EQ(BlockWithinProfile(same, prof), 1.0f);
  BandStatistics loud = prof;
  for (int e = 0; e < 8; ++e) loud[e] = 6.0f;
  for (int e = 120; e < 136; ++e) loud[e] = 6.0f;
  loud[152] = loud[153] = 6.0f;
  // Band 0 and band 1 each three times the profile: 0.5 per band at lo 3.
  EXPECT_NEAR(BlockNoiseLikeness(loud, prof, disp, 3, 4), 0.25f, 1e-6f);
  // With both limits one lower, the same block at three times the profile scores nothing.
  EXPECT_FLOAT_EQ(BlockNoiseLikeness(loud, prof, disp, 2, 3), 0.0f);
  EXPECT_FLOAT_EQ(BlockWithinProfile(loud, prof), 0.0f);
}

// Builds a profile from a flat float patch of sigma 4 at level 128.
void BuildFlat(FilterEngine& engine, NoiseProfile& profile, int32_t space) {
  profile.Clear();
  profile.colourSpace = space;
  // The engine works on the caller's profile through this pointer, so the profile must outlive its
  // use. Later fine-tuning results are read straight from it.
  engine.SetProfile(&profile);
  Image patch;
  analysis::FlatPatch(256, 256, 128.0f, 4.0f, 11, patch);
  // ASSERT needs a function returning void, which is why the profile comes back through a
  // parameter.
  ASSERT_EQ(engine.BuildProfile(patch, 1), 1);
}

TEST(FineTune, StoresTheNoiseRatioOfAnArea) {
  FilterEngine engine;
  NoiseProfile profile;
  BuildFlat(engine, profile, 1);
  const int bin = static_cast<int>(BrightnessBin(128.0f));
  Image area;
  analysis::FlatPatch(160, 140, 128.0f, 6.0f, 901, area);
  GrowingMemoryStack stack;
  ASSERT_EQ(engine.FineTune(area, &stack), 1);
  // Every frame fine-tuning opened on the caller's stack must be closed again by the time it
  // returns.
  EXPECT_EQ(stack.FrameDepth(), 0);
  for (int c = 0; c < 3; ++c) {
    const EqPoint& p = profile.equalizer.points[c][bin];
    // Sigma 6 in the area against 4 in the profile gives 6 / 4 = 1.5.
    EXPECT_NEAR(p.scale, 1.5f, 0.08f) << "channel " << c;
    EXPECT_EQ(p.measureCount, 1);
    float mean = 0;
    for (float f : p.bandFactor) mean += f;
    EXPECT_NEAR(mean / 4, 1.0f, 1e-5f) << "band factors are normalised to mean 1";
  }
  EXPECT_EQ(profile.equalizer.undoAvailable, 1);
  // FineTune saved the undo state itself, so one Undo returns the bin to the scale it had after
  // the build.
  profile.equalizer.Undo();
  EXPECT_FLOAT_EQ(profile.equalizer.points[1][bin].scale, 1.0f);
}

TEST(FineTune, AreaTooSmallLeavesTheProfile) {
  FilterEngine engine;
  NoiseProfile profile;
  BuildFlat(engine, profile, 0);
  const ProfileEqualizer before = profile.equalizer;
  for (auto [w, h] : {std::pair<int64_t, int64_t>{15, 200}, {200, 15}, {4, 4}}) {
    Image area;
    analysis::FlatPatch(w, h, 128.0f, 6.0f, 5, area);
    EXPECT_EQ(engine.FineTune(area, nullptr), 0) << w << "x" << h;
    // The whole equalizer is compared, undo flag included: a refused area must not use up the undo
    // step either.
    EXPECT_EQ(std::memcmp(&before, &profile.equalizer, sizeof before), 0);
  }
  // A profile without levels cannot be fine-tuned either.
  NoiseProfile empty;
  empty.Clear();
  engine.SetProfile(&empty);
  Image area;
  // At 64 x 64 the area is large enough, so the refusal can only come from the profile.
  analysis::FlatPatch(64, 64, 128.0f, 6.0f, 5, area);
  for (auto& s : empty.bandStats) s.Reset();
  const ProfileEqualizer emptyBefore = empty.equalizer;
  EXPECT_EQ(engine.FineTune(area, nullptr), 0);
  EXPECT_EQ(std::memcmp(&emptyBefore, &empty.equalizer, sizeof emptyBefore), 0);
}

TEST(FineTune, ScaleBeyondWhatAPointHoldsLeavesTheProfile) {
  // A profile of almost no noise: an ordinary area measures millions of
  // times louder, a scale the profile file could not be read back with.
  FilterEngine engine;
  NoiseProfile profile;
  BuildFlat(engine, profile, 0);
  Image area;
  analysis::FlatPatch(64, 64, 128.0f, 6.0f, 5, area);
  for (float shrink : {1e-4f, 1e-8f}) {
    // Each round shrinks a fresh copy, so the factors do not multiply up. The engine must be
    // pointed at the new copy every time.
    NoiseProfile quiet = profile;
    for (auto& s : quiet.bandStats)
      for (float& e : s.entry) e *= shrink;
    engine.SetProfile(&quiet);
    const ProfileEqualizer before = quiet.equalizer;
    const int stored = engine.FineTune(area, nullptr);
    // The area stays at about 1.5 times the built noise, so shrinking the profile by 1e-4 asks for
    // a scale near 15000, and by 1e-8 for one near 150 million, which is refused.
    if (shrink < 1e-6f) {
      EXPECT_EQ(stored, 0);
      EXPECT_EQ(std::memcmp(&before, &quiet.equalizer, sizeof before), 0);
    } else {
      // Ten thousand times louder still fits.
      ASSERT_EQ(stored, 1);
      const EqPoint& p = quiet.equalizer.points[0][BrightnessBin(128.0f)];
      EXPECT_GT(p.scale, 1e3f);
      EXPECT_LE(p.scale, EqPoint::MaxMagnitude);
    }
  }
}

}  // namespace
