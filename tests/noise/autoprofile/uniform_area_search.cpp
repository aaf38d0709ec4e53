// The uniform-area search: candidate windows on a reduced plane, then the
// search over whole images in both modes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/UniformCandidates.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/AnalysisImages.h"
#include "noise/support/SyntheticScene.h"

namespace {

struct Candidates {
  explicit Candidates(int64_t slots) : x(slots), y(slots), d(slots), l(slots) {}
  std::vector<int64_t> x, y;
  std::vector<float> d, l;
};

Candidates Find(const synthetic::Plane& p, int64_t cx, int64_t cy, int64_t nb, int64_t per) {
  Candidates c(nb * per);
  FindUniformCandidates(p.ptr(), p.width, p.height, cx, cy, nb, per, c.x.data(), c.y.data(), c.d.data(), c.l.data());
  return c;
}

TEST(UniformCandidates, ConstantPlaneFillsOneBin) {
  synthetic::Plane flat(40, 30, 100.0f);
  const Candidates c = Find(flat, 3, 2, 4, 3);
  // The bottom-right-most admissible centre first, the window masked, then
  // the next; after three the bin is full and masks the whole plane.
  EXPECT_EQ(c.x[0], 36);
  EXPECT_EQ(c.y[0], 27);
  EXPECT_EQ(c.d[0], 0.0f);
  EXPECT_FLOAT_EQ(c.l[0], 100.0f);
  EXPECT_EQ(c.y[1], 27);
  EXPECT_EQ(c.x[1], 32) << "only the centre window is masked";
  for (int i = 0; i < 3; ++i) EXPECT_GE(c.d[i], 0.0f);
  for (size_t i = 3; i < c.d.size(); ++i) {
    EXPECT_EQ(c.x[i], -1);
    EXPECT_EQ(c.y[i], -1);
    EXPECT_EQ(c.d[i], -1.0f);
    EXPECT_EQ(c.l[i], -1.0f);
  }
  // One bin takes every brightness.
  synthetic::Plane ramp(40, 30);
  for (int64_t y = 0; y < 30; ++y)
    for (int64_t x = 0; x < 40; ++x) ramp.at(x, y) = 6.0f * x;
  const Candidates one = Find(ramp, 2, 2, 1, 2);
  EXPECT_GE(one.d[1], 0.0f);
  // Too small for one window: nothing.
  const Candidates none = Find(flat, 20, 2, 2, 2);
  for (float d : none.d) EXPECT_EQ(d, -1.0f);
}

TEST(UniformCandidates, SmoothestFirstWithoutOverlap) {
  // Noise everywhere but three calmer squares: the calmest is found first,
  // then the next; the list runs in non-decreasing roughness and no centre
  // lies inside an earlier candidate's window.
  synthetic::Plane p = synthetic::GaussianNoise(60, 40, 10.0f, 3);
  auto calm = [&](int64_t x0, int64_t y0, float factor) {
    for (int64_t y = y0 - 4; y <= y0 + 4; ++y)
      for (int64_t x = x0 - 4; x <= x0 + 4; ++x) p.at(x, y) *= factor;
  };
  calm(12, 10, 0.01f);
  calm(40, 10, 0.1f);
  calm(25, 30, 0.3f);
  const Candidates c = Find(p, 2, 2, 16, 4);
  EXPECT_NEAR(c.x[0], 12, 1);
  EXPECT_NEAR(c.y[0], 10, 1);
  for (size_t i = 1; i < c.d.size() && c.d[i] >= 0; ++i) {
    EXPECT_GE(c.d[i], c.d[i - 1]);
    for (size_t j = 0; j < i; ++j)
      EXPECT_TRUE(std::abs(c.x[i] - c.x[j]) > 2 || std::abs(c.y[i] - c.y[j]) > 2) << i << " " << j;
  }
}

TEST(UniformCandidates, NonFiniteSamplesStayInRange) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f}) {
    synthetic::Plane p = synthetic::GaussianNoise(64, 48, 3.0f, 5);
    for (float& v : p.data) v += 128.0f;
    for (size_t i = 0; i < p.data.size(); i += 97) p.data[i] = bad;
    const Candidates c = Find(p, 2, 2, 16, 4);
    for (size_t i = 0; i < c.d.size(); ++i) {
      if (c.d[i] < 0) break;
      EXPECT_LT(c.d[i], 10000.0f);
      EXPECT_TRUE(c.x[i] >= 2 && c.x[i] < 62 && c.y[i] >= 2 && c.y[i] < 46);
    }
    synthetic::Plane all(30, 30, bad);
    const Candidates none = Find(all, 2, 2, 4, 4);
    for (float d : none.d) EXPECT_TRUE(d == -1.0f || d < 10000.0f);
  }
}

// The scene with noise in three channels: flat patches at 110 and 140 below,
// a bright ramp above.
void Scene(Image& image, int64_t w, int64_t h, float sigma, ImageBitDepth depth) {
  synthetic::Scene s = synthetic::MakeScene(w, h, 110.0f, 140.0f, 175.0f, 250.0f);
  synthetic::Plane p[3] = {s.clean, s.clean, s.clean};
  for (int c = 0; c < 3; ++c) synthetic::AddGaussianNoise(p[c], sigma, 40 + c);
  analysis::ToImage(p[0], p[1], p[2], image, depth);
}

TEST(UniformAreaSearch, FindsASquareInsideAFlatPatch) {
  for (ImageBitDepth depth : {BitDepth8, BitDepthFloat}) {
    Image image;
    Scene(image, 640, 480, 3.0f, depth);
    FilterEngine engine;
    NoiseProfile profile;
    profile.Clear();
    profile.colourSpace = 1;
    engine.SetProfile(&profile);
    engine.Cancel();
    int64_t x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(engine.FindUniformArea(image, 0, x, y, w, h), 0) << "depth " << depth;
    EXPECT_FALSE(engine.PollCancel());
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // Inside the bottom half, on one side of the edge at column 320.
    EXPECT_GE(y, 240);
    EXPECT_LE(y + h, 480);
    EXPECT_GE(x, 0);
    EXPECT_TRUE(x + w <= 320 || x >= 320) << x;
    EXPECT_LE(x + w, 640);
  }
}

TEST(UniformAreaSearch, RefusesNoiselessAndNarrowImages) {
  FilterEngine engine;
  NoiseProfile profile;
  profile.Clear();
  engine.SetProfile(&profile);
  int64_t x = -7, y = -7, w = -7, h = -7;
  Image grey;
  analysis::FlatPatch(400, 300, 128.0f, 0.0f, 1, grey, BitDepth8);
  EXPECT_EQ(engine.FindUniformArea(grey, 0, x, y, w, h), 1);
  EXPECT_EQ(x, -7) << "no area written on failure";

  Image narrow;
  analysis::FlatPatch(127, 4000, 128.0f, 3.0f, 1, narrow, BitDepth8);
  EXPECT_EQ(engine.FindUniformArea(narrow, 0, x, y, w, h), 1);
  Image wide;
  analysis::FlatPatch(4000, 127, 128.0f, 3.0f, 1, wide, BitDepth8);
  EXPECT_EQ(engine.FindUniformArea(wide, 0, x, y, w, h), 1);
  // Calibration target: the start size is 18 % of the width.
  Image chart;
  analysis::FlatPatch(700, 400, 128.0f, 3.0f, 1, chart, BitDepth8);
  EXPECT_EQ(engine.FindUniformArea(chart, 1, x, y, w, h), 1);
  EXPECT_EQ(x, -7);
  Image empty;
  EXPECT_EQ(engine.FindUniformArea(empty, 0, x, y, w, h), 1);
}

TEST(UniformAreaSearch, CalibrationTargetAndSmallAreas) {
  FilterEngine engine;
  NoiseProfile profile;
  profile.Clear();
  engine.SetProfile(&profile);
  int64_t x = 0, y = 0, w = 0, h = 0;
  // 800 wide: start size 144, one pass; the area is capped by the window.
  Image chart;
  analysis::FlatPatch(800, 600, 128.0f, 3.0f, 2, chart, BitDepth16);
  const int32_t status = engine.FindUniformArea(chart, 1, x, y, w, h);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w, h);
  EXPECT_GE(w, 128);
  EXPECT_LE(w, 144);
  EXPECT_LE(x + w, 800);
  EXPECT_LE(y + h, 600);

  // Flat areas only 64 wide between strong textures: the 64 pass wins.
  synthetic::Plane p = synthetic::GaussianNoise(512, 256, 60.0f, 8);
  for (int64_t yy = 0; yy < 256; ++yy)
    for (int64_t xx = 0; xx < 512; ++xx) {
      p.at(xx, yy) += 128.0f;
      if (xx >= 200 && xx < 290 && yy >= 80 && yy < 170) p.at(xx, yy) = 128.0f + (p.at(xx, yy) - 128.0f) / 20.0f;
    }
  Image islands;
  analysis::ToImage(p, p, p, islands, BitDepthFloat);
  const int32_t small = engine.FindUniformArea(islands, 0, x, y, w, h);
  EXPECT_EQ(small, 2);
  EXPECT_EQ(w, 64);
  EXPECT_GE(x, 200);
  EXPECT_LE(x + w, 290);
  EXPECT_GE(y, 80);
  EXPECT_LE(y + h, 170);
}

TEST(UniformAreaSearch, NonFiniteImageDoesNotHang) {
  Image image;
  Scene(image, 400, 300, 3.0f, BitDepthFloat);
  for (int c = 0; c < 3; ++c) {
    float* p = reinterpret_cast<float*>(image.plane[c]);
    for (int64_t i = c; i < image.width * image.height; i += 211)
      p[i] = (i & 1) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
  }
  FilterEngine engine;
  NoiseProfile profile;
  profile.Clear();
  engine.SetProfile(&profile);
  int64_t x = 0, y = 0, w = 0, h = 0;
  const int32_t status = engine.FindUniformArea(image, 0, x, y, w, h);
  EXPECT_GE(status, 0);
  EXPECT_LE(status, 3);
}

// A flat grey field with steady noise in channels 0 and 1; channel 2's noise
// is steady too, or switches between weak and strong in 16-pixel squares.
void PatchyChannel(bool patchy, Image& image) {
  synthetic::Plane p[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = synthetic::Plane(384, 256, 128.0f);
    synthetic::AddGaussianNoise(p[c], 3.0f, 60 + c);
  }
  if (patchy) {
    const synthetic::Plane unit = synthetic::GaussianNoise(384, 256, 1.0f, 70);
    for (int64_t y = 0; y < 256; ++y)
      for (int64_t x = 0; x < 384; ++x)
        p[2].at(x, y) = 128.0f + unit.at(x, y) * (((x / 16 + y / 16) & 1) != 0 ? 9.0f : 0.5f);
  }
  analysis::ToImage(p[0], p[1], p[2], image, BitDepthFloat);
}

TEST(UniformAreaSearch, AreaNotUniformInEveryChannel) {
  FilterEngine engine;
  NoiseProfile profile;
  profile.Clear();
  profile.colourSpace = 0;  // every channel judged as luminance
  engine.SetProfile(&profile);
  for (bool patchy : {false, true}) {
    Image image;
    PatchyChannel(patchy, image);
    int64_t x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(engine.FindUniformArea(image, 0, x, y, w, h), patchy ? 3 : 0) << patchy;
    // The best area is still reported.
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= 384 && y + h <= 256) << x << " " << y;
  }
}

// Two 320-pixel square tiles side by side, each a flat patch framed by a
// 32-pixel band of strong texture. Both tiles carry the same noise pattern,
// so their candidate windows match one to one in roughness and
// uniformity; a patch's noise is that pattern times its factor.
void TwinPatches(float levelA, float factorA, float levelB, float factorB, Image& image) {
  constexpr int64_t kTile = 320;
  constexpr int64_t kFrame = 32;
  synthetic::Plane p[3];
  for (int c = 0; c < 3; ++c) {
    const synthetic::Plane unit = synthetic::GaussianNoise(kTile, kTile, 1.0f, 80 + c);
    p[c] = synthetic::Plane(2 * kTile, kTile);
    for (int64_t y = 0; y < kTile; ++y)
      for (int64_t x = 0; x < 2 * kTile; ++x) {
        const int64_t tx = x % kTile;
        const float n = unit.at(tx, y);
        const bool frame = tx < kFrame || tx >= kTile - kFrame || y < kFrame || y >= kTile - kFrame;
        const bool first = x < kTile;
        p[c].at(x, y) = frame ? 128.0f + 40.0f * n
                              : (first ? levelA : levelB) + 2.0f * (first ? factorA : factorB) * n;
      }
  }
  analysis::ToImage(p[0], p[1], p[2], image, BitDepthFloat);
}

TEST(UniformAreaSearch, BrightnessDecidesBetweenEquallyFlatPatches) {
  // Each level away from 128 costs 0.8 %; a mean under 8 or over 248
  // doubles the score. With the weaker noise at 0.7 times, the extreme
  // patch would win on brightness distance alone (1.98 x 0.7 < 1.86), and
  // a patch at 12 does win.
  struct Case {
    float levelA, factorA, levelB, factorB;
    bool firstWins;
  };
  const Case cases[] = {
      {120, 1, 140, 1, true},     // 8 from mid-grey against 12
      {140, 1, 120, 1, false},    // the same, sides swapped
      {136, 1, 116, 1, true},     // the distance counts, not the level
      {12, 0.7f, 20, 1, true},    // quieter and not extreme: first
      {5, 0.7f, 20, 1, false},    // quieter but under 8
      {250, 0.7f, 236, 1, false}, // quieter but over 248
  };
  FilterEngine engine;
  NoiseProfile profile;
  profile.Clear();
  profile.colourSpace = 0;
  engine.SetProfile(&profile);
  for (const Case& k : cases) {
    Image image;
    TwinPatches(k.levelA, k.factorA, k.levelB, k.factorB, image);
    int64_t x = -1, y = -1, w = -1, h = -1;
    const int32_t status = engine.FindUniformArea(image, 0, x, y, w, h);
    EXPECT_TRUE(status == 0 || status == 2) << status;
    EXPECT_EQ(x < 320, k.firstWins) << k.levelA << " against " << k.levelB << ": x " << x;
    // Inside one patch, clear of the frames.
    const int64_t tx = x % 320;
    EXPECT_TRUE(tx >= 32 && tx + w <= 288 && y >= 32 && y + h <= 288) << x << " " << y << " " << w;
  }
}

}  // namespace
