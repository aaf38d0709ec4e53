// How a benchmark times iterations, keeps the best, warms up and reacts to
// GPU failures, stops and refused GPU settings: a scripted benchmark on a
// fake clock.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "BenchmarkFakes.h"
#include "core/threads/ProcessorCount.h"
#include "dialogs/BenchmarkRunner.h"

namespace {

PerformanceParams ParamsFor(FakeGPUAccess& gpu, std::int64_t threads = 1, bool useDevice0 = false)
{
    PerformanceParams p;
    p.gpu = gpu.settings;
    p.threads = threads;
    if (useDevice0) {
        p.gpu.useDevice[0] = 1;
        p.gpu.devicesInUse = 1;
    }
    return p;
}

std::vector<std::string> Detect(ScriptedBenchmark& bench, FakeGPUAccess& gpu)
{
    bench.setMeasureParams(ParamsFor(gpu));
    LogLines::Clear();
    bench.detectBest(&LogLines::Callback);
    return LogLines::lines();
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(BenchmarkTiming, SpeedFromWholeMillisecondsOfTimedIterationsBestKept)
{
    FakeGPUAccess gpu(0, false);
    ScriptedBenchmark bench(2, &gpu);
    bench.work = 2.0f;
    bench.iterations = 3;
    // 1 core: 999 (untimed), 40, 80 -> 50; 2 cores: 1 (untimed), 20, 25 -> 100.
    bench.script = {999, 40, 80, 1, 20, 25};
    const auto lines = Detect(bench, gpu);
    EXPECT_TRUE(Contains(lines, "1 core: speed 50")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "2 cores: speed 100"));
    EXPECT_EQ(lines.back(), "Best combination: 2 cores");
    EXPECT_FLOAT_EQ(bench.bestSpeed(), 100.0f);
    EXPECT_EQ(bench.bestParams().threads, 2);
    EXPECT_FALSE(bench.gpuErrorOccurred());
    EXPECT_EQ(bench.runs, 6);
}

TEST(BenchmarkTiming, EqualSpeedsKeepTheEarlierAndZeroMillisecondsStayFinite)
{
    FakeGPUAccess gpu(0, false);
    ScriptedBenchmark bench(3, &gpu);
    bench.script = {5, 20, 5, 20, 5, 0};
    Detect(bench, gpu);
    // The third combination ran in under a millisecond: one millisecond.
    EXPECT_TRUE(std::isfinite(bench.bestSpeed()));
    EXPECT_FLOAT_EQ(bench.bestSpeed(), 1000.0f);
    EXPECT_EQ(bench.bestParams().threads, 3);

    ScriptedBenchmark tie(3, &gpu);
    tie.defaultMs = 20;
    Detect(tie, gpu);
    EXPECT_FLOAT_EQ(tie.bestSpeed(), 50.0f);
    EXPECT_EQ(tie.bestParams().threads, 1);
}

TEST(BenchmarkTiming, WarmUpOnlyForGPUOnlyAndFullyDeviceBoundCombinations)
{
    FakeGPUAccess gpu(2);
    ScriptedBenchmark bench(2, &gpu);
    bench.defaultMs = 10;  // never 3 s: each warm-up makes its 100 runs
    Detect(bench, gpu);
    // 10 combinations of 2 iterations; GPU only {0}, {1}, {0,1} and CPU with
    // {0} on 1 thread, {1} on 1 thread, {0,1} on 2 threads warm up.
    EXPECT_EQ(bench.runs, 10 * 2 + 6 * 99);

    FakeGPUAccess single(1);
    ScriptedBenchmark one(1, &single);
    one.defaultMs = 10;
    Detect(one, single);
    // 1 core, GPU only (warm), CPU and GPU with 1 device of 1 (no warm-up).
    EXPECT_EQ(one.runs, 3 * 2 + 99);
}

TEST(BenchmarkTiming, WarmUpEnds)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedBenchmark&)> setUp;
        std::int64_t warmRuns;
    } cases[] = {
        // Steady 500 ms: past 3 s after 6 runs, whose speeds spread 0 %.
        {"steady", [](ScriptedBenchmark& b) { b.defaultMs = 500; }, 6},
        // Alternating 400/600 ms never settles: over 10 s after 20 runs.
        {"ten seconds",
         [](ScriptedBenchmark& b) { b.msFor = [](ScriptedBenchmark& s) { return s.runs % 2 ? 400 : 600; }; }, 20},
        {"hundred runs", [](ScriptedBenchmark& b) { b.defaultMs = 10; }, 100},
        // Under 3 % apart: 1000 vs 1020 ms settles at the first check (past
        // 3 s after 3 runs); 1000 vs 1050 ms does not and runs 10 s.
        {"small spread",
         [](ScriptedBenchmark& b) { b.msFor = [](ScriptedBenchmark& s) { return s.runs % 2 ? 1000 : 1020; }; }, 3},
        {"wide spread",
         [](ScriptedBenchmark& b) { b.msFor = [](ScriptedBenchmark& s) { return s.runs % 2 ? 1000 : 1050; }; }, 10},
        {"GPU failure",
         [](ScriptedBenchmark& b) { b.gpuFails = [](ScriptedBenchmark& s) { return s.runs == 3; }; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGPUAccess gpu(1);
        ScriptedBenchmark bench(1, &gpu);
        c.setUp(bench);
        bench.setMeasureParams(ParamsFor(gpu, 1, true));
        bench.measure();
        const bool failed = std::string(c.name) == "GPU failure";
        // The warm-up, then the timed iteration (not after a GPU failure).
        EXPECT_EQ(bench.runs, c.warmRuns + (failed ? 0 : 1));
        EXPECT_EQ(bench.gpuErrorOccurred(), failed);
        EXPECT_EQ(bench.bestSpeed() > 0.0f, !failed);
    }
}

TEST(BenchmarkTiming, StopDuringWarmUpEndsTheRunWithoutResult)
{
    FakeGPUAccess gpu(1);
    ScriptedBenchmark bench(1, &gpu);
    bench.defaultMs = 10;
    bench.stopAtRun = 2 + 5;  // the CPU combination's two, then 5 warm-up runs
    const auto lines = Detect(bench, gpu);
    EXPECT_EQ(bench.runs, 7);
    EXPECT_TRUE(Contains(lines, "GPU only (Fake GPU): terminated")) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "Detection of best combination terminated");
    EXPECT_TRUE(bench.stopRequested());
    EXPECT_FALSE(bench.gpuErrorOccurred());
}

TEST(BenchmarkTiming, GPUFailuresLogErrorAndTheCPUCanStillWin)
{
    FakeGPUAccess gpu(1);
    ScriptedBenchmark bench(2, &gpu);
    bench.gpuFails = [&gpu](ScriptedBenchmark&) { return gpu.settings.devicesInUse > 0; };
    const auto lines = Detect(bench, gpu);
    EXPECT_TRUE(Contains(lines, "GPU only (Fake GPU): error")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "CPU (2 cores) and GPU (Fake GPU): error"));
    EXPECT_EQ(lines.back(), "Best combination: CPU only (1 core)");
    EXPECT_FALSE(bench.gpuErrorOccurred());

    ScriptedBenchmark none(2, &gpu);
    none.gpuFails = [](ScriptedBenchmark&) { return true; };
    const auto failed = Detect(none, gpu);
    EXPECT_EQ(failed.back(), "Could not detect best combination because of GPU errors");
    EXPECT_TRUE(none.gpuErrorOccurred());
    EXPECT_FLOAT_EQ(none.bestSpeed(), 0.0f);
}

TEST(BenchmarkTiming, RefusedGPUSettingsEndDetectionAndMeasurementWithoutResult)
{
    FakeGPUAccess gpu(1);
    gpu.refuseApply = true;
    ScriptedBenchmark bench(1, &gpu);
    const auto lines = Detect(bench, gpu);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Could not change parameters - filtration is in progress");
    EXPECT_EQ(lines.back(), "Detection of best combination terminated");
    EXPECT_EQ(bench.runs, 0);
    EXPECT_TRUE(bench.settingsRefused());

    BenchmarkRunner runner(nullptr, &bench);
    QSignalSpy detected(&runner, &BenchmarkRunner::bestParametersDetected);
    QSignalSpy measured(&runner, &BenchmarkRunner::measured);
    QSignalSpy stopped(&runner, &BenchmarkRunner::stopped);
    runner.startDetection();
    ASSERT_TRUE(stopped.wait(5000));
    bench.setMeasureParams(ParamsFor(gpu, 1, true));
    runner.startMeasure();
    ASSERT_TRUE(stopped.wait(5000));
    EXPECT_EQ(stopped.count(), 2);
    EXPECT_EQ(detected.count(), 0);
    EXPECT_EQ(measured.count(), 0);
    EXPECT_TRUE(bench.settingsRefused());
    EXPECT_FLOAT_EQ(bench.bestSpeed(), 0.0f);
    EXPECT_EQ(bench.runs, 0);
}
