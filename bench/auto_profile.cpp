// Speed of Auto Profile's analysis on a 12-megapixel 8-bit photograph
// (4000 x 3000, grey cards and fine texture under noise): the uniform-area
// search, the build from the chosen area and the check of the built
// profile against the noise of that area and of the whole image, and the
// check's look for a compression's block grid.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "core/image/Image.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/CompressionBlocks.h"
#include "noise/profile/NoiseProfile.h"

namespace {

constexpr int64_t kWidth = 4000;
constexpr int64_t kHeight = 3000;

// Texture of 4-pixel cells at random levels, with a flat card every 1000
// pixels, and Gaussian noise of sigma 4.
const Image& Photograph() {
  static Image image;
  if (image.width == 0) {
    image.Allocate(kWidth, kHeight, BitDepth8, false, false, false);
    std::mt19937 rng(17);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    std::uniform_real_distribution<float> cell(70.0f, 130.0f);
    std::vector<float> cells(static_cast<size_t>((kWidth / 4) * (kHeight / 4)));
    for (float& c : cells) c = cell(rng);
    for (int p = 0; p < 3; ++p)
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
          const bool card = (x % 1000) < 300 && (y % 1000) < 300;
          const float clean = card ? 110.0f : cells[static_cast<size_t>((y / 4) * (kWidth / 4) + x / 4)];
          image.plane[p][y * kWidth + x] =
              static_cast<uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, clean + noise(rng)))));
        }
  }
  return image;
}

void AreaSearch(benchmark::State& state) {
  const Image& image = Photograph();
  NoiseProfile profile;
  FilterEngine engine;
  engine.SetProfile(&profile);
  for (auto _ : state) {
    int64_t x = 0, y = 0, w = 0, h = 0;
    benchmark::DoNotOptimize(engine.FindUniformArea(image, 0, x, y, w, h));
  }
}
BENCHMARK(AreaSearch)->Unit(benchmark::kMillisecond);

void BuildAndCheck(benchmark::State& state) {
  const Image& image = Photograph();
  NoiseProfile profile;
  FilterEngine engine;
  engine.SetProfile(&profile);
  int64_t x = 0, y = 0, w = 0, h = 0;
  engine.FindUniformArea(image, 0, x, y, w, h);
  Image area;
  image.CopyRect(x, y, w, h, area, BitDepth8);
  const int64_t saved = WorkerThreadCount.load();
  WorkerThreadCount = state.range(1);
  for (auto _ : state) {
    engine.BuildProfile(area, 1);
    if (state.range(0) == 1) benchmark::DoNotOptimize(engine.LimitProfileToNoise(image));
  }
  WorkerThreadCount = saved;
}
// The look for a compression's block grid, which the check adds where it
// lowers a profile: one pass over the whole image on the calling thread.
void CompressionGrid(benchmark::State& state) {
  const Image& image = Photograph();
  for (auto _ : state) benchmark::DoNotOptimize(CompressionBlocks::Read(image));
}
BENCHMARK(CompressionGrid)->Unit(benchmark::kMillisecond);

// First argument 0: the build alone, 1: the build and the check. Second:
// the engine's worker threads (the build runs on the calling thread alone;
// the check measures its blocks on the workers). Wall time, so that the
// workers' share counts.
BENCHMARK(BuildAndCheck)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
