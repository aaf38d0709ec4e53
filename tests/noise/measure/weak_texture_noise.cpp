// The bound that the quietest spots of a whole photograph set on a built
// profile: it must read pure noise at the level the profile measured (so
// that a profile from a genuine noise area is left alone), follow noise
// that grows with brightness bin by bin, find the noise beside texture, and
// lower a profile built from texture to near the noise's own level without
// making the photograph worse than its input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/FilterImages.h"
#include "noise/support/SyntheticScene.h"
#include "noise/support/TexturedPhotos.h"
#include "noise/support/ThreadCount.h"

namespace {

constexpr int64_t kWidth = 512;
constexpr int64_t kHeight = 384;

// Flat grey planes at `level`, with camera noise (correlated, sigma^2 = a +
// b x level) or, when b < 0, white Gaussian noise of sigma sqrt(a).
std::unique_ptr<Image> FlatNoise(float level, float a, float b, uint32_t seed) {
  synthetic::Plane clean[3];
  for (auto& p : clean) p = synthetic::Plane(kWidth, kHeight, level);
  if (b < 0.0f) {
    for (int c = 0; c < 3; ++c) synthetic::AddGaussianNoise(clean[c], std::sqrt(a), seed + c);
    return textured::ToImage8(clean);
  }
  synthetic::Plane noisy[3];
  textured::AddCameraNoise(clean, a, b, seed, noisy);
  return textured::ToImage8(noisy);
}

// Grey at 120 with a shadow at `shadow` in the top `rows` rows, in the
// first `columns` of every 64 (stripes, or all of them at 64), and white
// noise of `sigma` over everything.
std::unique_ptr<Image> GreyWithShadow(int64_t rows, int64_t columns, float shadow, float sigma, uint32_t seed) {
  synthetic::Plane clean[3];
  for (auto& p : clean) {
    p = synthetic::Plane(kWidth, kHeight, 120.0f);
    for (int64_t y = 0; y < rows; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        if (x % 64 < columns) p.at(x, y) = shadow;
  }
  for (int c = 0; c < 3; ++c) synthetic::AddGaussianNoise(clean[c], sigma, seed + c);
  return textured::ToImage8(clean);
}

// Builds the run's profile from the square at (x, y) and fine-tunes it on
// the whole image, as Auto Profile does after its search.
void BuildFrom(autoprofile::Run& run, const Image& image, int64_t x, int64_t y, int64_t side) {
  Image area;
  ASSERT_TRUE(image.CopyRect(x, y, side, side, area, image.bitDepth));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  ASSERT_EQ(run.engine.AutoFineTune(image, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// A GreyWithShadow picture's profile built from its grey, fine-tuned, and
// its quiet spots read.
void ReadFromTheGrey(const Image& image, autoprofile::Run& run, WeakTextureNoise& noise) {
  BuildFrom(run, image, 128, 256, 128);
  ASSERT_TRUE(noise.Measure(run.engine, image));
}

// The green channel's band-0 noise the filter would take at `level`: band
// mean times the equalizer's scale and band factor there.
float GreenLevel(const NoiseProfile& p, float level) {
  const EqPoint& point = p.equalizer.points[1][BrightnessBin(level)];
  return p.bandStats[1][BandStatistics::Mean(0)] * point.scale * point.bandFactor[0];
}

TEST(WeakTextureNoise, ReadsPureNoiseAtTheProfileLevel) {
  struct Case {
    const char* name;
    float a, b;      // noise of the image the profile is built from
    float scale;     // the measured image's noise over that
    float expected;  // its quiet level over the profile's
  };
  const Case cases[] = {
      {"white", 25.0f, -1.0f, 1.0f, 1.0f},
      {"camera", 4.0f, 0.1f, 1.0f, 1.0f},
      {"white, half as strong", 36.0f, -1.0f, 0.5f, 0.5f},
      {"camera, twice as strong", 2.0f, 0.05f, 2.0f, 2.0f},
  };
  for (const Case& k : cases) {
    const std::unique_ptr<Image> built = FlatNoise(120.0f, k.a, k.b, 5);
    const float s2 = k.scale * k.scale;
    const std::unique_ptr<Image> measured = FlatNoise(120.0f, k.a * s2, k.b < 0 ? k.b : k.b * s2, 9);
    autoprofile::Run run;
    Image area;
    ASSERT_TRUE(built->CopyRect(128, 96, 256, 256, area, BitDepth8));
    ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);

    WeakTextureNoise noise;
    ASSERT_TRUE(noise.Measure(run.engine, *measured)) << k.name;
    // Every place of the half-overlapping grid: 15 x 11.
    EXPECT_EQ(noise.blocksUsed, ((kWidth - 64) / 32 + 1) * ((kHeight - 64) / 32 + 1)) << k.name;
    // Noise alone, white or camera-like, is trusted as it reads, in the
    // coarse bands too.
    EXPECT_EQ(noise.confidence, 1.0f) << k.name;
    EXPECT_EQ(noise.coarseConfidence, 1.0f) << k.name;
    const int64_t bin = BrightnessBin(120.0f);
    for (int c = 0; c < 3; ++c) {
      for (int band = 0; band < 3; ++band) {
        const WeakTextureNoise::Estimate& e = noise.bin[c][bin][band];
        EXPECT_NEAR(e.quiet, k.expected, 0.25f * k.expected) << k.name << " channel " << c << " band " << band;
        // Noise alone spreads no wider than noise: the bound is the quiet
        // level itself.
        EXPECT_NEAR(e.bound, e.quiet, 0.1f * e.quiet) << k.name << " channel " << c << " band " << band;
      }
      // No block of another brightness: nothing to say there.
      EXPECT_LT(noise.bin[c][bin + 2][0].quiet, 0.0f);
    }
    // The working channels are read only on request, from the same blocks.
    WeakTextureNoise::Estimate ratio[WeakTextureNoise::kRecords][WeakTextureNoise::kBands];
    noise.RecordRatios(run.engine, ratio);
    for (int r = 3; r < WeakTextureNoise::kRecords; ++r)
      EXPECT_LT(ratio[r][0].quiet, 0.0f) << k.name << " record " << r << " before it was read";
    ASSERT_TRUE(noise.MeasureWorkingChannels(run.engine, *measured)) << k.name;
    noise.RecordRatios(run.engine, ratio);
    for (int r = 0; r < WeakTextureNoise::kRecords; ++r)
      EXPECT_NEAR(ratio[r][0].quiet, k.expected, 0.25f * k.expected) << k.name << " record " << r;
  }
}

// A profile built from pure noise is left exactly as built, whether the
// image's noise is white or camera-like.
TEST(WeakTextureNoise, ProfileFromNoiseIsLeftAsBuilt) {
  for (float b : {-1.0f, 0.1f}) {
    const std::unique_ptr<Image> image = FlatNoise(120.0f, b < 0 ? 25.0f : 4.0f, b, 13);
    autoprofile::Run run;
    BuildFrom(run, *image, 128, 96, 256);
    const uint64_t before = autoprofile::HashProfile(run.profile);
    EXPECT_EQ(run.engine.LimitProfileToNoise(*image), 0) << "b " << b;
    EXPECT_EQ(autoprofile::HashProfile(run.profile), before) << "b " << b;
  }
}

// Noise that grows with brightness, on columns of six grey levels: each
// bin reads its own noise against the profile measured at 120 (whose
// equalizer is left flat here), so the bound follows the noise curve.
TEST(WeakTextureNoise, FollowsNoiseThatGrowsWithBrightness) {
  // Stripes of 128 columns. The grid's blocks overlap, so some span two
  // stripes and count in the bin of their mean; the stripes are ordered so
  // that no such block adds windows quieter than a bin's own noise to a
  // tested bin (40 beside 72 would put its quieter half in 72's bin, as any
  // sharp edge does where the profile does not know the curve).
  const float levels[6] = {72.0f, 120.0f, 40.0f, 152.0f, 184.0f, 216.0f};
  const float a = 2.0f, b = 0.15f;
  synthetic::Plane clean[3];
  for (auto& p : clean) {
    p = synthetic::Plane(6 * 128, 384);
    for (int64_t y = 0; y < p.height; ++y)
      for (int64_t x = 0; x < p.width; ++x) p.at(x, y) = levels[x / 128];
  }
  synthetic::Plane noisy[3];
  textured::AddCameraNoise(clean, a, b, 3, noisy);
  const std::unique_ptr<Image> image = textured::ToImage8(noisy);
  autoprofile::Run run;
  Image area;
  ASSERT_TRUE(image->CopyRect(1 * 128, 64, 128, 128, area, BitDepth8));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  run.profile.equalizer.Reset();

  WeakTextureNoise noise;
  ASSERT_TRUE(noise.Measure(run.engine, *image));
  // The quiet level relative to the bin of 120 follows sigma(level).
  const int64_t reference = BrightnessBin(120.0f);
  for (float level : levels) {
    const float expected = std::sqrt((a + b * level) / (a + b * 120.0f));
    for (int c = 0; c < 3; ++c) {
      const float quiet = noise.bin[c][BrightnessBin(level)][0].quiet / noise.bin[c][reference][0].quiet;
      EXPECT_NEAR(quiet, expected, 0.12f * expected) << "level " << level << " channel " << c;
    }
  }

  // The blocks measured, and their quantiles taken, on the engine's
  // workers give the same estimate whatever the number of threads; so do
  // the working channels' ratios.
  ASSERT_TRUE(noise.MeasureWorkingChannels(run.engine, *image));
  WeakTextureNoise::Estimate ratios[WeakTextureNoise::kRecords][WeakTextureNoise::kBands];
  noise.RecordRatios(run.engine, ratios);
  for (int64_t threads : {1, 2, 3, 8}) {
    filterimages::ThreadCount count(threads);
    WeakTextureNoise again;
    ASSERT_TRUE(again.Measure(run.engine, *image));
    EXPECT_EQ(again.blocksUsed, noise.blocksUsed) << threads;
    EXPECT_EQ(again.confidence, noise.confidence) << threads;
    EXPECT_EQ(again.coarseConfidence, noise.coarseConfidence) << threads;
    for (int c = 0; c < 3; ++c)
      for (int64_t j = 0; j < WeakTextureNoise::kBins; ++j)
        for (int k = 0; k < WeakTextureNoise::kBands; ++k) {
          EXPECT_EQ(again.bin[c][j][k].quiet, noise.bin[c][j][k].quiet) << threads;
          EXPECT_EQ(again.bin[c][j][k].bound, noise.bin[c][j][k].bound) << threads;
        }
    ASSERT_TRUE(again.MeasureWorkingChannels(run.engine, *image));
    WeakTextureNoise::Estimate same[WeakTextureNoise::kRecords][WeakTextureNoise::kBands];
    again.RecordRatios(run.engine, same);
    for (int r = 0; r < WeakTextureNoise::kRecords; ++r)
      for (int k = 0; k < WeakTextureNoise::kBands; ++k) {
        if (k == 0) {
          EXPECT_GE(same[r][k].quiet, 0.0f) << threads << " record " << r;  // the comparison is not vacuous
        }
        EXPECT_EQ(same[r][k].quiet, ratios[r][k].quiet) << threads << " record " << r << " band " << k;
        EXPECT_EQ(same[r][k].bound, ratios[r][k].bound) << threads << " record " << r << " band " << k;
      }
  }
}

// Linear data, where noise grows with brightness as photon noise does:
// every block holds a stripe of deep shadow beside bright grey, and the
// profile knows the curve. The shadow's windows, far quieter than the
// block's brightness has, are read at that brightness, so the block's bin
// reads its noise rather than the shadow's; a block mostly in shadow reads
// its bin as well.
TEST(WeakTextureNoise, ShadowsInsideABrightBlockReadAtTheBlocksBrightness) {
  const float a = 2.0f, b = 0.3f, dark = 12.0f, bright = 200.0f;
  const auto sigma = [&](float level) { return std::sqrt(a + b * level); };
  autoprofile::Run run;
  const std::unique_ptr<Image> flat = FlatNoise(bright, a, b, 21);
  Image area;
  ASSERT_TRUE(flat->CopyRect(128, 96, 256, 256, area, BitDepth8));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  for (auto& channel : run.profile.equalizer.points)
    for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
      channel[j].scale = sigma(32.0f * float(j)) / sigma(bright);
      for (float& f : channel[j].bandFactor) f = 1.0f;
    }
  for (int64_t shadow : {24, 40}) {
    synthetic::Plane clean[3];
    for (auto& p : clean) {
      p = synthetic::Plane(kWidth, kHeight);
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) p.at(x, y) = x % 64 < shadow ? dark : bright;
    }
    synthetic::Plane noisy[3];
    textured::AddCameraNoise(clean, a, b, 23, noisy);
    const std::unique_ptr<Image> image = textured::ToImage8(noisy);
    WeakTextureNoise noise;
    ASSERT_TRUE(noise.Measure(run.engine, *image));
    const float mean = (dark * float(shadow) + bright * float(64 - shadow)) / 64.0f;
    const int64_t bin = BrightnessBin(mean);
    for (int c = 0; c < 3; ++c) {
      const float expected = run.profile.equalizer.points[c][bin].BandLevel(0);
      // Read at their own brightness, the shadow's windows would set it at
      // sigma(12) / sigma(mean): 0.37 and 0.46 of the bin's level.
      EXPECT_GT(noise.bin[c][bin][0].quiet, 0.8f * expected) << "shadow " << shadow << " channel " << c;
      EXPECT_LT(noise.bin[c][bin][0].quiet, 1.25f * expected) << "shadow " << shadow << " channel " << c;
    }
  }
}

// Fur with one smooth card two and a half blocks a side, at four places a
// quarter block apart, the same white noise over both: the card holds the
// blocks its bin needs wherever it lies (nine of the grid), and the bin
// reads the noise alone. On a grid of whole blocks it held four only where
// it met the grid, and elsewhere one: too few to read the card's bin at
// all.
TEST(WeakTextureNoise, SmallSmoothSpotIsReadWhereverItLies) {
  constexpr float kCard = 118.0f;
  constexpr int64_t kCardSide = 160;
  const std::unique_ptr<Image> flat = FlatNoise(kCard, 16.0f, -1.0f, 3);
  autoprofile::Run run;
  Image area;
  ASSERT_TRUE(flat->CopyRect(128, 96, 256, 256, area, BitDepth8));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  const int64_t bin = BrightnessBin(kCard);
  for (int64_t place : {64, 80, 96, 112}) {
    synthetic::Plane clean[3];
    textured::FurPlanes(kWidth, kHeight, 45.0f, 29, clean);
    for (int c = 0; c < 3; ++c) {
      for (int64_t y = place; y < place + kCardSide; ++y)
        for (int64_t x = place; x < place + kCardSide; ++x) clean[c].at(x, y) = kCard;
      synthetic::AddGaussianNoise(clean[c], 4.0f, 11 + c);
    }
    const std::unique_ptr<Image> image = textured::ToImage8(clean);
    WeakTextureNoise noise;
    ASSERT_TRUE(noise.Measure(run.engine, *image)) << place;
    for (int c = 0; c < 3; ++c) {
      const float quiet = noise.bin[c][bin][0].quiet;
      EXPECT_GT(quiet, 0.8f) << "card at " << place << " channel " << c << ": " << quiet;
      EXPECT_LT(quiet, 1.2f) << "card at " << place << " channel " << c << ": " << quiet;
    }
  }
}

// Fur covering all but a strip of grey card, the same camera noise over
// both, and a profile built from the fur (the texture read as noise): the
// quiet spots on the card bring it down to near the profile of the card
// itself, the filtered photograph is not worse than its input, and the
// lowering earns the doubtful-area status.
TEST(WeakTextureNoise, ProfileFromTextureComesDownToTheNoise) {
  const float contrast[2] = {30.0f, 60.0f};
  for (float k : contrast) {
    synthetic::Plane clean[3];
    textured::FurPlanes(kWidth, kHeight, k, 17, clean);
    for (int c = 0; c < 3; ++c)
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < 128; ++x) clean[c].at(x, y) = 118.0f;
    synthetic::Plane noisy[3];
    textured::AddCameraNoise(clean, 2.0f, 0.06f, 19, noisy);
    const std::unique_ptr<Image> image = textured::ToImage8(noisy);

    autoprofile::Run card;
    BuildFrom(card, *image, 0, 128, 128);
    autoprofile::Run fur;
    BuildFrom(fur, *image, 256, 128, 128);
    const float truth = GreenLevel(card.profile, 118.0f);
    ASSERT_GT(GreenLevel(fur.profile, 118.0f), 2.0f * truth) << "contrast " << k << ": the fixture reads texture";

    EXPECT_EQ(fur.engine.LimitProfileToNoise(*image), 1) << "contrast " << k;
    const float lowered = GreenLevel(fur.profile, 118.0f);
    EXPECT_LT(lowered, 1.3f * truth) << "contrast " << k;
    EXPECT_GT(lowered, 0.5f * truth) << "contrast " << k;

    ASSERT_TRUE(fur.engine.Filter(*image, fur.output, BitDepthFloat));
    EXPECT_GE(textured::Psnr(fur.output, clean), textured::Psnr(*image, clean)) << "contrast " << k;
  }
}

// The bound from a set of local levels: none from too few, the low quantile
// itself where they spread no wider than noise, and lower than it by the
// square of the excess where they spread wider (texture in the quiet end).
TEST(WeakTextureNoise, BoundErrsLowWhereTheQuietEndSpreadsWide) {
  const int64_t n = WeakTextureNoise::kMinLevels;
  std::vector<float> few(static_cast<size_t>(n - 1), 1.0f);
  EXPECT_EQ(WeakTextureNoise::Bound(few.data(), n - 1, 0).quiet, -1.0f);
  EXPECT_EQ(WeakTextureNoise::Bound(few.data(), n - 1, 0).bound, -1.0f);

  // Narrow: levels between 1 and 1.05, in a scrambled order.
  std::vector<float> narrow(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) narrow[static_cast<size_t>(i)] = 1.0f + 0.05f * float((i * 37) % n) / float(n);
  const WeakTextureNoise::Estimate e = WeakTextureNoise::Bound(narrow.data(), n, 0);
  EXPECT_NEAR(e.quiet, 1.0f, 0.01f);
  EXPECT_EQ(e.bound, e.quiet);

  // Wide: from 1 to 11, so the spread quantile stands at 2 and the low one
  // at 1.1, far wider than the noise's own spread.
  const float width = WeakTextureNoise::Gaussian().width[0] * WeakTextureNoise::kWidthTolerance;
  ASSERT_LT(width, 1.8f) << "Gaussian noise spreads narrowly";
  std::vector<float> wide(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) wide[static_cast<size_t>(i)] = 1.0f + 10.0f * float((i * 37) % n) / float(n);
  const WeakTextureNoise::Estimate w = WeakTextureNoise::Bound(wide.data(), n, 0);
  EXPECT_NEAR(w.quiet, 1.1f, 0.02f);
  const float excess = 2.0f / 1.1f / width;
  EXPECT_NEAR(w.bound, w.quiet / (excess * excess), 0.05f * w.bound);
}

// The picture-wide confidence: the most noise-like channel and brightness
// of the band asked decides. One bin whose quiet end spreads like noise is
// enough for full trust; where every bin spreads wider, trust falls steeply
// with the narrowest excess; bins not measured and the other bands are not
// asked. Band 1 and the coarser ones are held to the tighter width.
TEST(WeakTextureNoise, ConfidenceFollowsTheMostNoiseLikeBin) {
  using E = WeakTextureNoise::Estimate;
  constexpr float trusted = WeakTextureNoise::kTrustedWidth;
  E none[3][WeakTextureNoise::kBins][WeakTextureNoise::kBands];
  EXPECT_EQ(WeakTextureNoise::Confidence(none), 1.0f);

  E wide[3][WeakTextureNoise::kBins][WeakTextureNoise::kBands];
  for (int c = 0; c < 3; ++c)
    for (int j = 2; j < 6; ++j) {
      wide[c][j][0].width = trusted * (1.2f + 0.1f * static_cast<float>(j + c));
      wide[c][j][1].width = 0.5f;  // coarser bands say nothing here
    }
  const float expected = std::pow(1.0f / 1.4f, WeakTextureNoise::kConfidencePower);  // bin 2, channel 0
  EXPECT_NEAR(WeakTextureNoise::Confidence(wide), expected, 1e-4f);
  EXPECT_LT(WeakTextureNoise::Confidence(wide), 0.25f);

  // Trusted a scale wider (compressed noise), the same bins earn more.
  EXPECT_NEAR(WeakTextureNoise::Confidence(wide, 0, 1.1f), std::pow(1.1f / 1.4f, WeakTextureNoise::kConfidencePower),
              1e-4f);
  EXPECT_EQ(WeakTextureNoise::Confidence(wide, 0, 1.5f), 1.0f);

  WeakTextureNoise compressed;
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < WeakTextureNoise::kBins; ++j)
      for (int k = 0; k < WeakTextureNoise::kBands; ++k) compressed.bin[c][j][k] = wide[c][j][k];
  compressed.TrustWider(1.1f);
  EXPECT_EQ(compressed.confidence, WeakTextureNoise::Confidence(wide, 0, 1.1f));
  EXPECT_EQ(compressed.coarseConfidence, compressed.confidence);  // band 1 trusts fully, band 0 bounds it

  wide[2][4][0].width = trusted;  // one bin as narrow as noise
  EXPECT_EQ(WeakTextureNoise::Confidence(wide), 1.0f);

  // Band 1: the finest band's widths (now wide in every bin but one) do not
  // count, and a width the finest band would trust is doubted there.
  constexpr float coarse = WeakTextureNoise::kCoarseTrustedWidth;
  static_assert(coarse < trusted, "noise spreads less in the coarse bands");
  EXPECT_EQ(WeakTextureNoise::Confidence(wide, 1), 1.0f);  // widths of 0.5: as narrow as can be
  for (int c = 0; c < 3; ++c)
    for (int j = 2; j < 6; ++j) wide[c][j][1].width = trusted * (1.0f + 0.01f * static_cast<float>(j + c));
  EXPECT_NEAR(WeakTextureNoise::Confidence(wide, 1), std::pow(coarse / (trusted * 1.02f), WeakTextureNoise::kConfidencePower),
              1e-4f);
  EXPECT_LT(WeakTextureNoise::Confidence(wide, 1), 0.9f);
  wide[1][3][1].width = coarse;
  EXPECT_EQ(WeakTextureNoise::Confidence(wide, 1), 1.0f);
  EXPECT_EQ(WeakTextureNoise::Confidence(wide, WeakTextureNoise::kBands), 1.0f);  // no such band
}

// Noise changes gently with brightness: a bin's quiet level bounds the
// others, widened by the square root of the ratio of their levels. Only the
// quiet levels of the middle bins witness (not the clipped ends, not a bound
// lowered by its own doubt), and no bound is raised.
TEST(WeakTextureNoise, QuietBinsBoundTheOthers) {
  using E = WeakTextureNoise::Estimate;
  struct Case {
    const char* name;
    int64_t witness;   // bin with quiet level 1
    float witnessBound;
    int64_t other;     // bin with quiet level and bound 3
    float expected;    // the other bin's bound after
  };
  const Case cases[] = {
      {"darker bin held", 4, 1.0f, 2, std::sqrt(2.0f)},
      {"brighter bin held", 2, 1.0f, 4, std::sqrt(2.0f)},
      {"far bin held less", 1, 1.0f, 7, std::sqrt(7.0f)},
      {"a doubtful bound still witnesses by its quiet level", 4, 0.2f, 3, std::sqrt(4.0f / 3.0f)},
      {"the darkest bin does not witness", 0, 1.0f, 2, 3.0f},
      {"the brightest bin does not witness", 8, 1.0f, 6, 3.0f},
      {"a bin far enough is not lowered", 6, 1.0f, 0, 3.0f},
  };
  for (const Case& k : cases) {
    E estimates[3][WeakTextureNoise::kBins][WeakTextureNoise::kBands];
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < WeakTextureNoise::kBands; ++b) {
        estimates[c][k.witness][b].quiet = 1.0f;
        estimates[c][k.witness][b].bound = k.witnessBound;
        estimates[c][k.other][b].quiet = estimates[c][k.other][b].bound = 3.0f;
      }
    WeakTextureNoise::BoundAcrossBrightness(estimates);
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < WeakTextureNoise::kBands; ++b) {
        EXPECT_NEAR(estimates[c][k.other][b].bound, k.expected, 1e-5f) << k.name << " channel " << c << " band " << b;
        EXPECT_EQ(estimates[c][k.other][b].quiet, 3.0f) << k.name;
        EXPECT_EQ(estimates[c][k.witness][b].bound, k.witnessBound) << k.name << ": no bound is raised";
        // Bins without a measurement stay without one.
        for (int64_t j = 0; j < WeakTextureNoise::kBins; ++j)
          if (j != k.witness && j != k.other) {
            EXPECT_EQ(estimates[c][j][b].bound, -1.0f) << k.name;
          }
      }
  }
}

// The noise's own shape over the bands: the finest band's neighbour
// correlation grows with the noise's spatial correlation, and with it the
// coarser bands' share; white noise reads at the table's start.
TEST(WeakTextureNoise, NeighbourCorrelationGivesTheBandShape) {
  const WeakTextureNoise::NoiseShapes& t = WeakTextureNoise::Shapes();
  for (int n = 1; n < WeakTextureNoise::NoiseShapes::kCount; ++n) {
    EXPECT_GT(WeakTextureNoise::NoiseShapes::kQuietNeighbour[n], WeakTextureNoise::NoiseShapes::kQuietNeighbour[n - 1]) << n;
    for (int k = 1; k < WeakTextureNoise::kBands; ++k) EXPECT_GT(t.ratio[n][k], t.ratio[n - 1][k]) << n << " " << k;
  }
  for (int k = 1; k < WeakTextureNoise::kBands; ++k) {
    EXPECT_EQ(WeakTextureNoise::BandRatio(-1.0f, k), t.ratio[0][k]);
    EXPECT_EQ(WeakTextureNoise::BandRatio(1.0f, k), t.ratio[WeakTextureNoise::NoiseShapes::kCount - 1][k]);
    const float middle = 0.5f * (WeakTextureNoise::NoiseShapes::kQuietNeighbour[3] + WeakTextureNoise::NoiseShapes::kQuietNeighbour[4]);
    EXPECT_NEAR(WeakTextureNoise::BandRatio(middle, k), 0.5f * (t.ratio[3][k] + t.ratio[4][k]), 1e-5f);
  }

  // Measured on flat noise: white reads as the table's white noise, so
  // that its coarser bands are held to white noise's shape, and camera
  // noise (blurred in part) as more correlated.
  autoprofile::Run run;
  const std::unique_ptr<Image> built = FlatNoise(120.0f, 25.0f, -1.0f, 41);
  Image area;
  ASSERT_TRUE(built->CopyRect(128, 96, 256, 256, area, BitDepth8));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  WeakTextureNoise white, camera;
  ASSERT_TRUE(white.Measure(run.engine, *FlatNoise(120.0f, 25.0f, -1.0f, 43)));
  ASSERT_TRUE(camera.Measure(run.engine, *FlatNoise(120.0f, 4.0f, 0.1f, 47)));
  for (int c = 0; c < 3; ++c) {
    // (The table spans about -0.08 for white noise to 0.8 for strongly
    // blurred noise.)
    EXPECT_NEAR(white.neighbourCorrelation[c], WeakTextureNoise::NoiseShapes::kQuietNeighbour[0], 0.03f) << c;
    for (int k = 1; k < WeakTextureNoise::kBands; ++k)
      EXPECT_NEAR(WeakTextureNoise::BandRatio(white.neighbourCorrelation[c], k) / t.ratio[0][k], 1.0f, 0.06f)
          << c << " " << k;
    EXPECT_GT(camera.neighbourCorrelation[c], white.neighbourCorrelation[c] + 0.05f) << c;
  }
}

// The table's quiet-window correlations against Gaussian noise of each
// shape, on a plane large enough for the lowest hundredth of its windows
// to settle (some 2000 of them; a plane of 256 a side, with 125, scatters
// by 0.04).
TEST(WeakTextureNoise, QuietNeighbourTableMatchesGaussianNoise) {
  constexpr int64_t kSide = 1024;
  constexpr int64_t kBlock = WeakTextureNoise::kBlockSide;
  const synthetic::Plane white = synthetic::GaussianNoise(kSide, kSide, 1.0f, 61);
  std::vector<float> block(kBlock * kBlock), scratch(WeakTextureNoise::WorkFloats()), coarse(kBlock * kBlock);
  const int64_t most = WeakTextureNoise::LevelsPerBand(0);
  for (int n = 0; n < WeakTextureNoise::NoiseShapes::kCount; ++n) {
    const synthetic::Plane plane = synthetic::GaussianBlur(white, WeakTextureNoise::NoiseShapes::kShapeBlur[n]);
    std::vector<float> levels, neighbours, l(most), m(most);
    for (int64_t by = 0; by + kBlock <= kSide; by += kBlock)
      for (int64_t bx = 0; bx + kBlock <= kSide; bx += kBlock) {
        for (int64_t y = 0; y < kBlock; ++y)
          for (int64_t x = 0; x < kBlock; ++x) block[y * kBlock + x] = plane.at(bx + x, by + y);
        float* out[WeakTextureNoise::kBands] = {l.data(), coarse.data(), coarse.data(), coarse.data()};
        int64_t counts[WeakTextureNoise::kBands];
        WeakTextureNoise::BlockBandLevels(block.data(), out, counts, scratch.data(), m.data());
        levels.insert(levels.end(), l.begin(), l.begin() + counts[0]);
        neighbours.insert(neighbours.end(), m.begin(), m.begin() + counts[0]);
      }
    const float measured = WeakTextureNoise::QuietNeighbourCorrelation(levels.data(), neighbours.data(),
                                                                       static_cast<int64_t>(levels.size()), -1.0f);
    EXPECT_NEAR(measured, WeakTextureNoise::NoiseShapes::kQuietNeighbour[n], 0.01f) << "blur " << WeakTextureNoise::NoiseShapes::kShapeBlur[n];
  }
}

// Noise over broad, soft texture that lives in the coarser bands only: the
// coarser bands' quiet spots read the texture, but their bounds are held to
// the finest band's, which sees the noise alone, times the noise's band
// ratio (within the shape table's tolerance, and the little correlation
// the soft texture lends the finest band's quiet windows).
TEST(WeakTextureNoise, CoarseBandsHeldToTheFinestBand) {
  synthetic::Plane planes[3];
  const synthetic::Plane blobs = synthetic::BoxBlur(synthetic::BoxBlur(synthetic::GaussianNoise(kWidth, kHeight, 1.0f, 53), 4), 4);
  for (int c = 0; c < 3; ++c) {
    planes[c] = synthetic::Plane(kWidth, kHeight);
    for (size_t i = 0; i < planes[c].data.size(); ++i) planes[c].data[i] = 120.0f + 150.0f * blobs.data[i];
    synthetic::AddGaussianNoise(planes[c], 5.0f, 57 + c);
  }
  const std::unique_ptr<Image> image = textured::ToImage8(planes);
  const std::unique_ptr<Image> built = FlatNoise(120.0f, 25.0f, -1.0f, 59);
  autoprofile::Run run;
  Image area;
  ASSERT_TRUE(built->CopyRect(128, 96, 256, 256, area, BitDepth8));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  WeakTextureNoise noise;
  ASSERT_TRUE(noise.Measure(run.engine, *image));
  const int64_t bin = BrightnessBin(120.0f);
  for (int c = 0; c < 3; ++c) {
    const WeakTextureNoise::Estimate& fine = noise.bin[c][bin][0];
    const WeakTextureNoise::Estimate& coarse = noise.bin[c][bin][2];
    EXPECT_NEAR(fine.bound, 1.0f, 0.25f) << c;
    ASSERT_GT(coarse.quiet, 3.0f) << c << ": the fixture's texture fills the coarser bands";
    EXPECT_LT(coarse.bound, 2.0f) << c << " q2 " << coarse.quiet;
    EXPECT_GT(coarse.bound, 0.8f) << c;
    // The coarsest band has too few windows in a block to read its own
    // quiet level here; the finest band holds it all the same.
    const WeakTextureNoise::Estimate& coarsest = noise.bin[c][bin][3];
    EXPECT_LT(coarsest.quiet, 0.0f) << c;
    EXPECT_GT(coarsest.bound, 0.5f) << c;
    EXPECT_LT(coarsest.bound, 2.0f) << c;
  }
}

// A flat picture with deep shadows: every block of the upper part holds a
// black stripe, where half the noise is cut off at 0, beside mid grey. The
// noise is the same everywhere it is not clipped, so the profile built from
// the grey must stand: the shadows' clipped noise reads low and must not be
// taken for the quiet spots of the blocks' brightness.
TEST(WeakTextureNoise, NoiseClippedInShadowsIsNoWitness) {
  const std::unique_ptr<Image> image = GreyWithShadow(256, 24, 0.0f, 5.0f, 41);
  autoprofile::Run run;
  WeakTextureNoise noise;
  ASSERT_NO_FATAL_FAILURE(ReadFromTheGrey(*image, run, noise));
  // The striped blocks average about 75: their bin reads the grey's noise.
  const int64_t striped = BrightnessBin(75.0f);
  for (int c = 0; c < 3; ++c) {
    const EqPoint& point = run.profile.equalizer.points[c][striped];
    const float level = point.scale * point.bandFactor[0];
    EXPECT_GT(noise.bin[c][striped][0].quiet, 0.8f * level) << "channel " << c;
  }
  const uint64_t before = autoprofile::HashProfile(run.profile);
  EXPECT_EQ(run.engine.LimitProfileToNoise(*image), 0);
  EXPECT_EQ(autoprofile::HashProfile(run.profile), before);
}

// Near black, noise is cut off at 0 and most windows reach too many clipped
// samples to give a level; the few left are those whose noise happened to
// stay clear of 0, the weaker draws. The bin's quiet level is read higher
// up among them by the share of windows lost, so that it does not fall far
// below the noise, here the same white noise as in the grey.
TEST(WeakTextureNoise, WindowsLostToClippingWidenTheQuantile) {
  const std::unique_ptr<Image> image = GreyWithShadow(192, 64, 8.0f, 6.0f, 61);
  autoprofile::Run run;
  WeakTextureNoise noise;
  ASSERT_NO_FATAL_FAILURE(ReadFromTheGrey(*image, run, noise));
  const int64_t dark = BrightnessBin(8.0f), grey = BrightnessBin(120.0f);
  for (int c = 0; c < 3; ++c) {
    const float reference = noise.bin[c][grey][0].quiet;
    ASSERT_GT(reference, 0.0f) << "channel " << c;
    // Read at the plain quantile the bin stands about 0.91 of the grey.
    EXPECT_GT(noise.bin[c][dark][0].quiet, 0.95f * reference) << "channel " << c;
    EXPECT_LT(noise.bin[c][dark][0].quiet, 1.1f * reference) << "channel " << c;
  }
}

// The widened quantile is read among the levels between the plain one and
// the spread quantile; the spread is still read against the plain one.
TEST(WeakTextureNoise, WidenedBoundKeepsThePlainSpread) {
  const int64_t n = 10 * WeakTextureNoise::kMinLevels;
  std::vector<float> levels(static_cast<size_t>(n));
  const auto fill = [&] {
    for (int64_t i = 0; i < n; ++i) levels[static_cast<size_t>(i)] = 1.0f + float((i * 37) % n) / float(n);
  };
  fill();
  const WeakTextureNoise::Estimate plain = WeakTextureNoise::Bound(levels.data(), n, 0);
  for (float widening : {1.0f, 4.0f, 100.0f}) {
    fill();
    const WeakTextureNoise::Estimate e = WeakTextureNoise::Bound(levels.data(), n, 0, widening);
    const float q = WeakTextureNoise::kQuantile * std::min(widening, WeakTextureNoise::kMaxWidening);
    EXPECT_NEAR(e.quiet, 1.0f + q, 1e-3f) << "widening " << widening;
    EXPECT_EQ(e.width, plain.width) << "widening " << widening;
  }
}

// Which samples count as clipped, for every sample format: the lowest and
// highest code of integer samples, black of floating-point ones (which have
// no white to clip at), per channel or for any of them.
TEST(WeakTextureNoise, ClippedSamplesOfEveryFormat) {
  constexpr int64_t side = WeakTextureNoise::kBlockSide;
  struct Case {
    const char* name;
    ImageBitDepth depth;
    bool singlePlane;
    float values[3];         // set at (5, 7) in channels 0, 1, 2
    int32_t expected[4];     // clipped samples per channel, and in any
  };
  const Case cases[] = {
      {"8-bit", BitDepth8, false, {0.0f, 255.0f, 254.0f}, {1, 1, 0, 1}},
      {"16-bit", BitDepth16, false, {65535.0f, 255.0f, 0.0f}, {1, 0, 1, 1}},
      {"float", BitDepthFloat, false, {-0.5f, 1.0f, 300.0f}, {1, 0, 0, 1}},
      {"grey", BitDepth8, true, {0.0f, 0.0f, 0.0f}, {1, 1, 1, 1}},
      {"none", BitDepth8, false, {1.0f, 128.0f, 254.0f}, {0, 0, 0, 0}},
  };
  std::vector<int32_t> table(static_cast<size_t>((side + 1) * (side + 1)));
  for (const Case& k : cases) {
    Image block;
    ASSERT_TRUE(block.Allocate(side, side, k.depth, k.singlePlane, false, false));
    const int planes = k.singlePlane ? 1 : 3;
    for (int c = 0; c < planes; ++c)
      for (int64_t i = 0; i < side * side; ++i) {
        const float v = i == 7 * side + 5 ? k.values[c] : 100.0f;
        if (k.depth == BitDepth8) block.plane[c][i] = static_cast<uint8_t>(v);
        else if (k.depth == BitDepth16) reinterpret_cast<uint16_t*>(block.plane[c])[i] = static_cast<uint16_t>(v);
        else reinterpret_cast<float*>(block.plane[c])[i] = v / 255.0f;
      }
    for (int c = 0; c < 4; ++c) {
      const bool any = WeakTextureNoise::ClippedSamples(block, c, table.data());
      EXPECT_EQ(any, k.expected[c] > 0) << k.name << " channel " << c;
      EXPECT_EQ(table.back(), k.expected[c]) << k.name << " channel " << c;
      // The table counts it from the sample on, and not before.
      if (k.expected[c] > 0) {
        EXPECT_EQ(table[static_cast<size_t>(8 * (side + 1) + 6)], 1) << k.name;
        EXPECT_EQ(table[static_cast<size_t>(7 * (side + 1) + 6)], 0) << k.name;
        EXPECT_EQ(table[static_cast<size_t>(8 * (side + 1) + 5)], 0) << k.name;
      }
    }
  }
  // Not a block: nothing is read.
  Image other;
  ASSERT_TRUE(other.Allocate(side, side / 2, BitDepth8, false, false, false));
  std::memset(other.plane[0], 0, static_cast<size_t>(side * side / 2));
  EXPECT_FALSE(WeakTextureNoise::ClippedSamples(other, 0, table.data()));
  EXPECT_EQ(table.back(), 0);
}

TEST(WeakTextureNoise, RefusesWhatItCannotRead) {
  const std::unique_ptr<Image> image = FlatNoise(120.0f, 16.0f, -1.0f, 23);
  WeakTextureNoise noise;
  // No profile, and a profile that was never built.
  FilterEngine bare;
  EXPECT_FALSE(noise.Measure(bare, *image));
  autoprofile::Run run;
  EXPECT_FALSE(noise.Measure(run.engine, *image));
  EXPECT_EQ(noise.bin[1][3][0].quiet, -1.0f);

  Image area;
  ASSERT_TRUE(image->CopyRect(0, 0, 128, 128, area, BitDepth8));
  ASSERT_EQ(run.engine.BuildProfile(area, 1), 1);
  // Fewer blocks than an estimate needs.
  Image small;
  ASSERT_TRUE(image->CopyRect(0, 0, 127, 200, small, BitDepth8));
  EXPECT_FALSE(noise.Measure(run.engine, small));
  // Every block clipped: white everywhere.
  Image white;
  ASSERT_TRUE(white.Allocate(512, 256, BitDepth8, false, false, false));
  for (int p = 0; p < 3; ++p) std::memset(white.plane[p], 255, 512 * 256);
  EXPECT_FALSE(noise.Measure(run.engine, white));
  EXPECT_EQ(noise.blocksUsed, 0);
  const uint64_t before = autoprofile::HashProfile(run.profile);
  EXPECT_EQ(run.engine.LimitProfileToNoise(white), 0);
  EXPECT_EQ(autoprofile::HashProfile(run.profile), before);
}

}  // namespace
