// Speed of the whole-image filter: a 24-megapixel (6000 x 4000) and a
// 12-megapixel (4000 x 3000) RGB image of 8-bit and of 16-bit samples,
// filtered with the default preset on 1, 2, 4 and 8 threads. Reported in
// megapixels per second of wall time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "core/image/Image.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "support/BenchNoise.h"

namespace {

constexpr float kSigma = 5.0f;
// A flat 256 x 256 patch at the top left, where the profile is measured.
constexpr int64_t kPatch = 256;

// Flat patch, gradients, a grid of edges: something for every band.
float Scene(int64_t x, int64_t y, int c, int64_t width) {
  if (x < kPatch && y < kPatch) return 100.0f + 20.0f * c;
  const float ramp = 40.0f + 150.0f * static_cast<float>(x) / width;
  const float blocks = ((x / 97 + y / 131) & 1) ? 30.0f : 0.0f;
  return ramp + blocks + 10.0f * std::sin(static_cast<float>(y) * 0.01f + c);
}

struct Fixture {
  const int64_t width;
  const int64_t height;
  Image image[2];  // 8-bit, 16-bit
  NoiseProfile profile[2];
  FilterPreset preset = FilterPreset::Default(1);

  Fixture(int64_t w, int64_t h) : width(w), height(h) {
    for (int d = 0; d < 2; ++d) {
      Image& im = image[d];
      im.Allocate(width, height, d == 0 ? BitDepth8 : BitDepth16, false, false, false);
      for (int c = 0; c < 3; ++c) {
        bench::NoiseSource noise(1234 + 77 * c);
        for (int64_t y = 0; y < height; ++y) {
          for (int64_t x = 0; x < width; ++x) {
            float v = Scene(x, y, c, width) + kSigma * noise.Next();
            v = std::fmin(255.0f, std::fmax(0.0f, v));
            const int64_t i = y * width + x;
            if (d == 0) {
              im.plane[c][i] = static_cast<uint8_t>(v + 0.5f);
            } else {
              reinterpret_cast<uint16_t*>(im.plane[c])[i] = static_cast<uint16_t>(v * 257.0f + 0.5f);
            }
          }
        }
      }
      bench::MeasureFlatPatch(im, kPatch, profile[d]);
    }
  }
};

// Built on first use, so that running one size does not build the other.
Fixture& Shared24() {
  static Fixture fixture(6000, 4000);
  return fixture;
}
Fixture& Shared12() {
  static Fixture fixture(4000, 3000);
  return fixture;
}

// range(0): 0 for 8-bit, 1 for 16-bit; range(1): threads.
void FilterFixture(benchmark::State& state, Fixture& f) {
  const int d = static_cast<int>(state.range(0));
  const int64_t saved = WorkerThreadCount.load();
  WorkerThreadCount = state.range(1);
  FilterEngine engine;
  engine.SetProfile(&f.profile[d]);
  engine.SetFilterParams(&kDefaultFilterParams);
  engine.SetPreset(&f.preset);
  Image out;
  for (auto _ : state) {
    if (!engine.Filter(f.image[d], out, f.image[d].bitDepth)) state.SkipWithError("the filter stopped");
  }
  WorkerThreadCount = saved;
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(f.width * f.height) * 1e-6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(d == 0 ? "8-bit RGB" : "16-bit RGB");
}

void FilterWholeImage(benchmark::State& state) { FilterFixture(state, Shared24()); }
void FilterTwelveMegapixels(benchmark::State& state) { FilterFixture(state, Shared12()); }

BENCHMARK(FilterWholeImage)
    ->ArgNames({"16bit", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(FilterTwelveMegapixels)
    ->ArgNames({"16bit", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
