// Grey texture under white noise: the RGB quiet spots hold the texture, so
// the check lowers the RGB curves, and with them every working channel. The
// texture has no colour, so the colour-difference channels' noise is as
// plain as on a flat patch: after the check they must be filtered closer to
// the flat patch's level than the fraction the RGB curves were lowered to.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "noise/autoprofile/ColourChannelRaise.h"
#include "noise/filter/FilterEngine.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/support/AutoProfileFlow.h"
#include "noise/support/TexturedPhotos.h"

namespace {

constexpr int64_t kWidth = 480;
constexpr int64_t kHeight = 360;
constexpr float kGrey = 120.0f;

// Working channel `channel`'s band-0 level at the brightness bin of kGrey,
// as the filter's noise maps give it.
float FilteredLevel(const FilterEngine& engine, int channel) {
  float weights[3][3];
  NoiseMapBandWeights(engine, 0, weights);
  const int bin = static_cast<int>(std::lround(kGrey / 32.0f));
  const NoiseProfile& p = *engine.profile;
  return p.bandStats[3 + channel][BandStatistics::Threshold(0)] *
         ColourChannelRaise::MixedLevel(weights[channel], p.equalizer, bin, 0);
}

// Three planes of kGrey, plus `texture` in all three alike, plus white noise
// of `sigma` of each channel's own.
std::unique_ptr<Image> GreyPicture(const synthetic::Plane* texture, float sigma, uint32_t seed) {
  synthetic::Plane p[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = synthetic::Plane(kWidth, kHeight, kGrey);
    if (texture != nullptr)
      for (size_t i = 0; i < p[c].data.size(); ++i) p[c].data[i] += texture->data[i];
    synthetic::AddGaussianNoise(p[c], sigma, seed + static_cast<uint32_t>(c));
  }
  return textured::ToImage8(p);
}

// Brush strokes of grey paint over fine grey fur: the fur leaves no RGB
// quiet spot without texture, so the RGB curves are lowered well below the
// noise; the strokes leave some smooth spots, so the quiet spots are trusted
// enough to raise the colour channels most of the way back. Without the
// raise they stay at about half the flat patch's level; never above it.
TEST(ColourChannelRaise, ColourChannelsOfGreyTextureRiseTowardTheFlatPatchLevel) {
  struct Case {
    float contrast, sigma;
  };
  for (const Case& k : {Case{45.0f, 5.0f}, Case{60.0f, 7.0f}, Case{75.0f, 8.0f}}) {
    synthetic::Plane strokes[3];
    textured::PatchyFurPlanes(kWidth, kHeight, k.contrast, 23, strokes);
    const synthetic::Plane fur = textured::FurTexture(kWidth, kHeight, k.contrast, 29);
    synthetic::Plane texture(kWidth, kHeight);
    for (size_t i = 0; i < texture.data.size(); ++i)
      texture.data[i] = (strokes[0].data[i] + strokes[1].data[i] + strokes[2].data[i]) / 3.0f - kGrey +
                        0.7f * fur.data[i];
    autoprofile::Run flat;
    ASSERT_TRUE(autoprofile::AutoProfile(flat, *GreyPicture(nullptr, k.sigma, 5), 0, true, false));
    autoprofile::Run run;
    ASSERT_TRUE(autoprofile::AutoProfile(run, *GreyPicture(&texture, k.sigma, 5), 0, true, false));
    ASSERT_EQ(run.limited, 1) << "contrast " << k.contrast << ": the texture must be found";
    const int32_t space = IsValidColourSpace(run.profile.colourSpace) ? run.profile.colourSpace : 1;
    for (int channel = 0; channel < 3; ++channel) {
      // Luminance carries the texture and is not raised.
      if (ColourSpaceChannelFlags[space][channel] != 0) continue;
      const float level = FilteredLevel(run.engine, channel);
      const float reference = FilteredLevel(flat.engine, channel);
      EXPECT_GT(level, 0.62f * reference) << "contrast " << k.contrast << " channel " << channel;
      EXPECT_LT(level, 1.3f * reference) << "contrast " << k.contrast << " channel " << channel;
    }
  }
}

}  // namespace
