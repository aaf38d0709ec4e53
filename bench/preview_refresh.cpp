// One live-preview refresh of the filter settings page: a 1000 x 1000 area
// of a 24-megapixel (6000 x 4000) 8-bit RGB image with a measured profile and
// the default preset, from the start request to the result copied as the
// page keeps it, in Normal mode (channel 0) and with the Y Freq channel
// (channel 1, computed on the area widened to the 96-pixel grid), on 1, 4
// and 8 engine threads. Reported in milliseconds of wall time per refresh.

#include <QCoreApplication>
#include <QEventLoop>
#include <QRect>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "core/imagefiles/ImageIO.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"
#include "support/BenchNoise.h"
#include "tasks/DVPreview.h"
#include "tasks/DVTask.h"

namespace {

constexpr int64_t kWidth = 6000;
constexpr int64_t kHeight = 4000;
constexpr int64_t kPatch = 256;
constexpr float kSigma = 5.0f;

float Scene(int64_t x, int64_t y, int c)
{
    if (x < kPatch && y < kPatch)
        return 100.0f + 20.0f * c;
    const float ramp = 40.0f + 150.0f * static_cast<float>(x) / kWidth;
    const float blocks = ((x / 97 + y / 131) & 1) ? 30.0f : 0.0f;
    return ramp + blocks + 10.0f * std::sin(static_cast<float>(y) * 0.01f + c);
}

// The edited task: the noisy picture as its source, the profile measured on
// the flat patch, the default preset of the YCrCb space.
DVTask& SharedTask()
{
    static DVTask* task = [] {
        auto* t = new DVTask;
        Dovrin::ImageIO* src = t->source();
        src->Allocate(kWidth, kHeight, BitDepth8, false, false, false);
        for (int c = 0; c < 3; ++c) {
            bench::NoiseSource noise(991 + 31 * c);
            for (int64_t y = 0; y < kHeight; ++y)
                for (int64_t x = 0; x < kWidth; ++x) {
                    const float v = std::fmin(255.0f, std::fmax(0.0f, Scene(x, y, c) + kSigma * noise.Next()));
                    src->plane[c][y * kWidth + x] = static_cast<uint8_t>(v + 0.5f);
                }
        }
        src->UpdateFingerprint();
        bench::MeasureFlatPatch(*src, kPatch, *t->profile());
        t->SetFilterSettings(FilterPreset::Default(1), true);
        return t;
    }();
    return *task;
}

// range(0): the frequency channel (0 Normal, 1 Y Freq); range(1): threads.
void PreviewRefresh(benchmark::State& state)
{
    const int channel = static_cast<int>(state.range(0));
    DVTask& task = SharedTask();
    const int64_t saved = WorkerThreadCount.load();
    WorkerThreadCount = state.range(1);
    // The centre of the image, not aligned to the 96-pixel grid.
    const QRect area(2500, 1500, 1000, 1000);
    DVPreview preview;
    Image kept;
    Image* keptFreq = nullptr;
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&preview, &DVPreview::finishedFilterPreview, &loop, [&](bool success) {
        ok = success && preview.result() != nullptr;
        if (ok) {
            kept.CopyFrom(*preview.result());
            kept.UpdateFingerprint();
            delete keptFreq;
            keptFreq = nullptr;
            if (preview.freqResult() != nullptr) {
                keptFreq = new Image;
                keptFreq->CopyFrom(*preview.freqResult());
            }
        }
        loop.quit();
    });
    for (auto _ : state) {
        preview.startPreview(&task, area, channel);
        loop.exec();
        if (!ok) {
            state.SkipWithError("the preview failed");
            break;
        }
    }
    delete keptFreq;
    WorkerThreadCount = saved;
    state.SetLabel(channel == 0 ? "Normal" : "Y Freq");
}

BENCHMARK(PreviewRefresh)
    ->ArgNames({"channel", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The engine alone on the same area (copied out of the source first), as a
// baseline for what the preview machinery adds.
void EngineOnArea(benchmark::State& state)
{
    const int channel = static_cast<int>(state.range(0));
    DVTask& task = SharedTask();
    const int64_t saved = WorkerThreadCount.load();
    WorkerThreadCount = state.range(1);
    // With a channel the preview computes on the area widened to the grid.
    const QRect area = channel == 0 ? QRect(2500, 1500, 1000, 1000) : QRect(2496, 1440, 1056, 1152);
    NoiseProfile profile(*task.profile());
    FilterPreset preset(*task.filterSettings());
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
    for (auto _ : state) {
        Image input, output, freq;
        task.source()->CopyRect(area.x(), area.y(), area.width(), area.height(), input, BitDepth8);
        if (channel != 0)
            freq.Allocate(area.width(), area.height(), BitDepth8, false, false, true);
        if (!engine.FilterPreview(input, output, BitDepth8, channel != 0 ? &freq : nullptr, nullptr, nullptr)) {
            state.SkipWithError("the filter stopped");
            break;
        }
    }
    WorkerThreadCount = saved;
    state.SetLabel(channel == 0 ? "Normal" : "Y Freq");
}

BENCHMARK(EngineOnArea)
    ->ArgNames({"channel", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The preview reports through queued signals: it needs an event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
