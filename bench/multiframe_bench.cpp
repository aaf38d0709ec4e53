// Speed of the multi-frame filter on a 12-megapixel sequence (4000 x 3000,
// 8-bit RGB, a slowly panning textured scene with noise), five frames
// (radius 2) on all cores: the first call, which builds all five pyramids,
// and a sliding call, which adds one new frame to a list whose other four
// pyramids are kept. Reported in seconds and megapixels per second of the
// filtered frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/image/Image.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "support/BenchNoise.h"

namespace {

constexpr int64_t kWidth = 4000;
constexpr int64_t kHeight = 3000;
constexpr int kFrames = 6;
constexpr int64_t kPanX = 3;  // samples per frame
constexpr int64_t kPanY = 1;
constexpr float kSigma = 5.0f;
constexpr int64_t kPatch = 256;  // flat area at the top left for the profile

uint32_t Hash(int64_t x, int64_t y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  return h ^ (h >> 15);
}

// Value noise of one octave, lattice every `cell` samples.
float Octave(int64_t x, int64_t y, int64_t cell) {
  const int64_t cx = x / cell, cy = y / cell;
  const float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
  auto v = [](int64_t i, int64_t j) { return static_cast<float>(Hash(i, j) & 0xFF) / 127.5f - 1.0f; };
  const float top = v(cx, cy) * (1 - fx) + v(cx + 1, cy) * fx;
  const float bottom = v(cx, cy + 1) * (1 - fx) + v(cx + 1, cy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

struct Sequence {
  Image frames[kFrames];
  NoiseProfile profile;
  FilterPreset preset = FilterPreset::Default(1);

  Sequence() {
    DetectProcessorCount();
    // The scene once, large enough for the pan; each frame a window of it.
    const int64_t sw = kWidth + kPanX * kFrames;
    const int64_t sh = kHeight + kPanY * kFrames;
    std::vector<uint8_t> scene(static_cast<size_t>(sw * sh));
    for (int64_t y = 0; y < sh; ++y) {
      for (int64_t x = 0; x < sw; ++x) {
        const float v = 120.0f + 50.0f * Octave(x, y, 97) + 30.0f * Octave(x, y, 23) + 15.0f * Octave(x, y, 5);
        scene[static_cast<size_t>(y * sw + x)] = static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, v)));
      }
    }
    for (int f = 0; f < kFrames; ++f) {
      Image& im = frames[f];
      im.Allocate(kWidth, kHeight, BitDepth8, false, false, false);
      const int64_t ox = kPanX * (kFrames - f), oy = kPanY * (kFrames - f);
      for (int c = 0; c < 3; ++c) {
        bench::NoiseSource noise(1000 + 97 * f + 7 * c);
        for (int64_t y = 0; y < kHeight; ++y) {
          for (int64_t x = 0; x < kWidth; ++x) {
            float v = (x < kPatch && y < kPatch) ? 100.0f + 20.0f * c
                                                 : scene[static_cast<size_t>((y + oy) * sw + x + ox)] + 10.0f * c;
            v = std::fmin(255.0f, std::fmax(0.0f, v + kSigma * noise.Next()));
            im.plane[c][y * kWidth + x] = static_cast<uint8_t>(v + 0.5f);
          }
        }
      }
      im.UpdateFingerprint();
    }
    bench::MeasureFlatPatch(frames[0], kPatch, profile);
  }

  Image* pointers[kFrames] = {&frames[0], &frames[1], &frames[2], &frames[3], &frames[4], &frames[5]};
};

Sequence& Shared() {
  static Sequence sequence;
  return sequence;
}

void Configure(FilterEngine& engine, Sequence& s, MultiFrameSettings& settings) {
  settings.radius = 2;
  engine.SetProfile(&s.profile);
  engine.SetFilterParams(&kDefaultFilterParams);
  engine.SetPreset(&s.preset);
  engine.SetFrameList(&settings);
}

void Report(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(kWidth * kHeight) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = static_cast<double>(WorkerThreadCount.load());
}

// Five new frames: every pyramid built.
void MultiFrameFirstCall(benchmark::State& state) {
  Sequence& s = Shared();
  MultiFrameSettings settings;
  FilterEngine engine;
  Configure(engine, s, settings);
  Image out;
  for (auto _ : state) {
    state.PauseTiming();
    engine.ReleaseAll();
    state.ResumeTiming();
    if (!engine.FilterFrames(s.pointers, out)) state.SkipWithError("the filter stopped");
  }
  Report(state);
}

// The list slid by one frame: one new pyramid, four kept.
void MultiFrameSlidingCall(benchmark::State& state) {
  Sequence& s = Shared();
  MultiFrameSettings settings;
  FilterEngine engine;
  Configure(engine, s, settings);
  Image out;
  for (auto _ : state) {
    state.PauseTiming();
    engine.ReleaseAll();
    if (!engine.FilterFrames(s.pointers, out)) state.SkipWithError("the filter stopped");
    state.ResumeTiming();
    if (!engine.FilterFrames(s.pointers + 1, out)) state.SkipWithError("the filter stopped");
  }
  Report(state);
}

BENCHMARK(MultiFrameFirstCall)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(MultiFrameSlidingCall)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
