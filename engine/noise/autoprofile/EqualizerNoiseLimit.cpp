#include "noise/autoprofile/EqualizerNoiseLimit.h"

#include <algorithm>
#include <cmath>

#include "noise/autoprofile/PeakShapeLimit.h"
#include "noise/measure/WeakTextureNoise.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/ProfileEqualizer.h"

namespace {

constexpr int kBins = WeakTextureNoise::kBins;
constexpr int kBands = WeakTextureNoise::kBands;

}  // namespace

bool EqualizerNoiseLimit::Apply(const WeakTextureNoise& blocks, ProfileEqualizer& eq) {
  bool lowered = false;
  for (int c = 0; c < 3; ++c) {
    float factor[kBins][kBands];
    bool measured[kBins];
    int anyMeasured = 0;
    for (int j = 0; j < kBins; ++j) {
      measured[j] = false;
      float f = 1.0f;
      for (int k = 0; k < kBands; ++k) {
        const float level = eq.points[c][j].BandLevel(k);
        const WeakTextureNoise::Estimate& e = blocks.bin[c][j][k];
        if (e.bound >= 0.0f && level > 0.0f && std::isfinite(level)) {
          f = std::min(f, e.bound * blocks.BandConfidence(k) * kBlockMargin / level);
          if (k == 0) measured[j] = true;
        }
        factor[j][k] = f;
      }
      anyMeasured += measured[j] ? 1 : 0;
    }
    if (anyMeasured == 0) continue;
    int darkest = 0;
    while (!measured[darkest]) ++darkest;
    for (int j = 0; j < darkest; ++j) {
      // Darker than every witness: noise cut off at black keeps the quiet
      // spots of the shadows out, while gamma-encoded read noise rises
      // there. Such a bin may keep its level up to the darkest witness's
      // allowed level widened by one bin's brightness reach, as far as the
      // quiet spots are trusted (the reach to the power of the band's
      // confidence: none where they only show texture); it is never lowered
      // further than that witness's factor.
      float f = 1.0f;
      for (int k = 0; k < kBands; ++k) {
        const float level = eq.points[c][j].BandLevel(k);
        const float reach = std::pow(WeakTextureNoise::BrightnessReach(j + 1, j), blocks.BandConfidence(k));
        const float allowed = factor[darkest][k] * eq.points[c][darkest].BandLevel(k) * reach;
        if (level > 0.0f && std::isfinite(level)) f = std::min(f, std::max(factor[darkest][k], allowed / level));
        factor[j][k] = f;
      }
    }
    // Between witnesses the factor interpolated between the two; brighter
    // than all of them the brightest witness's.
    for (int j = darkest + 1; j < kBins; ++j) {
      if (measured[j]) continue;
      int below = j - 1, above = j + 1;
      while (!measured[below]) --below;
      while (above < kBins && !measured[above]) ++above;
      for (int k = 0; k < kBands; ++k) {
        if (above >= kBins) {
          // Brighter than every witness: noise grows with brightness by
          // no more than photon noise does, so the level may stand at most
          // the brightness reach above the brightest witness's allowed one.
          // Texture read by fine-tuning at a brightness no quiet spot
          // checks would otherwise keep every level it raised there.
          const float level = eq.points[c][j].BandLevel(k);
          const float allowed = factor[below][k] * eq.points[c][below].BandLevel(k) *
                                WeakTextureNoise::BrightnessReach(j, below);
          factor[j][k] = factor[below][k];
          if (level > 0.0f && std::isfinite(level)) factor[j][k] = std::min(factor[j][k], allowed / level);
        } else {
          const float t = static_cast<float>(j - below) / static_cast<float>(above - below);
          factor[j][k] = factor[below][k] + t * (factor[above][k] - factor[below][k]);
        }
      }
    }
    for (int j = 0; j < kBins; ++j)
      for (int k = 0; k < kBands; ++k) {
        if (!(factor[j][k] < 1.0f)) continue;
        eq.points[c][j].bandFactor[k] *= std::max(factor[j][k], kMinFactor);
        lowered = true;
      }
  }
  return lowered;
}

bool EqualizerNoiseLimit::RaiseFilledIn(const WeakTextureNoise& blocks, const BandStatistics* rgb,
                                        ProfileEqualizer& eq) {
  // Per channel and band, how many times a raise must be held for the
  // build's threshold over its mean.
  float peakExcess[3][kBands];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kBands; ++k)
      peakExcess[c][k] = rgb == nullptr ? 1.0f : PeakShapeLimit::RaiseExcess(rgb[c], k, blocks.WidestPeakRatio(k));
  float factor[3][kBins];
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < kBins; ++j) {
      const EqPoint& point = eq.points[c][j];
      factor[c][j] = 0.0f;
      if (point.autoFilled == 0 || !(blocks.bin[c][j][0].bound >= 0.0f)) continue;
      // The bound errs low where the quiet spots spread wider than noise,
      // and the confidence lowers it further where none of them is
      // trusted: raised to it, a level errs low rather than high. Only a
      // level clearly below it, by the margin a level must stand above the
      // quiet spots to be lowered, is raised: within it the two agree as
      // far as pure noise scatters.
      float f = kMaxRaise;
      for (int k = 0; k < kBands; ++k) {
        const float level = point.BandLevel(k);
        const float bound = blocks.bin[c][j][k].bound;
        if (!(level > 0.0f) || !std::isfinite(level)) f = 0.0f;
        if (bound >= 0.0f && level > 0.0f)
          f = std::min(f, bound * blocks.BandConfidence(k) / (level * peakExcess[c][k]));
      }
      factor[c][j] = f;
    }
  bool raised = false;
  for (int j = 0; j < kBins; ++j) {
    int calling = 0;
    for (int c = 0; c < 3; ++c) calling += factor[c][j] > kBlockMargin ? 1 : 0;
    if (calling < kMinChannels) continue;
    for (int c = 0; c < 3; ++c) {
      if (!(factor[c][j] > kBlockMargin)) continue;
      eq.points[c][j].scale *= factor[c][j];
      raised = true;
    }
  }
  return raised;
}
