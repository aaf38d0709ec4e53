/*
 * Turns brightness into a correction factor for single windows: running-sum tables give a window's
 * channel means from four look-ups, and the factor is the block's expected noise level divided by
 * the window's. SetCurves fits the dark ends, SetBlock fills the tables, and SetRecord caches the
 * block's level per band for At to divide. Both SetCurves and SetBlock clear recordSet, so
 * SetRecord must follow each new block or set of curves; until then At answers a neutral 1.
 */
#include "noise/measure/WindowNoiseScale.h"

#include <algorithm>
#include <cmath>

#include "noise/profile/EqualizerOps.h"
#include "noise/stages/NoiseMaps.h"

namespace {

// One more than the block side: row 0 and column 0 of each table stay zero, so windows at the
// block's top or left edge need no special case.
constexpr int64_t kStride = WindowNoiseScale::kSide + 1;

// A record's level from its RGB channels' levels: its own for the RGB
// records, the three mixed by `weights` for the working channels.
float RecordLevel(int record, const float weights[3], const float levels[3]) {
  return record < 3 ? levels[record] : MixNoiseLevels(weights, levels);
}

}  // namespace

void WindowNoiseScale::SetBlock(const float* red, const float* green, const float* blue, const float means[3]) {
  const float* planes[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    blockMean[c] = means[c];
    double* t = sums.data() + c * kStride * kStride;
    for (int64_t y = 0; y < kSide; ++y) {
      double row = 0.0;
      for (int64_t x = 0; x < kSide; ++x) {
        row += planes[c][y * kSide + x];
        t[(y + 1) * kStride + x + 1] = t[y * kStride + x + 1] + row;
      }
    }
  }
  recordSet = false;
}

void WindowNoiseScale::SetCurves(const ProfileEqualizer& eq, const float newWeights[kBands][3][3]) {
  // Kept by pointer, so the equalizer has to outlive the later SetRecord and At calls.
  equalizer = &eq;
  std::copy(&newWeights[0][0][0], &newWeights[0][0][0] + kBands * 9, &weights[0][0][0]);
  FitDarkEnds();
  recordSet = false;
}

void WindowNoiseScale::SetRecord(int newRecord) {
  record = newRecord;
  recordSet = equalizer != nullptr;
  if (!recordSet) return;
  for (int k = 0; k < kBands; ++k) {
    for (int c = 0; c < 3; ++c) mix[k][c] = record >= 3 ? weights[k][record - 3][c] : 0.0f;
    float levels[3];
    bool modelled = false;
    for (int c = 0; c < 3; ++c) levels[c] = ChannelLevel(c, k, blockMean[c], modelled);
    blockLevel[k] = RecordLevel(record, mix[k], levels);
  }
}

void WindowNoiseScale::FitDarkEnds() {
  for (int c = 0; c < 3; ++c) {
    // The two darkest points the profile measured; point j stands for level
    // 32 j.
    int p = -1, q = -1;
    for (int j = 0; j < ProfileEqualizer::PointCount && q < 0; ++j) {
      if (!equalizer->points[c][j].Good()) continue;
      if (p < 0)
        p = j;
      else
        q = j;
    }
    for (int k = 0; k < kBands; ++k) {
      DarkEnd& d = dark[c][k];
      d = DarkEnd();
      // p < 1 covers both no good point and point 0, whose level of 0 would make vq / vp infinite.
      if (p < 1 || q < 0) continue;
      const float lp = equalizer->points[c][p].BandLevel(k), lq = equalizer->points[c][q].BandLevel(k);
      const float vp = 32.0f * static_cast<float>(p), vq = 32.0f * static_cast<float>(q);
      if (!(lp > 0.0f) || !(lq > lp) || !std::isfinite(lq)) continue;
      const float slope = std::log(lq / lp) / std::log(vq / vp);
      if (!(slope >= kMinDarkSlope && slope <= kMaxDarkSlope)) continue;
      // Points 1 and 2 (levels 32 and 64) reading 2 and 2.8 have slope 0.49: b = (7.84 - 4) / 32 =
      // 0.12 and a = 4 - 3.84 = 0.16, so level 8 reads sqrt(1.12) = 1.06. A slope above 1/2 would
      // make a negative, hence the clamp.
      d.b = (lq * lq - lp * lp) / (vq - vp);
      d.a = std::max(0.0f, lp * lp - d.b * vp);
      d.below = vp;
    }
  }
  // Linear data raises all three channels' noise with brightness. A rise in
  // one or two is texture bumping their brighter points, and the mixes of
  // the working channels would take it into their dark ends.
  for (int k = 0; k < kBands; ++k) {
    if (dark[0][k].below > 0.0f && dark[1][k].below > 0.0f && dark[2][k].below > 0.0f) continue;
    for (auto& channel : dark) channel[k] = DarkEnd();
  }
}

float WindowNoiseScale::ChannelLevel(int c, int band, float mean, bool& modelled) const {
  const float curve = EqualizerBandLevel(*equalizer, c, band, mean);
  const DarkEnd& d = dark[c][band];
  // Where no dark end was fitted, below is -1 and any brightness of 0 or more takes the curve.
  if (!(mean < d.below)) return curve;
  const float model = std::sqrt(d.a + d.b * std::max(mean, kDarkFloor));
  if (!(model < curve)) return curve;
  modelled = true;
  return model;
}

float WindowNoiseScale::ExpectedLevel(const ProfileEqualizer& eq, int record, int band, const float means[3],
                                      const float weights[3]) {
  float levels[3] = {};
  for (int c = 0; c < 3; ++c)
    if (record >= 3 || c == record) levels[c] = EqualizerBandLevel(eq, c, band, means[c]);
  return RecordLevel(record, weights, levels);
}

float WindowNoiseScale::At(int band, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
  if (!recordSet || band < 0 || band >= kBands || !(blockLevel[band] > 0.0f)) return 1.0f;
  x0 = std::clamp<int64_t>(x0, 0, kSide);
  y0 = std::clamp<int64_t>(y0, 0, kSide);
  // Clamped against the already clamped x0, so an inverted or outside window shrinks to an empty
  // one and gets 1.
  x1 = std::clamp<int64_t>(x1, x0, kSide);
  y1 = std::clamp<int64_t>(y1, y0, kSide);
  if (x1 == x0 || y1 == y0) return 1.0f;
  const double inverseArea = 1.0 / double((x1 - x0) * (y1 - y0));
  // How much more noise the block's brightness may hold than the window's:
  // for a working channel, the channel that darkened most bounds the mix.
  float means[3] = {};
  bool darker = false;
  const int first = record < 3 ? record : 0, last = record < 3 ? record : 2;
  for (int c = first; c <= last; ++c) {
    const double* t = sums.data() + c * kStride * kStride;
    means[c] = float((t[y1 * kStride + x1] - t[y0 * kStride + x1] - t[y1 * kStride + x0] + t[y0 * kStride + x0]) *
                     inverseArea);
    darker = darker || means[c] < blockMean[c];
  }
  if (!darker) return 1.0f;
  float levels[3] = {};
  float reach = 1.0f;
  for (int c = first; c <= last; ++c) {
    bool modelled = false;
    levels[c] = ChannelLevel(c, band, means[c], modelled);
    // For a window at 8 in a block at 40, the filled-in curve allows sqrt(40 / 16) = 1.58 and the
    // fitted dark end sqrt(40 / 8) = 2.24.
    if (means[c] < blockMean[c])
      reach = std::max(reach, LevelReach(means[c], blockMean[c], modelled ? kDarkFloor : 16.0f));
  }
  if (!(reach > 1.0f)) return 1.0f;
  const float own = RecordLevel(record, mix[band], levels);
  if (!(own > 0.0f) || !std::isfinite(own)) return 1.0f;
  // The lower limit matters when the window's own level comes out above the block's: the window is
  // then left as read.
  return std::clamp(blockLevel[band] / own, 1.0f, reach);
}

float WindowNoiseScale::LevelReach(float a, float b, float floor) {
  if (!std::isfinite(a) || !std::isfinite(b)) return 1.0f;
  a = std::max(floor, a);
  b = std::max(floor, b);
  return std::sqrt(std::max(a, b) / std::min(a, b));
}
