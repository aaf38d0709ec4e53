// The whole-image filter on the CPU next to the filter on an OpenCL device:
// a 12-megapixel (4000 x 3000) 8-bit RGB image with the default preset,
// the CPU path on every processor and the GPU path alone on the first
// PoCL device (use-only-GPU, one thread). PoCL runs its kernels on the
// same processors, so the GPU figure is a check that the device path is
// not wasteful (at least a third of the CPU path's rate), not a speed-up.
// Each benchmark filters once untimed first: PoCL compiles its kernels
// for each launch shape on first use. Reported in megapixels per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "core/image/Image.h"
#include "core/threads/ProcessorCount.h"
#include "gpu/GPUBackends.h"
#include "gpu/GPUManager.h"
#include "gpu/GPUSettings.h"
#include "gpu/GPUStartup.h"
#include "gpu/opencl/OpenCLLibrary.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "support/BenchNoise.h"

namespace {

constexpr float kSigma = 5.0f;
constexpr int64_t kPatch = 256;
constexpr int64_t kWidth = 4000;
constexpr int64_t kHeight = 3000;

// Flat patch, gradients, a grid of edges: something for every band.
float Scene(int64_t x, int64_t y, int c) {
  if (x < kPatch && y < kPatch) return 100.0f + 20.0f * c;
  const float ramp = 40.0f + 150.0f * static_cast<float>(x) / kWidth;
  const float blocks = ((x / 97 + y / 131) & 1) ? 30.0f : 0.0f;
  return ramp + blocks + 10.0f * std::sin(static_cast<float>(y) * 0.01f + c);
}

struct Fixture {
  Image image;
  NoiseProfile profile;
  FilterPreset preset = FilterPreset::Default(1);

  Fixture() {
    image.Allocate(kWidth, kHeight, BitDepth8, false, false, false);
    for (int c = 0; c < 3; ++c) {
      bench::NoiseSource noise(1234 + 77 * c);
      for (int64_t i = 0; i < kWidth * kHeight; ++i) {
        const float v = Scene(i % kWidth, i / kWidth, c) + kSigma * noise.Next();
        image.plane[c][i] = static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, v)) + 0.5f);
      }
    }
    bench::MeasureFlatPatch(image, kPatch, profile);
  }
};

// Processor time of the whole process (every thread, PoCL's included).
double ProcessSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The GPU layer on PoCL, started once; false when no device is found.
bool StartGPU() {
  static const bool started = [] {
    SetOpenCLCPUDevicesAllowed(true);
    ActiveGPUSettings = GPUSettings();
    InitGPU();
    return TheGPUManager.load() != nullptr && ActiveGPUSettings.openclDeviceCount > 0;
  }();
  return started;
}

// One device in use by one thread alone, or no device.
void UseGPU(bool on) {
  GPUManager* manager = TheGPUManager.load();
  if (manager == nullptr) return;
  GPUSettings s = ActiveGPUSettings;
  for (int i = 0; i < GPUSettings::MaxDevices; ++i) s.useDevice[i] = 0;
  s.useDevice[ActiveGPUSettings.cudaDeviceCount] = on ? 1 : 0;
  s.devicesInUse = on ? 1 : 0;
  s.threadsPerDevice = 1;
  s.useOnlyGPU = on ? 1 : 0;
  manager->ApplySettings(s, 1);
}

void Run(benchmark::State& state, bool gpu) {
  DetectProcessorCount();
  Fixture& f = Shared();
  if (gpu && !StartGPU()) {
    state.SkipWithError("no OpenCL device (PoCL)");
    return;
  }
  UseGPU(gpu);
  FilterEngine engine;
  engine.SetProfile(&f.profile);
  engine.SetFilterParams(&kDefaultFilterParams);
  engine.SetPreset(&f.preset);
  Image out;
  // Warm-up: kernels compiled, scratch memory cached.
  if (!engine.Filter(f.image, out, BitDepth8)) state.SkipWithError("the filter stopped");
  const double cpu0 = ProcessSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!engine.Filter(f.image, out, BitDepth8)) state.SkipWithError("the filter stopped");
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // How many processors the path kept busy on average: on a loaded machine
  // this tells a path that waits from one that computes slowly.
  if (wall > 0.0) state.counters["cores"] = (ProcessSeconds() - cpu0) / wall;
  if (engine.GPUFailed()) state.SkipWithError("the GPU path fell back to the CPU");
  UseGPU(false);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth * kHeight) * 1e-6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  // The GPU path's rate as a share of the CPU path's, when the CPU path ran
  // first in this process (the device path should reach a third).
  static double cpuRate = 0.0;
  const double rate = wall > 0.0 ? static_cast<double>(state.iterations()) * kWidth * kHeight * 1e-6 / wall : 0.0;
  if (!gpu) cpuRate = rate;
  if (gpu && cpuRate > 0.0) state.counters["of CPU"] = rate / cpuRate;
}

void CPUAllCores(benchmark::State& state) { Run(state, false); }
void GPUOnlyOneDevice(benchmark::State& state) { Run(state, true); }

BENCHMARK(CPUAllCores)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(GPUOnlyOneDevice)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
