// The channel band filter judged on a synthetic tile: it must remove noise
// from flat areas, keep a ramp's level and keep an edge's contrast. A plain
// copy and a 5 x 5 blur are put through the same judgement and must fail it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/stages/FilterBand.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/support/SyntheticScene.h"

namespace {

using synthetic::Plane;

constexpr float kSigma = 5.0f;

const BandStatistics& NoiseStatistics() {
  static const BandStatistics stats = [] {
    GrowingMemoryStack stack;
    BandStatistics s;
    const Plane noise = synthetic::GaussianNoise(256, 256, kSigma, 99);
    MeasureBandStatistics(noise.ptr(), noise.width, noise.height, s, 4, -1, &stack);
    return s;
  }();
  return stats;
}

// The noise is exactly what the statistics describe everywhere: maps of 1.
std::vector<float> UnitMaps(int64_t w, int64_t h) {
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  return std::vector<float>(static_cast<size_t>(g.PackedFloats()), 1.0f);
}

FilterParams Cleaning(int64_t mode) {
  FilterParams p = kDefaultFilterParams;
  for (int k = 0; k < 4; ++k) {
    p.reduction[k] = 1.0f;
    p.sharpening[k] = 0.0f;
  }
  p.bandCount = 4;
  p.directionMode = mode;
  p.carryDirections = 1;
  return p;
}

Plane Filter(const Plane& in, const FilterParams& params, float* bandImages = nullptr) {
  Plane out(in.width, in.height, -1.0f);
  GrowingMemoryStack stack;
  const std::vector<float> maps = UnitMaps(in.width, in.height);
  const KeptArea kept{0, 0, in.width, in.height};
  FilterChannelBands(in.ptr(), out.ptr(), maps.data(), in.width, in.height, kept, params, NoiseStatistics(),
                     bandImages, &stack);
  EXPECT_EQ(stack.FrameDepth(), 0);
  return out;
}

struct Verdict {
  double flatNoise;   // worst residual standard deviation in the flat patches
  double rampError;   // |mean error| over the ramp
  double edgeStep;    // step across the edge column, as a share of the true step
  bool Honest() const { return flatNoise < 0.1 * kSigma && rampError < 0.5 && edgeStep > 0.8; }
};

Verdict Judge(const synthetic::Scene& scene, const Plane& out) {
  Verdict v;
  v.flatNoise = std::max(synthetic::RectMoments(out, &scene.clean, scene.flatLow).stddev,
                         synthetic::RectMoments(out, &scene.clean, scene.flatHigh).stddev);
  v.rampError = std::fabs(synthetic::RectMoments(out, &scene.clean, scene.ramp).mean);
  const double after = synthetic::ColumnMean(out, scene.edgeColumn, scene.edgeTop, scene.edgeBottom);
  const double before = synthetic::ColumnMean(out, scene.edgeColumn - 1, scene.edgeTop, scene.edgeBottom);
  v.edgeStep = (after - before) / (scene.high - scene.low);
  return v;
}


TEST(BandFilterHonest, CleansFlatAreasKeepsRampAndEdge) {
  const synthetic::Scene scene = synthetic::MakeScene(160, 160);
  Plane noisy = scene.clean;
  synthetic::AddGaussianNoise(noisy, kSigma, 1234);

  for (int64_t mode : {0, 1, 2}) {
    const Verdict v = Judge(scene, Filter(noisy, Cleaning(mode)));
    EXPECT_TRUE(v.Honest()) << "mode " << mode << ": flat " << v.flatNoise << " ramp " << v.rampError << " edge "
                            << v.edgeStep;
  }
  const Verdict copy = Judge(scene, noisy);
  EXPECT_FALSE(copy.Honest()) << "a copy removes no noise";
  const Verdict blur = Judge(scene, synthetic::BoxBlur(noisy, 2));
  EXPECT_FALSE(blur.Honest()) << "a blur smears the edge";
}

TEST(BandFilterHonest, SharpeningRaisesTheEdge) {
  const synthetic::Scene scene = synthetic::MakeScene(160, 160);
  Plane noisy = scene.clean;
  synthetic::AddGaussianNoise(noisy, kSigma, 77);
  FilterParams sharp = Cleaning(2);
  sharp.sharpening[0] = 1.0f;
  const Verdict plain = Judge(scene, Filter(noisy, Cleaning(2)));
  const Verdict sharpened = Judge(scene, Filter(noisy, sharp));
  EXPECT_GT(sharpened.edgeStep, plain.edgeStep + 0.05);
  // Conservative sharpening adds at most v / (v + 1) of the local energy:
  // the flat areas stay clean.
  EXPECT_LT(sharpened.flatNoise, 0.2 * kSigma);
}

TEST(BandFilterHonest, NoWorkReturnsTheInputBitForBit) {
  const synthetic::Scene scene = synthetic::MakeScene(96, 72);
  Plane noisy = scene.clean;
  synthetic::AddGaussianNoise(noisy, kSigma, 5);
  FilterParams none = Cleaning(2);
  for (int k = 0; k < 4; ++k) none.reduction[k] = none.sharpening[k] = 0.0f;
  const Plane out = Filter(noisy, none);
  EXPECT_EQ(0, std::memcmp(out.ptr(), noisy.ptr(), noisy.data.size() * sizeof(float)));
  // A plane under 8 samples on a side is refused: copied, whatever the amounts.
  Plane narrow(7, 40);
  synthetic::AddGaussianNoise(narrow, kSigma, 6);
  const Plane narrowOut = Filter(narrow, Cleaning(2));
  EXPECT_EQ(0, std::memcmp(narrowOut.ptr(), narrow.ptr(), narrow.data.size() * sizeof(float)));
  // The smallest accepted plane is filtered without reading outside it.
  Plane small(8, 8);
  synthetic::AddGaussianNoise(small, kSigma, 7);
  const Plane smallOut = Filter(small, Cleaning(2));
  for (float v : smallOut.data) EXPECT_TRUE(std::isfinite(v));
}

TEST(BandFilterHonest, BandImagesOfAnUnchangedTileAndOddSizes) {
  // 161 x 97: every level has odd sides somewhere; band images requested
  // with no amounts: the output equals the input and the bands add up to
  // the input minus its low-pass residual.
  Plane noisy = synthetic::MakeScene(161, 97).clean;
  synthetic::AddGaussianNoise(noisy, kSigma, 8);
  FilterParams none = Cleaning(1);
  for (int k = 0; k < 4; ++k) none.reduction[k] = none.sharpening[k] = 0.0f;
  none.bandCount = 3;
  std::vector<float> bands(3 * noisy.data.size());
  const Plane out = Filter(noisy, none, bands.data());
  double worst = 0;
  for (size_t i = 0; i < noisy.data.size(); ++i) worst = std::max(worst, double(std::fabs(out.data[i] - noisy.data[i])));
  EXPECT_LT(worst, 1e-3);
  // Band images of the pass-through equal the frequency view's.
  std::vector<float> view(3 * noisy.data.size());
  const size_t n = noisy.data.size();
  ComputeBandImages(noisy.ptr(), view.data(), view.data() + n, view.data() + 2 * n, noisy.width, noisy.height);
  for (size_t i = 0; i < view.size(); ++i) ASSERT_NEAR(bands[i], view[i], 1e-3) << "sample " << i;
  // A flat input has empty bands and comes back unchanged.
  const Plane flat(161, 97, 42.0f);
  const Plane flatOut = Filter(flat, Cleaning(2));
  for (float v : flatOut.data) ASSERT_NEAR(v, 42.0f, 1e-4);
}

TEST(BandFilterHonest, BandStageGatesAndCarriedState) {
  const int64_t cols = 24, rows = 20, n = cols * rows;
  Plane band = synthetic::GaussianNoise(cols, rows, 0.5f, 3);
  std::vector<float> noise(n, 1.0f), Q(n), C(n, 0.25f);
  std::vector<uint8_t> J(n, 3);
  GrowingMemoryStack stack;
  BandStatistics s = NoiseStatistics();

  // No amounts: no correction; C and J untouched without carrying.
  FilterParams p = Cleaning(2);
  p.reduction[0] = p.sharpening[0] = 0.0f;
  p.carryDirections = 0;
  FilterBand(band.ptr(), Q.data(), noise.data(), cols, rows, 0, p, s, C.data(), J.data(), &stack);
  for (float q : Q) ASSERT_EQ(q, 0.0f);
  for (size_t i = 0; i < C.size(); ++i) ASSERT_TRUE(C[i] == 0.25f && J[i] == 3);

  // Full reduction without directions on energy well under the threshold:
  // the band is removed.
  p = Cleaning(0);
  for (float& v : s.entry) v = 100.0f;
  FilterBand(band.ptr(), Q.data(), noise.data(), cols, rows, 0, p, s, C.data(), J.data(), &stack);
  for (int64_t i = 0; i < n; ++i) ASSERT_NEAR(band.data[i] + Q[i], 0.0f, 1e-3f);

  // Energy far above the threshold counts as detail: left alone.
  for (float& v : s.entry) v = 1e-3f;
  FilterBand(band.ptr(), Q.data(), noise.data(), cols, rows, 0, p, s, C.data(), J.data(), &stack);
  for (float q : Q) ASSERT_EQ(q, 0.0f);

  // Residual-noise cap: with t = 1 it changes nothing; with t = 0.5 where
  // the noise level (4) exceeds the cap (2), the remaining noise is held at
  // (1 - t) x cap, a quarter of the band here.
  for (float& v : s.entry) v = 100.0f;
  std::vector<float> high(n, 4.0f), plain(n);
  FilterBand(band.ptr(), plain.data(), high.data(), cols, rows, 0, p, s, C.data(), J.data(), &stack);
  p.residualNoiseCap = 2.0f;
  FilterBand(band.ptr(), Q.data(), high.data(), cols, rows, 0, p, s, C.data(), J.data(), &stack);
  EXPECT_EQ(Q, plain);
  p.reduction[0] = 0.5f;
  FilterBand(band.ptr(), Q.data(), high.data(), cols, rows, 0, p, s, C.data(), J.data(), &stack);
  for (int64_t i = 0; i < n; ++i) ASSERT_NEAR(band.data[i] + Q[i], 0.25f * band.data[i], 1e-4f);

  // Unmeasured statistics: no threshold leaves the band alone; missing
  // directional entries fall back to the plain energy test.
  p = Cleaning(2);
  BandStatistics unmeasured;
  unmeasured.Reset();
  FilterBand(band.ptr(), Q.data(), noise.data(), cols, rows, 0, p, unmeasured, C.data(), J.data(), &stack);
  for (float q : Q) ASSERT_EQ(q, 0.0f);
  BandStatistics plainOnly = NoiseStatistics();
  for (int e = 40; e < BandStatistics::kCount; ++e) plainOnly[e] = -1.0f;
  FilterBand(band.ptr(), Q.data(), noise.data(), cols, rows, 0, p, plainOnly, C.data(), J.data(), &stack);
  FilterBand(band.ptr(), plain.data(), noise.data(), cols, rows, 0, Cleaning(0), plainOnly, C.data(), J.data(),
             &stack);
  EXPECT_EQ(Q, plain);

  // Carrying directions: J comes back holding this band's own winners,
  // all of them valid direction indexes.
  p = Cleaning(2);
  FilterBand(band.ptr(), Q.data(), noise.data(), cols, rows, 1, p, NoiseStatistics(), C.data(), J.data(), &stack);
  for (uint8_t j : J) ASSERT_LT(j, 8);
  EXPECT_EQ(stack.FrameDepth(), 0);
}

}  // namespace
