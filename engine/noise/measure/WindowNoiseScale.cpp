#include "noise/measure/WindowNoiseScale.h"

#include <algorithm>
#include <cmath>

#include "noise/profile/EqualizerOps.h"
#include "noise/stages/NoiseMaps.h"

namespace {
constexpr int64_t kStride = WindowNoiseScale::kSide + 1;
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
  equalizer = nullptr;
}

void WindowNoiseScale::SetRecord(const ProfileEqualizer& eq, int newRecord, const float weights[kBands][3][3]) {
  equalizer = &eq;
  record = newRecord;
  for (int k = 0; k < kBands; ++k) {
    for (int c = 0; c < 3; ++c) mix[k][c] = record >= 3 ? weights[k][record - 3][c] : 0.0f;
    blockLevel[k] = ExpectedLevel(eq, record, k, blockMean, mix[k]);
  }
}

float WindowNoiseScale::ExpectedLevel(const ProfileEqualizer& eq, int record, int band, const float means[3],
                                      const float weights[3]) {
  if (record < 3) return EqualizerBandLevel(eq, record, band, means[record]);
  float levels[3];
  for (int c = 0; c < 3; ++c) levels[c] = EqualizerBandLevel(eq, c, band, means[c]);
  return MixNoiseLevels(weights, levels);
}

float WindowNoiseScale::At(int band, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
  if (equalizer == nullptr || band < 0 || band >= kBands || !(blockLevel[band] > 0.0f)) return 1.0f;
  x0 = std::clamp<int64_t>(x0, 0, kSide);
  y0 = std::clamp<int64_t>(y0, 0, kSide);
  x1 = std::clamp<int64_t>(x1, x0, kSide);
  y1 = std::clamp<int64_t>(y1, y0, kSide);
  if (x1 == x0 || y1 == y0) return 1.0f;
  const double inverseArea = 1.0 / double((x1 - x0) * (y1 - y0));
  // How much more noise the block's brightness may hold than the window's:
  // for a working channel, the channel that darkened most bounds the mix.
  float means[3] = {};
  float reach = 1.0f;
  const int first = record < 3 ? record : 0, last = record < 3 ? record : 2;
  for (int c = first; c <= last; ++c) {
    const double* t = sums.data() + c * kStride * kStride;
    means[c] = float((t[y1 * kStride + x1] - t[y0 * kStride + x1] - t[y1 * kStride + x0] + t[y0 * kStride + x0]) *
                     inverseArea);
    if (means[c] < blockMean[c]) reach = std::max(reach, LevelReach(means[c], blockMean[c]));
  }
  if (!(reach > 1.0f)) return 1.0f;
  const float own = ExpectedLevel(*equalizer, record, band, means, mix[band]);
  if (!(own > 0.0f) || !std::isfinite(own)) return 1.0f;
  return std::clamp(blockLevel[band] / own, 1.0f, reach);
}

float WindowNoiseScale::LevelReach(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return 1.0f;
  a = std::max(16.0f, a);
  b = std::max(16.0f, b);
  return std::sqrt(std::max(a, b) / std::min(a, b));
}
