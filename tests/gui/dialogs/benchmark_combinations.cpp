// The combinations a detection tries, their order, count and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BenchmarkFakes.h"

namespace {

// Walks the whole sequence for n threads and m devices. The loop stores p before asking for the
// next one, so the first combination is included and the one that was current when NextCombination
// returns false is the last. The cap of 1000 turns an endless sequence into a wrong count instead
// of a hang; the largest case below has 290.
std::vector<PerformanceParams> AllCombinations(std::int64_t n, int m)
{
    FakeGPUAccess gpu(m);
    PerformanceParams base;
    base.gpu = gpu.settings;
    std::vector<PerformanceParams> all;
    PerformanceParams p = Benchmark::FirstCombination(base);
    do
        all.push_back(p);
    while (Benchmark::NextCombination(p, n) && all.size() < 1000);
    return all;
}

} // namespace

TEST(BenchmarkCombinations, CountsMatchTheFormulaAndTheSequence)
{
    // A subset of k devices needs at least k threads. It gives one GPU-only entry and n - k + 1
    // hybrid ones, on top of the n CPU entries. With n = 2, m = 3: 2 CPU, 3 single devices x 3 and
    // 3 pairs x 2 make 17; the triple needs 3 threads and drops out.
    struct Case {
        std::int64_t n;
        int m;
        std::int64_t count;
    } cases[] = {{1, 0, 1}, {4, 0, 4}, {1, 2, 5}, {4, 2, 18}, {2, 3, 17}, {3, 3, 26}, {32, 0, 32}, {2, 16, 2 + 16 * 3 + 120 * 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " threads, " + std::to_string(c.m) + " devices");
        EXPECT_EQ(Benchmark::CombinationCount(c.n, c.m), c.count);
        EXPECT_EQ(std::int64_t(AllCombinations(c.n, c.m).size()), c.count);
    }
}

TEST(BenchmarkCombinations, OneCoreTwoDevicesInOrderWithoutThePair)
{
    const auto all = AllCombinations(1, 2);
    ASSERT_EQ(all.size(), 5u);
    struct Want {
        int mode;
        std::int64_t threads;
        int use0, use1, onlyGPU;
    } want[] = {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 1}, {1, 1, 0, 1, 1}, {2, 1, 1, 0, 0}, {2, 1, 0, 1, 0}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].mode, want[i].mode);
        EXPECT_EQ(all[i].threads, want[i].threads);
        EXPECT_EQ(all[i].gpu.useDevice[0], want[i].use0);
        EXPECT_EQ(all[i].gpu.useDevice[1], want[i].use1);
        EXPECT_EQ(all[i].gpu.useOnlyGPU, want[i].onlyGPU);
        // The device count has to agree with the flags, since both are stored and nothing here
        // derives one from the other.
        EXPECT_EQ(all[i].gpu.devicesInUse, want[i].use0 + want[i].use1);
    }
}

TEST(BenchmarkCombinations, HybridSubsetsStartAtTheirDeviceCount)
{
    // N = 4, M = 2: CPU 1..4, GPU {0}, {1}, {0,1}, hybrid {0} 1..4, {1} 1..4, {0,1} 2..4.
    const auto all = AllCombinations(4, 2);
    ASSERT_EQ(all.size(), 18u);
    // Entries 0..3 are the CPU ones, so 4..6 are GPU only, 7..10 hybrid {0}, 11..14 hybrid {1} and
    // 15..17 hybrid {0,1}.
    EXPECT_EQ(all[4].mode, 1);
    EXPECT_EQ(all[4].threads, 4);
    EXPECT_EQ(all[6].gpu.devicesInUse, 2);
    EXPECT_EQ(all[7].mode, 2);
    EXPECT_EQ(all[7].threads, 1);
    EXPECT_EQ(all[15].gpu.devicesInUse, 2);
    EXPECT_EQ(all[15].threads, 2);
    EXPECT_EQ(all[17].threads, 4);
}

TEST(BenchmarkCombinations, Texts)
{
    FakeGPUAccess gpu(2);
    gpu.names = {"Alpha", "Beta"};
    ScriptedBenchmark bench(4, &gpu);
    EXPECT_EQ(Benchmark::CountText(1, "core"), "1 core");
    EXPECT_EQ(Benchmark::CountText(2, "core"), "2 cores");
    EXPECT_EQ(Benchmark::CountText(2, "GPU"), "2 GPUs");

    PerformanceParams p;
    p.gpu = gpu.settings;
    p = Benchmark::FirstCombination(p);
    p.threads = 4;
    EXPECT_EQ(bench.describeParams(p), "CPU only (4 cores)");
    p.mode = pmGPUOnly;
    // Flag and count are changed together by hand, as no setter keeps them in step.
    p.gpu.useDevice[0] = 1;
    p.gpu.devicesInUse = 1;
    EXPECT_EQ(bench.describeParams(p), "GPU only (Alpha)");
    p.gpu.useDevice[1] = 1;
    p.gpu.devicesInUse = 2;
    EXPECT_EQ(bench.describeParams(p), "GPU only (Alpha, Beta)");
    p.mode = pmCPUAndGPU;
    p.threads = 1;
    EXPECT_EQ(bench.describeParams(p), "CPU (1 core) and GPU (Alpha, Beta)");

    // Without any device there is nothing to tell apart, so the text is the bare core count
    // without "CPU only".
    FakeGPUAccess none(0);
    ScriptedBenchmark cpuOnly(2, &none);
    PerformanceParams q;
    q.gpu = none.settings;
    q = Benchmark::FirstCombination(q);
    EXPECT_EQ(cpuOnly.describeParams(q), "1 core");
    q.threads = 2;
    EXPECT_EQ(cpuOnly.describeParams(q), "2 cores");
}

// 4 threads and 2 devices give 18 combinations, each with 2 iterations: 36.
TEST(BenchmarkCombinations, ProgressReachesOneAfterThirtySixIterations)
{
    FakeGPUAccess gpu(2);
    ScriptedBenchmark bench(4, &gpu);
    PerformanceParams p;
    p.gpu = gpu.settings;
    bench.setMeasureParams(p);
    // The callback lambda captures nothing, so it reaches the benchmark and hands back its reading
    // through statics.
    static ScriptedBenchmark* current = nullptr;
    static float progressAtEnd = -1;
    static float progressMidway = -1;
    current = &bench;
    // Statics outlive the test body, so a repeated run in the same process has to start from -1
    // again.
    progressAtEnd = progressMidway = -1;
    bench.onRun = [](ScriptedBenchmark& b) {
        if (b.runs == 3)
            progressMidway = b.progress();
    };
    bench.detectBest([](Benchmark*, const std::string& text, bool) {
        // The reading has to be taken inside the callback, because progress is back at 0 once
        // detectBest returns.
        if (text.rfind("Best combination: ", 0) == 0)
            progressAtEnd = current->progress();
    });
    EXPECT_FLOAT_EQ(progressAtEnd, 1.0f);
    EXPECT_GT(progressMidway, 0.0f);
    EXPECT_LT(progressMidway, 0.1f);
    EXPECT_EQ(bench.progress(), 0.0f);  // idle again
}
