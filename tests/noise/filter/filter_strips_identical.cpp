// The band filter keeps a small working set per tile (the directions are
// judged one at a time instead of from a stack of planes per direction);
// the output must stay the one the filter gave before, bit for bit. Each
// case filters a noisy synthetic scene whose sides are no multiple of the
// tile size and compares a hash of every output sample with the value
// pinned when the per-direction stacks were still in use (pinned again when
// the tiles began to follow the whole image's directional lines), on one
// thread and on eight. A second test holds the band stage itself against
// that earlier layout, rebuilt here from the array routines it used, on
// planes with ties, non-finite values and carried directions of another
// mode.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/simd/SimdArray.h"
#include "core/simd/SimdWide.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/FilterBand.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::MakeImage;
using filterimages::ThreadCount;

uint64_t HashSamples(const Image& image) {
  uint64_t h = 0xCBF29CE484222325ull;
  const auto add = [&h](const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001B3ull;
    }
  };
  for (int p = 0; p < (image.singlePlane ? 1 : 3); ++p) add(image.plane[p], image.PlaneBytes());
  return h;
}

struct Case {
  const char* name;
  int64_t width, height;
  ImageBitDepth depth;
  bool grey;
  int32_t colourSpace;
  bool fourBands;
  uint64_t hash;
};

const Case kCases[] = {
    {"8-bit RGB 517 x 389, YCrCb", 517, 389, BitDepth8, false, 1, false, 0x6890174205D21B9Eull},
    {"16-bit RGB 161 x 95, RGB", 161, 95, BitDepth16, false, 0, false, 0x0C393ED9579950B1ull},
    {"float RGB 300 x 211, YCrCb Symmetric", 300, 211, BitDepthFloat, false, 2, false, 0xC81C70385E85D32Bull},
    {"8-bit grey 389 x 263, YCrCb, four bands", 389, 263, BitDepth8, true, 1, true, 0x337038E5637DAD81ull},
    {"16-bit grey 130 x 70, RGB", 130, 70, BitDepth16, true, 0, false, 0x2BCCB099775DEF19ull},
    {"float grey 257 x 129, YCrCb", 257, 129, BitDepthFloat, true, 1, false, 0x453CE7B78E4A6C22ull},
    {"16-bit RGB 400 x 300, YCrCb, four bands", 400, 300, BitDepth16, false, 1, true, 0x82285071C3A58A73ull},
};

TEST(FilterStripsIdentical, OutputEqualsThePinnedHashesOnOneAndEightThreads) {
  std::string table;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const filterimages::NoisyScene s = filterimages::MakeNoisyScene(c.width, c.height, 6.0f, 0.0f, 4242);
    std::unique_ptr<Image> source = c.grey ? MakeImage(s.noisy[0], nullptr, nullptr, c.depth)
                                           : MakeImage(s.noisy[0], &s.noisy[1], &s.noisy[2], c.depth);
    NoiseProfile profile;
    filterimages::MeasureProfile(profile, *source, s.scene.flatLow, c.colourSpace);
    FilterPreset preset = FilterPreset::Default(c.colourSpace);
    preset.veryLowFreq = c.fourBands ? 1 : 0;
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
    for (int threads : {1, 8}) {
      ThreadCount count(threads);
      Image out;
      ASSERT_TRUE(engine.Filter(*source, out, c.depth));
      const uint64_t hash = HashSamples(out);
      EXPECT_EQ(hash, c.hash) << threads << " threads";
      char line[160];
      std::snprintf(line, sizeof line, "  %-44s %d threads 0x%016llX\n", c.name, threads,
                    static_cast<unsigned long long>(hash));
      table += line;
    }
  }
  if (HasFailure()) ADD_FAILURE() << "hashes now:\n" << table;
}

// The band stage as it was with a stack of planes per direction: every
// direction's mean D_i and energy En_i kept, then ArgMaxAcrossPlanes,
// MergeCarriedIndex and GatherFromPlanes over the stacks.
void StackedFilterBand(const float* B, float* Q, const float* N, int64_t cols, int64_t rows, int64_t k,
                       const FilterParams& params, const BandStatistics& S, float* C, uint8_t* J) {
  const int64_t n = cols * rows;
  const int64_t mode = params.directionMode;
  const DirectionMode& dirs = DirectionSet[mode];
  const int64_t count = dirs.count;
  const int64_t R = dirs.lineRadius;
  const float T = params.noiseLevel[k] + 0.0001f;
  const float s4 = S[4 + k];
  const int64_t stride = (n + 7) / 8 * 8;
  std::vector<float> planes(static_cast<size_t>(stride) * (10 + 2 * count));
  float* next = planes.data();
  const auto take = [&](int64_t m) {
    float* p = next;
    next += stride * m;
    return p;
  };
  float *Z = take(1), *E = take(1), *L = take(1), *Lm = take(1), *Rd = take(1), *Dsel = take(1), *Res = take(1),
        *Nz = take(1), *t1 = take(1), *t2 = take(1), *D = take(count), *En = take(count);
  std::vector<uint8_t> I(static_cast<size_t>(n));
  LineMeanFilter horizontal, vertical, line[8];
  horizontal.Setup(cols, rows, 0.0f);
  vertical.Setup(cols, rows, 1.5707964f);
  const auto energy = [&](const float* src, float* dst, int64_t r) {
    SquareArray(src, t1, n);
    horizontal.Apply(t1, t2, r);
    vertical.Apply(t2, dst, r);
    SqrtAbsArray(dst, dst, n);
  };
  DivideByOffsetArray(B, N, Z, n, 0.0001f);
  energy(Z, E, 1);
  for (int64_t i = 0; i < count; ++i) line[i].Setup(cols, rows, dirs.angle[i]);
  LimitByMagnitude(Z, E, L, n, 3.0f * s4 * T);
  for (int64_t i = 0; i < count; ++i) {
    float* Di = D + i * stride;
    line[i].Apply(L, t1, R);
    LimitDeviation(L, t1, Lm, n, 0.5f * s4 * T);
    const int64_t second = dirs.secondPass[i];
    if (second < 0) {
      line[i].Apply(Lm, Di, R);
    } else {
      line[i].Apply(Lm, t1, R);
      line[second].Apply(t1, Di, dirs.secondPassRadius[second]);
    }
    SquareArray(Di, t1, n);
    line[dirs.partner[i]].Apply(t1, t2, 1);
    ScaledSqrtAbsArray(t2, En + i * stride, n, 1.0f / S[40 + 40 * mode + 8 * k + i]);
  }
  float* M = t2;
  ArgMaxAcrossPlanes(En, stride, count, M, I.data(), n);
  if (params.carryDirections == 1) {
    NoiseGate(M, Lm, n, T);
    MultiplyArrays(C, Lm, Rd, n);
    if (k > 0) AffineArray(Lm, C, n, -1.0f, 1.0f);
    MergeCarriedIndex(En, stride, count, Rd, M, I.data(), J, n);
  }
  GatherFromPlanes(D, stride, I.data(), Dsel, n);
  SubtractArrays(L, Dsel, Res, n);
  NoiseGate(M, Lm, n, T);
  MultiplyArrays(Lm, Dsel, Nz, n);
  energy(Res, Rd, 1);
  if (params.softDetailGate == 1) {
    AffineArray(Lm, t1, n, 0.5f, 0.5f);
    MultiplyArrays(Rd, t1, Rd, n);
  }
  NoiseGate(Rd, t1, n, S[72 + 40 * mode + k] * T);
  MultiplyAddArrays(t1, Res, Nz, Nz, n);
  if (params.wideEnergyGate == 1) {
    LimitByMagnitude(Res, E, Lm, n, s4 * T);
    energy(Lm, Rd, 4);
    NoiseGate(Rd, t1, n, S[76 + 40 * mode + k] * T);
    MultiplyArrays(Nz, t1, Nz, n);
  }
  ScaleArray(Nz, Q, n, -params.reduction[k]);
  const float v = params.sharpening[k];
  if (v != 0.0f) {
    SubtractArrays(Z, Nz, t2, n);
    DivideByOffsetArray(t2, E, t1, n, 0.0001f);
    LimitByMagnitude(t2, t1, t2, n, 1.0f / (v + 1.0f));
    AddScaledArray(Q, t2, Q, n, v);
  }
  MultiplyArrays(Q, N, Q, n);
}

bool SameBits(const float* a, const float* b, int64_t n) {
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
}

// Ties (equal directional statistics over flat areas), NaN and infinite
// band values, carried indexes of every direction and beyond the mode's
// count, odd plane sizes, both direction modes, and the wide AVX2 routines
// as well as the SSE2 baseline for the stacked reference.
TEST(FilterStripsIdentical, BandStageEqualsTheStackedLayout) {
  std::mt19937 rng(5);
  std::normal_distribution<float> normal(0.0f, 4.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  BandStatistics S;
  S.Reset();
  for (int k = 0; k < 4; ++k) S[4 + k] = 2.0f + 0.3f * k;
  for (int d = 1; d <= 2; ++d)
    for (int k = 0; k < 4; ++k) {
      // Equal per-direction entries make equal energies in flat areas.
      for (int i = 0; i < 8; ++i) S[40 + 40 * d + 8 * k + i] = (k == 1) ? 1.5f : 1.0f + 0.1f * i;
      S[72 + 40 * d + k] = 1.7f;
      S[76 + 40 * d + k] = 1.9f;
    }
  const int64_t sizes[][2] = {{37, 29}, {160, 160}, {83, 5}, {6, 90}};
  for (bool wide : {true, false}) {
    SimdWide::Enable(wide);
    for (const auto& size : sizes) {
      const int64_t cols = size[0], rows = size[1], n = cols * rows;
      std::vector<float> B(n), N(n);
      for (int64_t p = 0; p < n; ++p) {
        const bool flat = (p / cols) < rows / 3;
        B[p] = flat ? 1.0f : normal(rng);
        N[p] = 0.5f + unit(rng);
      }
      B[n / 2] = std::numeric_limits<float>::quiet_NaN();
      B[n / 3] = std::numeric_limits<float>::infinity();
      B[n - 1] = -std::numeric_limits<float>::infinity();
      for (int64_t mode : {1, 2}) {
        for (int64_t k = 0; k < 3; ++k) {
          for (uint8_t carry : {0, 1}) {
            SCOPED_TRACE(testing::Message() << cols << " x " << rows << " mode " << mode << " band " << k
                                            << " carry " << int(carry) << " wide " << wide);
            FilterParams params = kDefaultFilterParams;
            params.directionMode = mode;
            params.carryDirections = carry;
            params.softDetailGate = static_cast<uint8_t>(k & 1);
            params.sharpening[k] = k == 2 ? 0.7f : 0.0f;
            params.reduction[k] = 0.8f;
            params.residualNoiseCap = 0.0f;
            params.sharpenUnlimited = 0;
            params.wideEnergyGate = static_cast<uint8_t>(k != 1);
            std::vector<float> C(n), Q(n), refC, refQ(n);
            std::vector<uint8_t> J(n), refJ;
            for (int64_t p = 0; p < n; ++p) {
              C[p] = unit(rng);
              J[p] = static_cast<uint8_t>(rng() % 11);
            }
            refC = C;
            refJ = J;
            GrowingMemoryStack stack;
            FilterBand(B.data(), Q.data(), N.data(), cols, rows, k, params, S, C.data(), J.data(), &stack);
            StackedFilterBand(B.data(), refQ.data(), N.data(), cols, rows, k, params, S, refC.data(),
                              refJ.data());
            EXPECT_TRUE(SameBits(Q.data(), refQ.data(), n));
            EXPECT_TRUE(SameBits(C.data(), refC.data(), n));
            EXPECT_TRUE(J == refJ);
          }
        }
      }
    }
  }
  SimdWide::Enable(true);
}

}  // namespace
