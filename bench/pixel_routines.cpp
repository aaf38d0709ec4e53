// Speed of the pixel routines that every tile passes through: the dithered
// write-back, the float reader, the colour conversion, a vertical box mean,
// and the area-averaging resampler of thumbnails.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/simd/SimdArray.h"

namespace {

// Each routine runs repeatedly over buffers made before the timed loop, so the figures cover the
// calls and not the set-up. The random planes come from fixed seeds, so every run works on the
// same samples, and DoNotOptimize keeps the compiler from dropping results that nothing reads.
// Rates count the 512 x 512 positions of a plane, except for the thumbnail resampler, whose rate
// counts source samples.
constexpr int64_t kSide = 512;

std::vector<float> Plane(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, 255.0f);
    std::vector<float> v(kSide * kSide);
    for (float& x : v)
        x = dist(rng);
    return v;
}

void BM_DitheredWrite8(benchmark::State& state)
{
    auto src = Plane(1);
    std::vector<uint8_t> dst(kSide * kSide);
    for (auto _ : state) {
        CopyFloat2DstRect(src.data(), kSide * 4, dst.data(), BitDepth8, kSide, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DitheredWrite8);

void BM_DitheredWrite16(benchmark::State& state)
{
    auto src = Plane(2);
    std::vector<uint16_t> dst(kSide * kSide);
    for (auto _ : state) {
        // Row strides are in bytes: 512 * 4 = 2048 for the float source and 512 * 2 = 1024 for the
        // 16-bit destination.
        CopyFloat2DstRect(src.data(), kSide * 4, dst.data(), BitDepth16, kSide * 2, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DitheredWrite16);

void BM_Words2Float(benchmark::State& state)
{
    std::vector<uint16_t> src(kSide * kSide, 12345);
    std::vector<float> dst(kSide * kSide);
    for (auto _ : state) {
        ConvertSampleRows(src.data(), BitDepth16, kSide * 2, dst.data(), BitDepthFloat, kSide * 4, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Words2Float);

void BM_RGB2YCrCb(benchmark::State& state)
{
    auto r = Plane(3), g = Plane(4), b = Plane(5);
    std::vector<float> y(r.size()), cr(r.size()), cb(r.size());
    for (auto _ : state) {
        RGB2YCrCb(r.data(), g.data(), b.data(), y.data(), cr.data(), cb.data(), static_cast<int64_t>(r.size()));
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RGB2YCrCb);

void BM_BoxMeanColumns8(benchmark::State& state)
{
    auto src = Plane(6);
    std::vector<float> dst(src.size());
    const int64_t r = state.range(0);
    for (auto _ : state) {
        // Each call handles eight adjacent columns, so 64 calls cover the 512 with none left over.
        // The third pointer is the same column group in the last row, and the factor turns a sum
        // of 2r + 1 rows into a mean: 1/3 for r = 1, 1/9 for r = 4.
        for (int64_t x = 0; x + 8 <= kSide; x += 8)
            BoxMeanColumns8(src.data() + x, dst.data() + x, dst.data() + x + (kSide - 1) * kSide, r, kSide, kSide,
                            1.0f / float(2 * r + 1));
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BoxMeanColumns8)->Arg(1)->Arg(4);

void BM_StretchTo(benchmark::State& state)
{
    Image source, thumbnail;
    source.Allocate(2048, 1536, BitDepth8, false, false, false);
    // The cast keeps the low byte, so each plane is a repeating ramp with its own step: plane 2
    // runs 0, 3, ... 255, then 2.
    for (int k = 0; k < 3; ++k)
        for (int64_t i = 0; i < 2048 * 1536; ++i)
            source.plane[k][i] = static_cast<uint8_t>(i * (k + 1));
    for (auto _ : state) {
        // Both axes shrink by 12.8 (2048 / 160 and 1536 / 120), so the ratio is not a whole
        // number.
        source.StretchTo(thumbnail, 160, 120);
        benchmark::DoNotOptimize(thumbnail.plane[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 1536 * 3);
}
BENCHMARK(BM_StretchTo);

} // namespace
