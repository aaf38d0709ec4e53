// The automatic search for a uniform square in a whole image: candidate
// centres from a block-averaged brightness image, each judged at full
// resolution with the band statistics a profile is built from.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/Memory.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ProfileMeasures.h"
#include "noise/measure/UniformCandidates.h"

namespace {

constexpr uint32_t kTagSearchArea = 0x53524341;
constexpr uint32_t kTagSearchReduced = 0x53524352;
constexpr int64_t kMaxReducedCells = 262144;
constexpr int64_t kAreaFloats = 65536;  // a 256 x 256 area
constexpr int64_t kBins = 16;
constexpr int64_t kPerBin = 4;
constexpr int64_t kSlots = kBins * kPerBin;
constexpr int64_t kMaxPasses = 2;
// Texture only adds band energy, so the quietest candidate bounds the noise
// from above: a candidate more than this many times as loud in some channel
// holds texture.
constexpr float kQuietFactor = 2.0f;
// Below about the level of 8-bit quantisation a channel's noise orders no
// candidates: a quieter reference is raised to this.
constexpr float kQuietFloor = 0.25f;

// One candidate area that was measured, in the order judged.
struct Judged {
  float score;
  float level[3];  // band-0 mean level of each channel
  int64_t x, y, side;
  bool allUniform;
  float Mean() const { return (level[0] + level[1] + level[2]) / 3.0f; }
};

struct FloatBuffer {
  FloatBuffer(int64_t count, uint32_t tag) : data(static_cast<float*>(Malloc(count * 4, tag))) {}
  ~FloatBuffer() { Free(data); }
  FloatBuffer(const FloatBuffer&) = delete;
  FloatBuffer& operator=(const FloatBuffer&) = delete;
  float* data;
};

void Reduce(const Image& image, int k, float* dst, int64_t n) {
  switch (image.bitDepth) {
    case BitDepth16:
      PixelOps::LowResize2Float(reinterpret_cast<const uint16_t*>(image.plane[k]), dst, image.width, image.height,
                                n);
      break;
    case BitDepthFloat:
      PixelOps::LowResize2Float(reinterpret_cast<const float*>(image.plane[k]), dst, image.width, image.height, n);
      break;
    default:
      PixelOps::LowResize2Float(image.plane[k], dst, image.width, image.height, n);
      break;
  }
}

}  // namespace

int32_t FilterEngine::FindUniformArea(const Image& image, uint8_t mode, int64_t& x, int64_t& y, int64_t& w,
                                      int64_t& h) {
  ClearCancel();
  const int64_t W = image.width;
  const int64_t H = image.height;
  int64_t n = 8;
  int64_t cols = W / n;
  int64_t rows = H / n;
  while (cols * rows > kMaxReducedCells && cols > 4 && rows > 4) {
    ++n;
    cols = W / n;
    rows = H / n;
  }
  if (cols <= 0 || rows <= 0 || !image.HoldsPixels()) return 1;
  const bool target = mode == 1;
  int64_t S;
  if (target) {
    S = static_cast<int64_t>(static_cast<float>(W) * 0.18f);
    if (S < 128) return 1;
  } else {
    S = 128;
    if (W < 128 || H < 128) return 1;
  }
  const int32_t space = profile != nullptr && IsValidColourSpace(profile->colourSpace) ? profile->colourSpace : 0;

  FloatBuffer area0(kAreaFloats, kTagSearchArea), area1(kAreaFloats, kTagSearchArea),
      area2(kAreaFloats, kTagSearchArea);
  const int64_t cells = cols * rows;
  FloatBuffer r0(cells, kTagSearchReduced), r1(cells, kTagSearchReduced), r2(cells, kTagSearchReduced),
      bright(cells, kTagSearchReduced);
  Reduce(image, 0, r0.data, n);
  Reduce(image, 1, r1.data, n);
  Reduce(image, 2, r2.data, n);
  for (int64_t i = 0; i < cells; ++i) bright.data[i] = (r0.data[i] + r1.data[i] + r2.data[i]) / 3.0f;

  Judged judged[kMaxPasses * kSlots];
  int64_t judgedCount = 0;
  int64_t candX[kSlots], candY[kSlots];
  float candD[kSlots], candL[kSlots];
  Image piece;
  for (;;) {
    const int64_t F = static_cast<int64_t>((static_cast<float>(S) / static_cast<float>(n) - 1.0f) * 0.5f + 1.0f);
    FindUniformCandidates(bright.data, cols, rows, F, F, kBins, kPerBin, candX, candY, candD, candL);
    int64_t A = n + 2 * F * n;
    if (A > 256) A = 256;
    if (A > S) A = S;
    const double sizeWeight = S < 128 ? 2.0 : 1.0;
    int64_t B = 0;
    for (int64_t side = 16; side <= 128 && side <= A; side *= 2) ++B;

    for (int64_t i = 0; i < kSlots && candD[i] >= 0.0f && judgedCount < kMaxPasses * kSlots; ++i) {
      const int64_t x0 = n * candX[i] - n * F;
      const int64_t y0 = n * candY[i] - n * F;
      if (!image.CopyRect(x0, y0, A, A, piece, image.bitDepth)) continue;
      bool d0 = false, d1 = false, d2 = false;
      piece.DominantLevelFlags(d0, d1, d2);
      if (d0 || d1 || d2) continue;
      piece.CopyToFloat(area0.data, area1.data, area2.data);
      ColourSpaceTable.forward[space](area0.data, area1.data, area2.data, area0.data, area1.data, area2.data, A * A);
      float* planes[3] = {area0.data, area1.data, area2.data};
      float U[3];
      float level[3];
      for (int c = 0; c < 3; ++c) {
        BandStatistics s;
        MeasureBandNoise(planes[c], A, A, s, B);
        const uint8_t luma = LumaChannelFlags[space][c];
        U[c] = MappedUniformity(ProfileUniformity(s, luma), luma);
        level[c] = s[BandStatistics::Mean(0)];
      }
      const float L = candL[i];
      const double brightnessWeight = std::fabs(double(L) - 128.0) * double(0.008f) + 1.0;
      const double extremes = 1.0 + (L < 8.0f ? 1.0 : 0.0) + (L > 248.0f ? 1.0 : 0.0);
      const double uniformity =
          (0.5 + double(U[0])) * (0.5 + double(U[1])) * (0.5 + double(U[2])) + 0.25;
      const float score =
          static_cast<float>(brightnessWeight * sizeWeight * extremes * double(candD[i]) / uniformity);
      judged[judgedCount++] = {score, {level[0], level[1], level[2]}, x0, y0, A,
                               U[0] > 0.5f && U[1] > 0.5f && U[2] > 0.5f};
    }
    S /= 2;
    if (target || S < 64) break;
  }

  // A regular photograph may hold fine texture that looks smooth at the
  // reduced scale and spreads its energy evenly: only candidates about as
  // quiet as the quietest (lowest mean level over the channels) are taken
  // as noise alone. Each channel is compared on its own, since texture
  // lands mostly in the luminance channel and a mean over the channels
  // would dilute it. The quietest candidate always passes. A calibration
  // target's candidates are flat patches by design and are all judged by
  // score.
  const Judged* quietest = nullptr;
  for (int64_t i = 0; i < judgedCount; ++i)
    if (quietest == nullptr || judged[i].Mean() < quietest->Mean()) quietest = &judged[i];
  auto quiet = [&](const Judged& j) {
    if (target || &j == quietest) return true;
    for (int c = 0; c < 3; ++c)
      if (j.level[c] > kQuietFactor * std::max(quietest->level[c], kQuietFloor)) return false;
    return true;
  };
  float best = 10000.0f;
  bool found = false;
  bool allUniform = false;
  for (int64_t i = 0; i < judgedCount; ++i) {
    const Judged& j = judged[i];
    if (!quiet(j)) continue;
    if (j.score < best) {
      best = j.score;
      x = j.x;
      y = j.y;
      w = j.side;
      h = j.side;
      found = true;
      allUniform = j.allUniform;
    }
  }
  if (!found) return 1;
  if (!allUniform) return 3;
  if (w < 128 || h < 128) return 2;
  return 0;
}
