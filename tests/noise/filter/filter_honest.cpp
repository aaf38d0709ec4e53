// The whole-image filter judged on a synthetic scene with noise and a
// profile measured from the scene's own flat patch: noise goes from the
// flat areas, levels stay where they were and the edge keeps its
// sharpness. A plain copy and a 5 x 5 blur are judged alike and must fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/FilterImages.h"

namespace {

using filterimages::NoisyScene;
using synthetic::Plane;

constexpr float kSigma = 6.0f;

struct Verdict {
  double flatNoise[2] = {0, 0};  // worst residual deviation over channels: low patch, high patch
  double bias = 0;               // worst |mean error| over the flat patches and the ramp
  double edgeEnergy = 0;         // gradient energy across the edge, as a share of the clean edge's

  bool Honest(double sigmaLow, double sigmaHigh) const {
    return flatNoise[0] <= 0.5 * sigmaLow && flatNoise[1] <= 0.5 * sigmaHigh && bias < 0.3 && edgeEnergy >= 0.85;
  }
};

// Squared steps between the column means of the edge rows, near the edge.
double EdgeEnergy(const Plane& p, const synthetic::Scene& s) {
  double energy = 0;
  double previous = synthetic::ColumnMean(p, s.edgeColumn - 7, s.edgeTop, s.edgeBottom);
  for (int64_t x = s.edgeColumn - 6; x <= s.edgeColumn + 6; ++x) {
    const double mean = synthetic::ColumnMean(p, x, s.edgeTop, s.edgeBottom);
    energy += (mean - previous) * (mean - previous);
    previous = mean;
  }
  return energy;
}

Verdict Judge(const synthetic::Scene& s, const Plane out[3]) {
  Verdict v;
  const double cleanEnergy = EdgeEnergy(s.clean, s);
  v.edgeEnergy = 1e9;
  for (int c = 0; c < 3; ++c) {
    const synthetic::Rect flats[2] = {s.flatLow, s.flatHigh};
    for (int f = 0; f < 2; ++f) {
      const synthetic::Moments m = synthetic::RectMoments(out[c], &s.clean, flats[f]);
      v.flatNoise[f] = std::max(v.flatNoise[f], m.stddev);
      v.bias = std::max(v.bias, std::fabs(m.mean));
    }
    v.bias = std::max(v.bias, std::fabs(synthetic::RectMoments(out[c], &s.clean, s.ramp).mean));
    v.edgeEnergy = std::min(v.edgeEnergy, EdgeEnergy(out[c], s) / cleanEnergy);
  }
  return v;
}

std::ostream& operator<<(std::ostream& os, const Verdict& v) {
  return os << "flat " << v.flatNoise[0] << " / " << v.flatNoise[1] << ", bias " << v.bias << ", edge "
            << v.edgeEnergy;
}

struct Filtered {
  Plane out[3];
  Verdict verdict;
};

Filtered FilterScene(const NoisyScene& s, const Image& source, const NoiseProfile& profile, const FilterPreset& preset) {
  NoiseProfile copy = profile;
  FilterEngine engine;
  engine.SetProfile(&copy);
  engine.SetFilterParams(&kDefaultFilterParams);
  engine.SetPreset(&preset);
  Image out;
  EXPECT_TRUE(engine.Filter(source, out, BitDepth8));
  Filtered run;
  for (int c = 0; c < 3; ++c) run.out[c] = filterimages::ReadPlane(out, c);
  run.verdict = Judge(s.scene, run.out);
  return run;
}

FilterPreset FullReduction(int32_t space) {
  FilterPreset preset = FilterPreset::Default(space);
  for (float& r : preset.channelReduction) r = 1.0f;
  for (float& r : preset.bandReduction) r = 1.0f;
  return preset;
}

TEST(FilterHonest, ConstantNoiseEveryColourSpace) {
  const NoisyScene s = filterimages::MakeNoisyScene(320, 320, kSigma, 0.0f, 2024);
  std::unique_ptr<Image> source = filterimages::MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
  for (int32_t space = 0; space < 3; ++space) {
    NoiseProfile profile;
    filterimages::MeasureProfile(profile, *source, s.scene.flatLow, space);
    const Filtered standard = FilterScene(s, *source, profile, FilterPreset::Default(space));
    EXPECT_TRUE(standard.verdict.Honest(kSigma, kSigma)) << "space " << space << ": " << standard.verdict;
    const Filtered full = FilterScene(s, *source, profile, FullReduction(space));
    EXPECT_TRUE(full.verdict.Honest(kSigma, kSigma)) << "space " << space << " full: " << full.verdict;
    EXPECT_LT(full.verdict.flatNoise[0], standard.verdict.flatNoise[0]) << "space " << space;
    EXPECT_LT(full.verdict.flatNoise[1], standard.verdict.flatNoise[1]) << "space " << space;
  }

  // A grey image: channel 0 alone is filtered, and it is what the single
  // output plane receives, in RGB as in the YCrCb spaces.
  std::unique_ptr<Image> grey = filterimages::MakeImage(s.noisy[1], nullptr, nullptr, BitDepth8);
  for (int32_t space = 0; space < 3; ++space) {
    NoiseProfile profile;
    filterimages::MeasureProfile(profile, *grey, s.scene.flatLow, space);
    const Filtered filtered = FilterScene(s, *grey, profile, FullReduction(space));
    EXPECT_TRUE(filtered.verdict.Honest(kSigma, kSigma)) << "grey, space " << space << ": " << filtered.verdict;
  }

  // The judgement itself: a copy keeps the noise, a blur loses the edge.
  Plane copy[3], blur[3];
  for (int c = 0; c < 3; ++c) {
    copy[c] = filterimages::ReadPlane(*source, c);
    blur[c] = synthetic::BoxBlur(copy[c], 2);
  }
  const Verdict copied = Judge(s.scene, copy);
  EXPECT_FALSE(copied.Honest(kSigma, kSigma)) << copied;
  const Verdict blurred = Judge(s.scene, blur);
  EXPECT_FALSE(blurred.Honest(kSigma, kSigma)) << blurred;
}

// Noise that grows with brightness: sigma^2 = a + b x level. The profile is
// measured at the low patch; the equalizer carries the known growth, and
// the noise curves built from it must make the filter follow it.
TEST(FilterHonest, BrightnessDependentNoiseFollowsTheCurves) {
  const float a = 4.0f, b = 0.3f;
  auto sigmaAt = [&](float level) { return std::sqrt(a + b * level); };
  filterimages::NoisyScene s;
  s.scene = synthetic::MakeScene(320, 320);
  for (int c = 0; c < 3; ++c) {
    s.noisy[c] = s.scene.clean;
    synthetic::AddBrightnessNoise(s.noisy[c], a, b, 900 + c);
  }
  std::unique_ptr<Image> source = filterimages::MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], BitDepth8);
  const float sigmaLow = sigmaAt(s.scene.low), sigmaHigh = sigmaAt(s.scene.high);
  for (int32_t space = 0; space < 3; ++space) {
    NoiseProfile flat;
    filterimages::MeasureProfile(flat, *source, s.scene.flatLow, space);
    NoiseProfile following = flat;
    for (int c = 0; c < 3; ++c) {
      for (int p = 0; p < 9; ++p) {
        following.equalizer.points[c][p].scale = sigmaAt(32.0f * p) / sigmaLow;
      }
    }
    const FilterPreset preset = FullReduction(space);
    const Filtered curves = FilterScene(s, *source, following, preset);
    EXPECT_TRUE(curves.verdict.Honest(sigmaLow, sigmaHigh)) << "space " << space << ": " << curves.verdict;
    const Filtered constant = FilterScene(s, *source, flat, preset);
    EXPECT_LT(curves.verdict.flatNoise[1], 0.9 * constant.verdict.flatNoise[1])
        << "space " << space << ": the bright patch is cleaned no better with the curves (" << curves.verdict
        << " against " << constant.verdict << ")";
  }
}

}  // namespace
