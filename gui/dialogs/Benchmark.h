#pragma once
// Measures how fast the noise engine filters test material under one
// combination of engine thread count and GPU devices, and finds the fastest
// combination by trying all of them. Runs on a thread of its own (see
// BenchmarkRunner); the UI thread polls progress() and may call stop() at
// any time. A run changes the process-wide engine thread count and GPU
// settings and puts both back when it ends. No toolkit code in here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/PerformanceParams.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

class GPUAccess;

class Benchmark {
public:
    // One piece of the run's log; endCurrentLine ends the log line after it.
    using LogCallback = void (*)(Benchmark* benchmark, const std::string& text, bool endCurrentLine);
    // Microseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;

    enum State : std::int32_t { Idle = 0, Detecting = 1, Measuring = 2 };

    // Sets the process-wide maximum CPU thread count (at least 1).
    Benchmark(std::int32_t colourSpace, std::int64_t maxCpuThreads);
    virtual ~Benchmark();
    Benchmark(const Benchmark&) = delete;
    Benchmark& operator=(const Benchmark&) = delete;

    // The work one iteration does, in the units a speed is given in.
    virtual float iterationWork() = 0;
    // Sets up the test material; the callback may be null.
    virtual void prepare(LogCallback log);
    virtual void finish();
    // One timed unit of work.
    virtual void runIteration() = 0;
    // Leading iterations of each measurement that are not timed.
    virtual std::int64_t skipIterations();
    virtual std::int64_t numIterations() = 0;
    // Fraction done of the running iteration.
    virtual float iterationProgress();
    virtual std::string speedText(float speed) = 0;

    // Ignored unless idle.
    void setMeasureParams(const PerformanceParams& params);
    PerformanceParams measureParams() const { return measureParameters; }
    // Tries every combination (from idle only). Clears the stop and GPU-error
    // flags first unless resetFlags is false (the runner clears them on the
    // UI thread before its thread starts, so that an early stop is kept).
    void detectBest(LogCallback log, bool resetFlags = true);
    // Measures the measure parameters (from idle only); logs nothing.
    void measure(bool resetFlags = true);
    // Clears the stop, GPU-error and refusal flags.
    void resetFlags();
    // Asks the run to end: sets the stop flag and cancels the engine call.
    void stop();
    // 0..1; 0 when idle.
    float progress() const;
    std::int32_t state() const { return runState.load(); }

    float bestSpeed() const { return bestSpeedValue.load(); }
    PerformanceParams bestParams() const { return bestParameters; }
    bool stopRequested() const { return stopFlag.load(); }
    bool gpuErrorOccurred() const { return gpuErrorFlag.load(); }
    // The last run ended because the GPU settings could not be changed while
    // a filtering job held GPU slots.
    bool settingsRefused() const { return refusedFlag.load(); }
    std::string describeParams(const PerformanceParams& params) const;

    // The combinations of a detection with n threads at most and m devices.
    static std::int64_t CombinationCount(std::int64_t n, std::int64_t m);
    // The first combination of a detection started from `base`.
    static PerformanceParams FirstCombination(const PerformanceParams& base);
    // Steps to the next combination; false when the sequence has ended.
    static bool NextCombination(PerformanceParams& params, std::int64_t n);
    // "1 core", "4 cores".
    static std::string CountText(std::int64_t count, const std::string& word);
    static std::int64_t MaxCpuThreads() { return maxCpuThreadCount.load(); }

    // Test seams: the clock of every timer, and the GPU layer (null: the
    // process-wide GPUAccess::current()).
    void setClock(Clock clock) { clockFunction = std::move(clock); }
    void setGPUAccess(GPUAccess* access) { gpuAccess = access; }

    static constexpr const char* RefusedText = "Could not change parameters - filtration is in progress";

protected:
    GPUAccess* gpu() const;
    void log(const std::string& text, bool endCurrentLine);

    std::int32_t colourSpaceIndex;
    FilterEngine engine;
    NoiseProfile testProfile;
    FilterPreset testPreset;

private:
    // Whole milliseconds between two stamps of the clock.
    std::int64_t elapsedMs(std::uint64_t since) const;
    std::uint64_t now() const;
    // One timed iteration; returns its speed.
    float timedIteration();
    void warmUp();
    // Runs the iterations of one combination. 0 done (best timed speed in
    // `speed`), 1 GPU failure, 2 stopped.
    int runIterations(bool withWarmUp, float& speed);
    bool detectionWarmUp(const PerformanceParams& params) const;
    void saveEngineState();
    void restoreEngineState();

    static std::atomic<std::int64_t> maxCpuThreadCount;

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> gpuErrorFlag{false};
    std::atomic<bool> refusedFlag{false};
    PerformanceParams savedParameters;
    PerformanceParams bestParameters;
    PerformanceParams measureParameters;
    std::atomic<std::int64_t> completedIterations{0};
    std::atomic<bool> inIteration{false};
    std::atomic<float> bestSpeedValue{0.0f};
    std::atomic<std::int32_t> runState{Idle};
    std::atomic<bool> warmingUp{false};
    std::atomic<float> warmUpFraction{0.0f};
    std::atomic<std::int64_t> totalIterations{1};
    LogCallback logCallback = nullptr;
    Clock clockFunction;
    GPUAccess* gpuAccess = nullptr;
};
