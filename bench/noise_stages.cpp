// Speed of the numeric stages on one tile (160 x 160 samples, a 128 x 128
// kept core): the band filter of a luminance channel (eight directions), of
// a chroma channel (four directions), the noise maps and the statistics.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/stages/FilterChannelBands.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/NoiseMaps.h"
#include "noise/stages/PyramidGeometry.h"

namespace {

constexpr int64_t kTile = 160;
constexpr int64_t kMargin = 16;

std::vector<float> NoisyTile(uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(0.0f, 5.0f);
  std::vector<float> tile(kTile * kTile);
  for (int64_t y = 0; y < kTile; ++y) {
    for (int64_t x = 0; x < kTile; ++x) tile[y * kTile + x] = 40.0f + x + (y > 80 ? 60.0f : 0.0f) + normal(rng);
  }
  return tile;
}

const BandStatistics& Statistics() {
  static const BandStatistics stats = [] {
    GrowingMemoryStack stack;
    BandStatistics s;
    std::vector<float> noise(256 * 256);
    std::mt19937 rng(3);
    std::normal_distribution<float> normal(0.0f, 5.0f);
    for (float& v : noise) v = normal(rng);
    MeasureBandStatistics(noise.data(), 256, 256, s, 4, -1, &stack);
    return s;
  }();
  return stats;
}

void BandFilter(benchmark::State& state) {
  const std::vector<float> tile = NoisyTile(1);
  std::vector<float> out(tile.size());
  PyramidGeometry g;
  PyramidGeometry::Compute(g, kTile, kTile);
  std::vector<float> maps(g.PackedFloats(), 1.0f);
  FilterParams params = kDefaultFilterParams;
  params.directionMode = state.range(0);
  params.bandCount = 3;
  params.carryDirections = 1;
  GrowingMemoryStack stack;
  const KeptArea kept{kMargin, kMargin, kTile - 2 * kMargin, kTile - 2 * kMargin};
  for (auto _ : state) {
    FilterChannelBands(tile.data(), out.data(), maps.data(), kTile, kTile, kept, params, Statistics(), nullptr,
                       &stack);
    benchmark::DoNotOptimize(out.data());
  }
  // Core samples per second: what the whole-image rate is counted in.
  state.SetItemsProcessed(state.iterations() * kept.columns * kept.rows);
}
BENCHMARK(BandFilter)->Arg(0)->Arg(1)->Arg(2);
// One luminance and two chroma channels per tile on every core at once: the
// stage share of the whole-image rate.
BENCHMARK(BandFilter)->Arg(2)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BandFilter)->Arg(1)->Threads(8)->UseRealTime();
// Fixed numbers of runs of the eight-direction case, for cache simulators
// and instruction counters (valgrind --tool=cachegrind --LL=524288,8,64):
// the difference between the 30-run and the 10-run totals is 20 runs of the
// stage alone, without the set-up.
BENCHMARK(BandFilter)->Name("BandFilterFixedRuns")->Arg(2)->Iterations(10);
BENCHMARK(BandFilter)->Name("BandFilterFixedRuns")->Arg(2)->Iterations(30);

void NoiseMaps(benchmark::State& state) {
  const std::vector<float> r = NoisyTile(1), g = NoisyTile(2), b = NoisyTile(3);
  NoiseProfile profile;
  for (auto& s : profile.bandStats) s = Statistics();
  FilterEngine engine;
  engine.SetProfile(&profile);
  engine.BuildNoiseCurves(1, 1, 1);
  PyramidGeometry geometry;
  PyramidGeometry::Compute(geometry, kTile, kTile);
  std::vector<float> out[3];
  for (auto& o : out) o.resize(geometry.PackedFloats());
  GrowingMemoryStack stack;
  for (auto _ : state) {
    ComputeNoiseMaps(engine, r.data(), g.data(), b.data(), kTile, kTile, nullptr, out[0].data(), out[1].data(),
                     out[2].data(), 0, 3, &stack);
    benchmark::DoNotOptimize(out[0].data());
  }
  state.SetItemsProcessed(state.iterations() * (kTile - 2 * kMargin) * (kTile - 2 * kMargin));
}
BENCHMARK(NoiseMaps);

void LineMean(benchmark::State& state) {
  const std::vector<float> tile = NoisyTile(1);
  std::vector<float> out(tile.size());
  LineMeanFilter filter;
  filter.Setup(kTile, kTile, state.range(0) / 1000.0f);
  for (auto _ : state) {
    filter.Apply(tile.data(), out.data(), 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
}
BENCHMARK(LineMean)->Arg(0)->Arg(1571)->Arg(785)->Arg(464)->Arg(1107);

}  // namespace
