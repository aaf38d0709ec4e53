// Rendering cost of the image drawer: one 1920 x 1080 output at zoom 1 and 2,
// and the whole image fitted into it, from 6 MP and 48 MP sources of 8 and 16
// bits. The counter is output megapixels per second; the cost should follow
// the output size, not the source size.
#include "widgets/BresenhamDrawer.h"

#include "core/image/Image.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

namespace {

Image* Source(int megapixels, ImageBitDepth depth)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Image>> cache;
    auto& slot = cache[{megapixels, int(depth)}];
    if (!slot) {
        const int w = megapixels == 6 ? 3000 : 8000, h = megapixels == 6 ? 2000 : 6000;
        slot = std::make_unique<Image>();
        slot->Allocate(w, h, depth, false, false, false);
        const std::int64_t n = std::int64_t(w) * h;
        for (int p = 0; p < 3; ++p)
            for (std::int64_t i = 0; i < n; ++i) {
                const std::uint32_t v = std::uint32_t((i * 2654435761u + p * 977u) >> 7);
                if (depth == BitDepth8)
                    slot->plane[p][i] = std::uint8_t(v);
                else
                    reinterpret_cast<std::uint16_t*>(slot->plane[p])[i] = std::uint16_t(v);
            }
        slot->UpdateFingerprint();
    }
    return slot.get();
}

// zoom 0 means fitted: the largest zoom that shows the whole image.
void Draw(benchmark::State& state)
{
    const int megapixels = int(state.range(0));
    const ImageBitDepth depth = state.range(1) == 8 ? BitDepth8 : BitDepth16;
    double zoom = double(state.range(2));
    Image* src = Source(megapixels, depth);
    int w = 1920, h = 1080;
    if (zoom == 0) {
        zoom = std::min(1920.0 / double(src->width), 1080.0 / double(src->height));
        w = int(src->width * zoom);
        h = int(src->height * zoom);
    }
    // An area in the middle of the image.
    const double x = zoom >= 1 ? (double(src->width) - w / zoom) / 2 : 0;
    const double y = zoom >= 1 ? (double(src->height) - h / zoom) / 2 : 0;
    BresenhamDrawer drawer(src);
    QImage out(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        drawer.draw(out, QRectF(x, y, w / zoom, h / zoom), zoom);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["MPix/s"] =
        benchmark::Counter(double(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(Draw)
    ->ArgNames({"MP", "bits", "zoom"})
    ->ArgsProduct({{6, 48}, {8, 16}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
