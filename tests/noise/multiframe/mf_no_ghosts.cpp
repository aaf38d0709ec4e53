// A bright square moving across a still noisy background: the multi-frame
// output keeps neither a trace of the square where it was in the other
// frames nor a dimmed square where it is in the reference, while a plain
// mean of the five frames shows both.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/FrameSequence.h"

namespace {

using synthetic::Plane;
using synthetic::Rect;

constexpr int64_t kWidth = 320;
constexpr int64_t kHeight = 160;
constexpr int64_t kSide = 48;
constexpr int64_t kStep = 24;
constexpr float kSigma = 4.0f;

Rect SquareAt(int frame) { return Rect{40 + kStep * frame, 24, kSide, kSide}; }

// The background scene with the square of frame `frame` 80 levels above it.
Plane CleanFrame(const synthetic::Scene& scene, int frame) {
  Plane p = scene.clean;
  const Rect r = SquareAt(frame);
  for (int64_t y = r.y; y < r.y + r.h; ++y) {
    for (int64_t x = r.x; x < r.x + r.w; ++x) p.at(x, y) += 80.0f;
  }
  return p;
}

double MeanDeviation(const Plane& p, const Plane& clean, const Rect& r) {
  return synthetic::RectMoments(p, &clean, r).mean;
}

TEST(MfNoGhosts, MovingSquareLeavesNoTrace) {
  const synthetic::Scene scene = synthetic::MakeScene(kWidth, kHeight);
  std::vector<std::unique_ptr<Image>> images;
  std::vector<Plane> noisy;
  for (int i = 0; i < 5; ++i) {
    const Plane clean = CleanFrame(scene, i);
    Plane planes[3] = {clean, clean, clean};
    for (int c = 0; c < 3; ++c) synthetic::AddGaussianNoise(planes[c], kSigma, 500 + 13 * i + c);
    noisy.push_back(planes[0]);
    images.push_back(filterimages::MakeImage(planes[0], &planes[1], &planes[2], BitDepth8));
    images.back()->UpdateFingerprint();
  }
  const Plane reference = CleanFrame(scene, 2);

  filterimages::ConfiguredEngine setup(*images[2], scene.flatLow, 1, FilterPreset());
  MultiFrameSettings settings;
  settings.radius = 2;
  setup.engine.SetFrameList(&settings);
  Image output;
  const std::vector<Image*> list = frames::Pointers(images, 0, 5);
  ASSERT_TRUE(setup.engine.FilterFrames(list.data(), output));

  Plane mean(kWidth, kHeight);
  for (size_t i = 0; i < mean.data.size(); ++i) {
    double sum = 0;
    for (const Plane& p : noisy) sum += std::round(std::clamp(p.data[i], 0.0f, 255.0f));
    mean.data[i] = static_cast<float>(sum / 5.0);
  }

  double worstPlain = 0;
  for (int i = 0; i < 5; ++i) {
    const Rect area = SquareAt(i);
    worstPlain = std::max(worstPlain, std::fabs(MeanDeviation(mean, reference, area)));
    for (int c = 0; c < 3; ++c) {
      const Plane out = filterimages::ReadPlane(output, c);
      EXPECT_LT(std::fabs(MeanDeviation(out, reference, area)), 2.0) << "frame " << i << " plane " << c;
    }
  }
  EXPECT_GT(worstPlain, 10.0);
}

}  // namespace
