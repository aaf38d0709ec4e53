/*
 * Turns the brightness of three colour planes into maps of expected noise amplitude, one per
 * working channel and band. Each pass halves the planes left by the pass before, so the bands must
 * run in order. Quantised samples index the noise curves, the weights mix the three looked-up
 * values as powers, and a square root brings the mix back to an amplitude. The result is doubled
 * into its level of the packed output, so the planes read are always one level coarser than the
 * map written.
 */
#include "noise/stages/NoiseMaps.h"

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "core/simd/SimdArray.h"
#include "noise/filter/FilterEngine.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/PlaneResample.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagNoiseMaps = 0x4E4D4150;

}  // namespace

void NoiseMapBandWeights(const FilterEngine& engine, int64_t band, float weights[3][3]) {
  const NoiseProfile& profile = *engine.profile;
  // A profile with an invalid colour space uses the matrix of space 1, so the table is never
  // indexed out of range.
  const int32_t space = IsValidColourSpace(profile.colourSpace) ? profile.colourSpace : 1;
  float m[9];
  ColourSpaceTable.noiseMatrix[space](m);
  float s[3];
  for (int k = 0; k < 3; ++k) {
    // Squared because independent noise adds as power, not as amplitude.
    const float sigma = profile.bandStats[k][4 + band];
    s[k] = sigma * sigma;
  }
  // Matrix row (0.5, 0.25, 0.25) with powers (4, 1, 1) has total 2.5 and gives shares (0.8, 0.1,
  // 0.1). Dividing by the total makes a row sum to 1, so equal relative levels in all three
  // channels pass through unchanged.
  for (int j = 0; j < 3; ++j) {
    const float total = m[3 * j] * s[0] + m[3 * j + 1] * s[1] + m[3 * j + 2] * s[2];
    for (int k = 0; k < 3; ++k) {
      // Without a usable total (statistics missing) each source channel
      // counts by its matrix weight alone.
      if (total > 0.0f && std::isfinite(total)) {
        weights[j][k] = m[3 * j + k] * s[k] / total;
      } else {
        const float sum = m[3 * j] + m[3 * j + 1] + m[3 * j + 2];
        weights[j][k] = sum > 0.0f ? m[3 * j + k] / sum : 0.0f;
      }
    }
  }
}

// Levels are amplitudes, so they are squared before mixing: weights (0.5, 0.5, 0) with levels (1,
// 7, 0) give sqrt(0.5 + 24.5) = 5.
float MixNoiseLevels(const float weights[3], const float levels[3]) {
  float power = 0.0f;
  for (int c = 0; c < 3; ++c) power += weights[c] * levels[c] * levels[c];
  return std::sqrt(power);
}

void ComputeNoiseMaps(const FilterEngine& engine, const float* red, const float* green, const float* blue,
                      int64_t w, int64_t h, const float* weight, float* out0, float* out1, float* out2,
                      int64_t firstBand, int64_t bandCount, GrowingMemoryStack* stack) {
  if (w <= 0 || h <= 0) return;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  firstBand = std::clamp<int64_t>(firstBand, 0, 4);
  // Bands end at 3: with firstBand 3 a request for 4 bands is cut to 1, and firstBand 4 leaves
  // none.
  bandCount = std::min(UsableBandCount(g, std::clamp<int64_t>(bandCount, 0, 4)), 4 - firstBand);
  if (bandCount <= 0) return;

  float* outputs[3] = {out0, out1, out2};

  // Level 1 is the largest plane held in scratch; later levels are smaller and reuse the same
  // buffers.
  const int64_t half = g.area[1];
  const int64_t bytes = FloatPlaneBytes(half);
  ScratchFrame frame(stack);
  float* cur[4];
  float* next[4];
  float* map;
  uint8_t* level[3];
  frame.Allocate(kTagNoiseMaps, &cur[0], bytes, &cur[1], bytes, &cur[2], bytes, &cur[3], bytes, &next[0], bytes,
                 &next[1], bytes, &next[2], bytes, &next[3], bytes, &map, bytes, &level[0], half, &level[1], half,
                 &level[2], half, nullptr);

  const float* source[4] = {red, green, blue, weight};
  const int planes = weight != nullptr ? 4 : 3;
  for (int64_t i = 0; i < bandCount; ++i) {
    // b selects the curves and statistics while i selects the geometry, so the first requested
    // band always starts from the full-size planes.
    const int64_t b = firstBand + i;
    const int64_t sw = g.width[i + 1];
    const int64_t sh = g.height[i + 1];
    const int64_t n = sw * sh;
    // 1-2: halve and quantise the brightness once per band, so that the
    // curve look-ups need no float conversion (and NaN or infinite samples
    // land on a valid bin: the conversion clamps).
    for (int p = 0; p < planes; ++p) {
      DownsamplePlane2x2(source[p], next[p], g.width[i], g.height[i]);
    }
    for (int p = 0; p < 3; ++p) FloatToBytes(next[p], level[p], n);
    // Swapping the pointers makes the new planes the next source and frees the old ones as
    // targets. The caller's planes are read in the first pass only and never written.
    std::swap(cur, next);
    for (int p = 0; p < planes; ++p) source[p] = cur[p];

    // 3: how each source channel's band noise reaches each working channel.
    float weights[3][3];
    NoiseMapBandWeights(engine, b, weights);

    const float* curve0 = engine.noiseCurves[0][b];
    const float* curve1 = engine.noiseCurves[1][b];
    const float* curve2 = engine.noiseCurves[2][b];
    for (int j = 0; j < 3; ++j) {
      float* out = outputs[j];
      if (out == nullptr) continue;
      const float w0 = weights[j][0], w1 = weights[j][1], w2 = weights[j][2];
      for (int64_t p = 0; p < n; ++p) {
        // The curve values go in unsquared, as powers; the root is taken once, after the mix.
        map[p] = w0 * curve0[level[0][p]] + w1 * curve1[level[1][p]] + w2 * curve2[level[2][p]];
      }
      SqrtAbsArray(map, map, n);
      // Applied after the root, so the weight scales the amplitude directly. It was halved along
      // with the colours and matches the map sample for sample.
      if (weight != nullptr) MultiplyArrays(map, cur[3], map, n);
      // The odd flags restore the size lost in halving: a level 7 wide becomes 3, then 2 * 3 + 1 =
      // 7 again.
      UpsamplePlane2x(map, out + g.offset[i], sw, sh, g.oddWidth[i], g.oddHeight[i]);
    }
  }
}
