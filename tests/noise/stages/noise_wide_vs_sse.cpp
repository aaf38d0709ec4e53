// The band stages' own AVX2 loops against the SSE2 ones, on random planes:
// the plane doubling for every width class (narrower than one group, odd,
// even, long) and both odd-size flags, and the line means at every angle the
// filter uses, for steep and shallow lines, mirrored or not, short planes
// and long. The outputs must be the same bytes: the filter's result may not
// depend on the CPU.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/simd/SimdWide.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/PlaneResample.h"

namespace {

TEST(NoiseWideVsSse, UpsamplePlane2xGivesTheSameBytes) {
  if (!SimdWide::Supported()) GTEST_SKIP() << "this CPU has no AVX2";
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> dist(-300.0f, 300.0f);
  for (int64_t w : {1, 2, 5, 9, 10, 16, 17, 26, 52, 65}) {
    for (int64_t h : {1, 3, 8}) {
      std::vector<float> src(static_cast<size_t>(w * h));
      for (float& v : src) v = dist(rng);
      for (int odd = 0; odd < 4; ++odd) {
        const int64_t dw = 2 * w + (odd & 1), dh = 2 * h + (odd >> 1);
        std::vector<float> out[2];
        for (int wide = 0; wide < 2; ++wide) {
          SimdWide::Enable(wide == 1);
          out[wide].assign(static_cast<size_t>(dw * dh), 0.0f);
          UpsamplePlane2x(src.data(), out[wide].data(), w, h, odd & 1, odd >> 1);
        }
        SimdWide::Enable(true);
        ASSERT_EQ(0, std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)))
            << w << " x " << h << " odd " << odd;
      }
    }
  }
}

TEST(NoiseWideVsSse, LineMeansGiveTheSameBytes) {
  if (!SimdWide::Supported()) GTEST_SKIP() << "this CPU has no AVX2";
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
  const float angles[] = {0.7853982f, 2.3561945f, 0.4636476f, 2.0344439f, 1.1071488f, 2.6779451f, 0.2f, 1.4f};
  const int64_t sizes[][2] = {{3, 17}, {17, 3}, {9, 9}, {40, 23}, {23, 40}, {104, 104}, {61, 130}};
  for (const auto& size : sizes) {
    const int64_t w = size[0], h = size[1];
    std::vector<float> src(static_cast<size_t>(w * h));
    for (float& v : src) v = dist(rng);
    src[static_cast<size_t>(w * h / 2)] = -0.0f;
    for (float angle : angles) {
      LineMeanFilter filter;
      filter.Setup(w, h, angle);
      for (int64_t r : {1, 3, 4, 9}) {
        std::vector<float> out[2];
        for (int wide = 0; wide < 2; ++wide) {
          SimdWide::Enable(wide == 1);
          out[wide].assign(src.size(), 0.0f);
          filter.Apply(src.data(), out[wide].data(), r);
        }
        SimdWide::Enable(true);
        ASSERT_EQ(0, std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)))
            << w << " x " << h << " angle " << angle << " r " << r;
      }
    }
  }
}

}  // namespace
