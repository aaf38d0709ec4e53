// The plane doubling with its AVX2 loop against the SSE2 one, on random
// planes of every width class (narrower than one group, odd, even, long) and
// both odd-size flags: the same bytes, since the filter's corrections are
// carried up the pyramid through it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/SimdWide.h"
#include "noise/PlaneResample.h"

namespace {

TEST(ResampleWideVsSse, UpsamplePlane2xGivesTheSameBytes) {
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

}  // namespace
