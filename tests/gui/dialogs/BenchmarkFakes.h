/*
 * Lets benchmark tests run without a graphics device and without waiting. The GPU fake answers
 * device queries from plain vectors that a test may edit at will, and the scripted benchmark takes
 * it through setGPUAccess. Each iteration only adds microseconds to a counter that the benchmark
 * reads as its clock, so the measured times follow from the script alone. The log collector is
 * static and is shared by all tests in one program, so it has to be cleared before a run whose
 * lines are compared.
 */
#pragma once
// Scripted stand-ins for the benchmark tests: a GPU layer with chosen
// devices, memory and refusals, and a benchmark whose iterations only move a
// fake clock by scripted milliseconds.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/Benchmark.h"
#include "dialogs/GPUAccess.h"
#include "gpu/GPUError.h"

class FakeGPUAccess : public GPUAccess {
public:
    explicit FakeGPUAccess(int devices, bool manager = true) : manager(manager)
    {
        settings.deviceCount = std::uint8_t(devices);
        names.assign(std::size_t(devices), "Fake GPU");
        // 8192 shifted left by 20 bits is 8589934592, which is 8 GiB in bytes. The cast comes
        // first because the product would overflow a 32-bit integer.
        memory.assign(std::size_t(devices), std::uint64_t(8192) << 20);
        memoryThrows.assign(std::size_t(devices), false);
    }
    bool managerExists() override { return manager; }
    GPUSettings currentSettings() override { return settings; }
    bool applySettings(const GPUSettings& s) override
    {
        // Refused calls are counted too, while the stored settings stay as they were.
        ++applyCalls;
        if (refuseApply)
            return false;
        settings = s;
        return true;
    }
    std::string deviceDisplayName(int i) override
    {
        // Same-name devices get distinct names, as the GPU manager gives them.
        int same = 0, index = 0;
        for (int k = 0; k < int(names.size()); ++k)
            if (names[std::size_t(k)] == names[std::size_t(i)]) {
                ++same;
                // The index counts equal names up to and including device i, so with three equal
                // names device 1 becomes "Fake GPU #2". A name that occurs once gets no number.
                if (k <= i)
                    ++index;
            }
        return same > 1 ? names[std::size_t(i)] + " #" + std::to_string(index) : names[std::size_t(i)];
    }
    std::uint64_t deviceMemory(int i) override
    {
        if (memoryThrows[std::size_t(i)])
            throw GPUError(i, 1, gekNotSupported);
        return memory[std::size_t(i)];
    }
    std::string checkLog() override { return "Check failed - will not use the device"; }

    bool manager;
    bool refuseApply = false;
    int applyCalls = 0;
    GPUSettings settings;
    std::vector<std::string> names;
    std::vector<std::uint64_t> memory;
    std::vector<bool> memoryThrows;
};

// Installs a fake for one scope.
struct ScopedGPUAccess {
    explicit ScopedGPUAccess(GPUAccess* access) { GPUAccess::install(access); }
    ~ScopedGPUAccess() { GPUAccess::install(nullptr); }
};

class ScriptedBenchmark : public Benchmark {
public:
    ScriptedBenchmark(std::int64_t n, GPUAccess* access) : Benchmark(1, n)
    {
        setGPUAccess(access);
        // The clock captures this object, so a copy would go on reading the counter of the
        // original.
        setClock([this] { return clockMicros; });
    }
    float iterationWork() override { return work; }
    std::int64_t numIterations() override { return iterations; }
    std::int64_t skipIterations() override { return skip; }
    std::string speedText(float speed) override { return "speed " + std::to_string(int(speed + 0.5f)); }
    void runIteration() override
    {
        ++runs;
        std::int64_t ms = defaultMs;
        // A queued script entry wins over msFor, and msFor wins over defaultMs. msFor is called
        // even when the script then replaces its result, so its side effects still happen.
        if (msFor)
            ms = msFor(*this);
        if (!script.empty()) {
            ms = script.front();
            script.pop_front();
        }
        clockMicros += std::uint64_t(ms) * 1000u + 300u;  // part of a millisecond is truncated
        // The hooks run after the clock has moved: first the GPU failure, then the stop, then
        // onRun, which therefore sees the state the others left.
        if (gpuFails && gpuFails(*this))
            engine.SetGPUFailed();
        if (stopAtRun > 0 && runs == stopAtRun)
            stop();
        if (onRun)
            onRun(*this);
    }
    float work = 1.0f;
    std::int64_t iterations = 2;
    std::int64_t skip = 1;
    std::int64_t defaultMs = 100;
    std::deque<std::int64_t> script;
    std::function<std::int64_t(ScriptedBenchmark&)> msFor;
    std::function<bool(ScriptedBenchmark&)> gpuFails;
    std::function<void(ScriptedBenchmark&)> onRun;
    std::int64_t stopAtRun = 0;
    std::int64_t runs = 0;
    std::uint64_t clockMicros = 1000000;
};

// Collects a run's log as lines.
struct LogLines {
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    static void Callback(Benchmark*, const std::string& text, bool endLine)
    {
        auto& l = lines();
        // Text joins the last line until a call with endLine set closes it. Sending "a" and then
        // "b" with endLine set gives the one line "ab", and the next call starts a new one.
        if (l.empty() || pendingEnd())
            l.push_back("");
        l.back() += text;
        pendingEnd() = endLine;
    }
    static bool& pendingEnd()
    {
        static bool ended = true;
        return ended;
    }
    static void Clear()
    {
        lines().clear();
        pendingEnd() = true;
    }
};
