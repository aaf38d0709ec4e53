#include "noise/autoprofile/ColourChannelRaise.h"

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/autoprofile/EqualizerNoiseLimit.h"
#include "noise/autoprofile/PeakShapeLimit.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/stages/NoiseMaps.h"

namespace {

// A finest band the check brought down to its quiet spots stands the
// lowering's margin above them, and no further: its factor reads
// 1 / kBlockMargin, which rounding must not push to either side.
constexpr float kAtItsQuietSpots = 0.999f / EqualizerNoiseLimit::kBlockMargin;

}  // namespace

ColourChannelRaise::Built ColourChannelRaise::Take(const NoiseProfile& profile) {
  Built built;
  for (int r = 0; r < kRecords; ++r) built.records[r] = profile.bandStats[r];
  return built;
}

float ColourChannelRaise::MixedLevel(const float weights[3], const ProfileEqualizer& eq, int j, int k) {
  const float levels[3] = {eq.points[0][j].BandLevel(k), eq.points[1][j].BandLevel(k), eq.points[2][j].BandLevel(k)};
  return MixNoiseLevels(weights, levels);
}

bool ColourChannelRaise::Apply(const FilterEngine& engine, const WeakTextureNoise& blocks, const Built& built,
                               bool compressed) {
  if (engine.profile == nullptr) return false;
  NoiseProfile& target = *engine.profile;
  WeakTextureNoise::Estimate ratio[kRecords][kBands];
  blocks.RecordRatios(engine, ratio, 3);
  float weights[kBands][3][3];
  for (int k = 0; k < kBands; ++k) NoiseMapBandWeights(engine, k, weights[k]);
  const int32_t space = IsValidColourSpace(target.colourSpace) ? target.colourSpace : 1;
  bool raised = false;
  for (int r = 3; r < kRecords; ++r) {
    const int channel = r - 3;
    if (ColourSpaceChannelFlags[space][channel] != 0) continue;
    float factor[kBands], back[kBands], own[kBands];
    bool noiseAlone[kBands];
    for (int k = 0; k < kBands; ++k) {
      // The doubt the channel's own quiet end carries (1 where it spreads
      // no wider than noise, and where it was not measured).
      own[k] = WeakTextureNoise::WidthConfidence(ratio[r][k].width, k);
      noiseAlone[k] = ratio[r][k].width > 0.0f && own[k] >= 1.0f;
    }
    bool clearlyNoise = true;
    for (int k = 0; k < kSelfTrustedBands; ++k)
      clearlyNoise = clearlyNoise && ratio[r][k].width > 0.0f && ratio[r][k].width <= kClearWidth;
    for (int k = 0; k < kBands; ++k) {
      factor[k] = back[k] = 1.0f;
      const WeakTextureNoise::Estimate& e = ratio[r][k];
      const int t = BandStatistics::Threshold(k);
      const float then = built.records[r][t];
      if (!(e.bound > 0.0f) || !(then > 0.0f) || !std::isfinite(then)) continue;
      // Back to the level the area measured at most, at the brightness bin
      // where the curves now stand highest.
      back[k] = EqualizerNoiseLimit::kMaxRaise;
      for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
        const float now = target.bandStats[r][t] * MixedLevel(weights[k][channel], target.equalizer, j, k);
        if (now > 0.0f && std::isfinite(now)) back[k] = std::min(back[k], then / now);
      }
      // Where the channel's own quiet ends spread no wider than noise, in
      // the finest band and in this one (and, for the two coarsest, clearly
      // as noise in the finer two), its spots show the noise alone and are
      // trusted by themselves: the doubt the RGB channels' quiet spots carry
      // is texture of even tone, which has not reached the channel (grey
      // bricks or gravel under colour noise). Otherwise both doubts count.
      const bool alone = noiseAlone[0] && noiseAlone[k] && (k < kSelfTrustedBands || clearlyNoise);
      const float trusted = alone ? 1.0f : blocks.BandConfidence(k) * own[k];
      // An outline the area held lifts the channel's threshold over its
      // mean, and a raise by the means would lift it with them; a
      // compressed picture's colour noise spreads so by itself.
      const float excess =
          compressed ? 1.0f : PeakShapeLimit::RaiseExcess(target.bandStats[r], k, blocks.WidestPeakRatio(k));
      factor[k] = std::min(e.bound * trusted / excess, back[k]);
    }
    // The finest band decides whether the coarser ones may follow: it must
    // have been taken clearly below the area's level and stand no higher
    // than the lowering's margin above its own quiet spots. A coarser band
    // whose own quiet end spreads no wider than noise does follows anyway:
    // the picture's coarser texture has not reached the channel there (grey
    // texture under noise).
    const bool coarse = factor[0] > kAtItsQuietSpots && back[0] > EqualizerNoiseLimit::kBlockMargin;
    for (int k = 0; k < kBands; ++k) {
      if (!(factor[k] > EqualizerNoiseLimit::kBlockMargin) || (k > 0 && !coarse && !noiseAlone[k])) continue;
      target.bandStats[r].ScaleBand(k, factor[k]);
      raised = true;
    }
  }
  return raised;
}
