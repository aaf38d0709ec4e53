// The line mean filter on a plane far larger than a tile, at every angle the
// band stages use and every radius, against a mean computed line by line
// from the digital-line definition.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "noise/stages/DirectionSet.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/support/SyntheticScene.h"

namespace {

// Unequal sides make a mix-up of x and y change the sample index, so it cannot cancel out as it
// could on a square plane.
constexpr int64_t kW = 600;
constexpr int64_t kH = 400;

// Pixels of every digital line at an angle, in order along the line,
// straight from the definition: off(i) = trunc(i tan + 0.75) along the
// main axis, mirrored above 90 degrees.
std::vector<std::vector<int64_t>> NaiveLines(int64_t w, int64_t h, float angle) {
  // Angles above 90 degrees are folded to pi - angle, so the slope stays non-negative and off
  // never decreases; the fold is undone below when x or y is flipped.
  const bool mirrored = angle > 1.5707964f;
  const float a = mirrored ? 3.1415927f - angle : angle;
  // The comparison is in double on purpose: the float nearest 45 degrees is about 0.785398185,
  // just above this constant, so a 45 degree line counts as steep. A float constant here would
  // make it shallow.
  const bool shallow = static_cast<double>(a) <= 0.7853981633974483;
  const int64_t n = shallow ? w : h;
  const int64_t m = shallow ? h : w;
  const float slope = shallow ? std::tan(a) : std::tan(1.5707964f - a);
  std::vector<int64_t> off(n);
  // For slope 0.5 the sums 0.75, 1.25, 1.75, 2.25 give offsets 0, 1, 1, 2.
  for (int64_t i = 0; i < n; ++i) off[i] = static_cast<int64_t>(static_cast<float>(i) * slope + 0.75f);
  std::vector<std::vector<int64_t>> lines;
  // The first line starts so far outside that it enters at across = 0 on its last step. From there
  // to m - 1, each sample falls on exactly one line, since i and across fix j.
  for (int64_t j = -off[n - 1]; j < m; ++j) {
    std::vector<int64_t> line;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t across = j + off[i];
      // Lines with negative j enter the plane only after some steps, so samples outside are
      // skipped and the walk goes on.
      if (across < 0 || across >= m) continue;
      int64_t x, y;
      if (shallow) {
        x = mirrored ? w - 1 - i : i;
        y = across;
      } else {
        x = across;
        y = mirrored ? h - 1 - i : i;
      }
      line.push_back(y * w + x);
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<float> NaiveAngled(const std::vector<float>& src, int64_t w, int64_t h, float angle, int64_t r) {
  // The filler lies far from any real mean, so a sample that no line reaches shows up as a
  // mismatch.
  std::vector<float> out(src.size(), -12345.0f);
  for (const auto& line : NaiveLines(w, h, angle)) {
    const int64_t count = static_cast<int64_t>(line.size());
    for (int64_t p = 0; p < count; ++p) {
      double sum = 0;
      int64_t used = 0;
      // Windows are truncated at the line's ends; a line shorter than the
      // window is averaged whole.
      const bool whole = count < 2 * r + 1;
      // With 9 samples and r = 2, p = 0 averages samples 0 to 2, and the sum is divided by 3, not
      // 5.
      const int64_t lo = whole ? 0 : std::max<int64_t>(0, p - r);
      const int64_t hi = whole ? count - 1 : std::min(count - 1, p + r);
      for (int64_t q = lo; q <= hi; ++q, ++used) sum += src[line[q]];
      out[line[p]] = static_cast<float>(sum / used);
    }
  }
  return out;
}

// Mirrored ends without repeating the end sample.
std::vector<float> NaiveAxis(const std::vector<float>& src, int64_t w, int64_t h, bool rows, int64_t r) {
  std::vector<float> out(src.size());
  const int64_t n = rows ? w : h;
  for (int64_t line = 0; line < (rows ? h : w); ++line) {
    for (int64_t p = 0; p < n; ++p) {
      double sum = 0;
      for (int64_t q = p - r; q <= p + r; ++q) {
        // For n = 4, q = -1 reads sample 1 and q = 4 reads 2 * 3 - 4 = 2. One reflection is enough
        // only while r < n.
        int64_t i = q < 0 ? -q : (q >= n ? 2 * (n - 1) - q : q);
        sum += rows ? src[line * w + i] : src[i * w + line];
      }
      (rows ? out[line * w + p] : out[p * w + line]) = static_cast<float>(sum / (2 * r + 1));
    }
  }
  return out;
}

TEST(LineMeanLarge, EveryAngleAndRadiusMatchesNaiveLineMeans) {
  synthetic::Scene scene = synthetic::MakeScene(kW, kH);
  synthetic::AddGaussianNoise(scene.clean, 6.0f, 17);
  const std::vector<float>& src = scene.clean.data;
  std::vector<float> dst(src.size());
  const DirectionMode& mode = DirectionSet[2];
  for (int64_t i = 0; i < mode.count; ++i) {
    LineMeanFilter filter;
    filter.Setup(kW, kH, mode.angle[i]);
    for (int64_t r = 1; r <= 5; ++r) {
      filter.Apply(src.data(), dst.data(), r);
      std::vector<float> expected;
      // The two references differ at the ends: axis lines mirror, angled lines shorten the window.
      // The filter's own flags pick which rule applies.
      if (filter.horizontal || filter.vertical) {
        expected = NaiveAxis(src, kW, kH, filter.horizontal != 0, r);
      } else {
        expected = NaiveAngled(src, kW, kH, mode.angle[i], r);
      }
      int64_t bad = 0;
      for (size_t p = 0; p < src.size(); ++p) {
        // The negated test also counts a NaN as bad, which a plain "greater than" would let
        // through.
        if (!(std::fabs(dst[p] - expected[p]) <= 2e-3f)) ++bad;
      }
      EXPECT_EQ(bad, 0) << "direction " << i << " radius " << r;
    }
  }
}

TEST(LineMeanLarge, LinesCoverEverySampleOnceAndRadiusZeroCopies) {
  std::vector<float> src(kW * kH);
  for (size_t p = 0; p < src.size(); ++p) src[p] = static_cast<float>(p % 251);
  std::vector<float> dst(src.size());
  for (float angle : DirectionSet[2].angle) {
    LineMeanFilter filter;
    filter.Setup(kW, kH, angle);
    if (!filter.horizontal && !filter.vertical) {
      std::vector<int> hits(src.size(), 0);
      for (const auto& line : filter.lines) {
        // A line stores only its start and a range of the shared step table; sample q sits at
        // start plus that step. A count of 0 is a gap between lines, 2 an overlap.
        for (int64_t q = 0; q < line.count; ++q) ++hits[line.start + filter.steps[line.first + q]];
      }
      for (int h : hits) ASSERT_EQ(h, 1) << "angle " << angle;
      EXPECT_GT(filter.stepCount, 256);
      EXPECT_GT(filter.lineCount, 512);
    }
    filter.Apply(src.data(), dst.data(), 0);
    EXPECT_EQ(src, dst);
  }
}

}  // namespace
