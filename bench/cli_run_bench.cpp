// One whole Auto Profile run on a 12-megapixel (4000 x 3000) 8-bit RGB
// photograph-like image, step by step as the command-line driver takes it
// (DovrinCL -ap): load the TIFF source, search a uniform area, build the
// profile from it, fine-tune, filter, save. Each step's seconds are
// reported as a counter, so that the next bottleneck is visible; the run is
// made writing TIFF, JPEG (quality 91) and PNG (level 6), on 1 and 8
// threads, and the iteration time is the whole run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"

namespace {

constexpr int64_t kWidth = 4000;
constexpr int64_t kHeight = 3000;

// Flat sky at the top, a ramp, blocks and a few edges below; noise that
// grows with brightness.
float Scene(int64_t x, int64_t y, int c) {
  if (y < kHeight / 4) return 150.0f + 12.0f * c;
  const float ramp = 30.0f + 160.0f * static_cast<float>(x) / kWidth;
  const float blocks = ((x / 97 + y / 131) & 1) ? 30.0f : 0.0f;
  return ramp + blocks + 10.0f * std::sin(static_cast<float>(y) * 0.01f + c);
}

struct Source {
  std::string folder;
  std::string path;
  Source() {
    char name[] = "/tmp/cli_run_bench.XXXXXX";
    folder = mkdtemp(name) != nullptr ? name : "/tmp";
    path = folder + "/source.tif";
    Dovrin::ImageIO image;
    image.Allocate(kWidth, kHeight, BitDepth8, false, false, false);
    uint32_t state = 88172645u;
    for (int c = 0; c < 3; ++c) {
      for (int64_t y = 0; y < kHeight; ++y) {
        for (int64_t x = 0; x < kWidth; ++x) {
          float sum = 0.0f;
          for (int i = 0; i < 4; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            sum += static_cast<float>(state & 0xFFFF) * (1.0f / 65536.0f);
          }
          const float clean = Scene(x, y, c);
          const float v = clean + (2.0f + 0.02f * clean) * (sum - 2.0f) * 1.7320508f;
          image.plane[c][y * kWidth + x] = static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, v)) + 0.5f);
        }
      }
    }
    image.Save(path.c_str(), false, true, false);
  }
  ~Source() {
    for (const char* ext : {"tif", "jpg", "png"}) std::remove((folder + "/out." + ext).c_str());
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
};

Source& Shared() {
  static Source source;
  return source;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

const char* const kFormats[] = {"tif", "jpg", "png"};

// range(0): output format (0 TIFF, 1 JPEG, 2 PNG); range(1): threads.
void AutoProfileRun(benchmark::State& state) {
  Source& source = Shared();
  const char* ext = kFormats[state.range(0)];
  const int64_t saved = WorkerThreadCount.load();
  WorkerThreadCount = state.range(1);
  double load = 0, area = 0, profile = 0, fineTune = 0, filter = 0, save = 0;
  for (auto _ : state) {
    Dovrin::ImageIO image;
    NoiseProfile noiseProfile;
    FilterPreset preset = FilterPreset::Default(1);
    FilterEngine engine;
    engine.SetProfile(&noiseProfile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);

    auto t = std::chrono::steady_clock::now();
    if (image.Load(source.path.c_str(), false, true).code != 0) state.SkipWithError("the load failed");
    load += Seconds(t);

    t = std::chrono::steady_clock::now();
    engine.ClearCancel();
    int64_t x = 0, y = 0, w = 0, h = 0;
    const int found = engine.FindUniformArea(image, 0, x, y, w, h);
    area += Seconds(t);
    if (found == 1) state.SkipWithError("no uniform area");

    t = std::chrono::steady_clock::now();
    Image areaImage;
    if (!image.CopyRect(x, y, w, h, areaImage, image.bitDepth) || !engine.BuildProfile(areaImage, 1))
      state.SkipWithError("the profile build failed");
    profile += Seconds(t);

    t = std::chrono::steady_clock::now();
    if (!engine.AutoFineTune(image, 0, nullptr, nullptr, nullptr, nullptr, nullptr))
      state.SkipWithError("the fine-tuning failed");
    fineTune += Seconds(t);

    t = std::chrono::steady_clock::now();
    Dovrin::ImageIO output;
    if (!engine.Filter(image, output, image.bitDepth)) state.SkipWithError("the filter failed");
    filter += Seconds(t);

    t = std::chrono::steady_clock::now();
    output.quality = static_cast<int8_t>(state.range(0) == 1 ? 91 : 6);
    const std::string out = source.folder + "/out." + ext;
    if (output.Save(out.c_str(), false, true, false).code != Dovrin::SaveOk) state.SkipWithError("the save failed");
    save += Seconds(t);
  }
  WorkerThreadCount = saved;
  const auto perRun = benchmark::Counter::kAvgIterations;
  state.counters["load_s"] = benchmark::Counter(load, perRun);
  state.counters["area_s"] = benchmark::Counter(area, perRun);
  state.counters["profile_s"] = benchmark::Counter(profile, perRun);
  state.counters["finetune_s"] = benchmark::Counter(fineTune, perRun);
  state.counters["filter_s"] = benchmark::Counter(filter, perRun);
  state.counters["save_s"] = benchmark::Counter(save, perRun);
  state.SetLabel(std::string("writing ") + ext);
}

BENCHMARK(AutoProfileRun)
    ->ArgNames({"format", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
