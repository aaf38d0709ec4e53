#pragma once
// One plane's noise by band and direction mode, as a profile stores it and
// the band filter reads it: 160 floats, -1 marking an entry not measured.
//
//   0-3                 mean local RMS of band k over its inner region
//   4-7                 99th percentile of that local RMS (the band's threshold)
//   8 + 8k + i          spread of band k's local RMS after i halvings
//   40 + 40d + 8k + i   direction mode d (1, 2), direction i: 99th percentile of
//                       the directional energy of band k
//   72 + 40d + k        mode d: 99th percentile of the residual's local RMS
//   76 + 40d + k        mode d: 99th percentile of the residual's 9 x 9 RMS

#include <cstdint>

struct BandStatistics {
  static constexpr int kCount = 160;
  static constexpr float kNotMeasured = -1.0f;

  float entry[kCount];

  float& operator[](int64_t i) { return entry[i]; }
  const float& operator[](int64_t i) const { return entry[i]; }

  void Reset() {
    for (float& e : entry) e = kNotMeasured;
  }

  // Every noise level of band k times f: mean, threshold and the
  // directional and residual percentiles. Spreads are relative and stay, and
  // so does an entry not measured.
  void ScaleBand(int k, float f) {
    if (entry[Mean(k)] > 0.0f) entry[Mean(k)] *= f;
    ScalePeaks(k, f);
  }

  // The percentiles of band k times f (threshold, directional and residual
  // percentiles), the mean as it is: the levels the filter reads, without
  // the one the band's average noise is compared by.
  void ScalePeaks(int k, float f) {
    auto scale = [&](int i) {
      if (entry[i] > 0.0f) entry[i] *= f;
    };
    scale(Threshold(k));
    for (int mode = 1; mode <= 2; ++mode) {
      for (int d = 0; d < 8; ++d) scale(Directional(mode, k, d));
      scale(Residual(mode, k));
      scale(WideResidual(mode, k));
    }
  }

  static constexpr int Mean(int k) { return k; }
  static constexpr int Threshold(int k) { return 4 + k; }
  static constexpr int Spread(int k, int scale) { return 8 + 8 * k + scale; }
  static constexpr int Directional(int mode, int k, int direction) { return 40 + 40 * mode + 8 * k + direction; }
  static constexpr int Residual(int mode, int k) { return 72 + 40 * mode + k; }
  static constexpr int WideResidual(int mode, int k) { return 76 + 40 * mode + k; }
};

static_assert(sizeof(BandStatistics) == 640, "a profile stores the record as 160 floats");
