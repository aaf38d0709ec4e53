/*
 * Condenses the band measurements of a profile into single figures. Uniformity multiplies soft
 * tests, and Quality combines it with the fine-tuning score, scale count and clipping. NoiseLevels
 * and Mismatch both apply the equalizer to the RGB band means and add the levels as squares, since
 * independent noise adds in power. The colour space index passes through SpaceOf before it selects
 * a table row.
 */
#include "noise/measure/ProfileMeasures.h"

#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/measure/ProfileMath.h"
#include "noise/profile/BandStatistics.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/profile/NoiseProfile.h"

const uint8_t LumaChannelFlags[3][3] = {{1, 1, 1}, {1, 0, 0}, {1, 0, 0}};

namespace {

// The colour space a profile names, RGB when the index is out of range.
int32_t SpaceOf(const NoiseProfile& profile) {
  return IsValidColourSpace(profile.colourSpace) ? profile.colourSpace : 0;
}

}  // namespace

float ProfileUniformity(const BandStatistics& s, uint8_t luma) {
  float u = 1.0f;
  for (int i = 1; i <= 3; ++i) {
    // A negative entry counts as unmeasured: it ends the loop, and the factors gathered so far
    // stand.
    if (s[4 + i] < 0.0f) break;
    // The allowed spread shrinks by 1.5 per step: 0.75, 0.5, 0.333 and so on for luma.
    float e = luma != 0 ? 0.75f : 1.5f;
    for (int k = 1; k <= 7; ++k) {
      const float spread = s[8 + 8 * i + k];
      if (spread < 0.0f) break;
      u *= SoftThreshold(spread, e, -0.25f);
      e /= 1.5f;
    }
    u *= SoftThreshold(s[4 + i] / s[i], luma != 0 ? 2.5f : 5.0f, -0.25f);
  }
  return u;
}

float NoiseProfile::Quality() const {
  if (hasProfile == 0) return 0.0f;
  float f = equalizer.FineTuningScore();
  if (f < 0.0f) f = 0.0f;
  const int32_t space = SpaceOf(*this);
  float u[3];
  for (int c = 0; c < 3; ++c) {
    const uint8_t luma = LumaChannelFlags[space][c];
    u[c] = MappedUniformity(ProfileUniformity(bandStats[3 + c], luma), luma);
  }
  // Three uniformities of 1 give 1.5 cubed + 0.25 = 3.625, so a four-scale profile with a
  // fine-tuning score of 1 reaches 1. A score of 0 halves the result.
  float q = static_cast<float>(scaleCount) * 0.25f * (0.5f * f + 0.5f) *
            ((u[0] + 0.5f) * (u[1] + 0.5f) * (u[2] + 0.5f) + 0.25f) / 3.625f;
  for (int c = 0; c < 3; ++c)
    if (areaClipped[c] != 0) q *= 0.5f;
  return q;
}

void NoiseProfile::NoiseLevels(float& overall, float perBand[4], float& channel0, float& channel1,
                               float& channel2) const {
  float matrix[9];
  ColourSpaceTable.noiseMatrix[SpaceOf(*this)](matrix);
  double overallSum = 0.0;
  double channelSum[3] = {0.0, 0.0, 0.0};
  for (int b = 0; b < 4; ++b) {
    double o = 0.0;
    double x[ProfileEqualizer::PointCount][3];
    for (int j = 0; j < ProfileEqualizer::PointCount; ++j) {
      for (int c = 0; c < 3; ++c) {
        const EqPoint& p = equalizer.points[c][j];
        const double level = double(bandStats[c][b]) * p.bandFactor[b] * p.scale;
        x[j][c] = level * level;
        o += x[j][c];
      }
    }
    o /= 9.0;
    perBand[b] = static_cast<float>(std::sqrt(o));
    overallSum += o;
    for (int r = 0; r < 3; ++r) {
      const double* m = nullptr;
      double row[3] = {matrix[3 * r], matrix[3 * r + 1], matrix[3 * r + 2]};
      m = row;
      // The matrix row acts on squared levels. The ratio of the measured squared level to this
      // propagated one then corrects the equalized sum.
      double propagated = 0.0;
      for (int c = 0; c < 3; ++c) propagated += m[c] * double(bandStats[c][b]) * double(bandStats[c][b]);
      const double y = bandStats[3 + r][b];
      // A profile without levels has nothing to correct by.
      const double k = propagated != 0.0 ? y * y / propagated : 0.0;
      for (int j = 0; j < ProfileEqualizer::PointCount; ++j)
        channelSum[r] += (m[0] * x[j][0] + m[1] * x[j][1] + m[2] * x[j][2]) * k / 9.0;
    }
  }
  overall = static_cast<float>(std::sqrt(overallSum));
  float ch[3];
  for (int r = 0; r < 3; ++r) ch[r] = static_cast<float>(std::sqrt(channelSum[r]));
  // Rescales the three so that their root sum of squares equals overall: 3, 4 and 0 with overall
  // 10 become 6, 8 and 0.
  const float n = std::sqrt(ch[0] * ch[0] + ch[1] * ch[1] + ch[2] * ch[2]);
  if (n != 0.0f)
    for (float& v : ch) v = v * (overall / n);
  channel0 = ch[0];
  channel1 = ch[1];
  channel2 = ch[2];
}

float NoiseProfile::Mismatch(const NoiseProfile& other) const {
  float sum = 0.0f;
  for (int c = 0; c < 3; ++c) {
    // The brightness the other measurement was taken at; a level that is
    // not a number reads as 0.
    const float level = other.meanLevel[c] + 0.5f;
    // Rounds to the nearest curve index, 127.6 to 128, with the range tests before the conversion.
    int64_t idx = 0;
    if (level >= 255.0f)
      idx = 255;
    else if (level > 0.0f)
      idx = static_cast<int64_t>(level);
    double predicted = 0.0;
    double measured = 0.0;
    for (int b = 0; b < 4; ++b) {
      const float curve = EqualizerBandLevel(equalizer, c, b, static_cast<float>(idx));
      const double v = double(bandStats[c][b]) * curve;
      predicted += v * v;
      const double w = other.bandStats[c][b];
      measured += w * w;
    }
    // Compares total levels over the four bands; a channel with a zero total on either side adds
    // 10000, about 3333 in the mean.
    sum += RatioMismatch(static_cast<float>(std::sqrt(predicted)), static_cast<float>(std::sqrt(measured)));
  }
  return sum / 3.0f;
}
