/*
 * Measures how fast the engine works with a given thread count and set of GPU devices, for one
 * combination (measure) or a walk over many (detectBest). Both claim runState, put the combination
 * into the global WorkerThreadCount and the GPU settings, time it through runIterations() and
 * restore the former settings before going back to Idle. progress() and stop() work through
 * atomics, so another thread can follow and end a run. The outcome is left in bestSpeedValue, the
 * flags and, for a detection, bestParameters.
 */
#include "dialogs/Benchmark.h"

#include <algorithm>
#include <vector>

#include "core/threads/ProcessorCount.h"
#include "dialogs/GPUAccess.h"
#include "platform/Clock.h"

std::atomic<std::int64_t> Benchmark::maxCpuThreadCount{1};

namespace {

// The warm-up ends when the speeds of about the last three seconds differ by less than 3 %, once
// more than ten seconds have passed, or after 100 runs.
constexpr std::int64_t WarmUpRuns = 100;
constexpr std::int64_t WarmUpLimitMs = 10000;
constexpr std::int64_t WarmUpWindowMs = 3000;
constexpr float WarmUpSpread = 0.03f;

// Work per second from whole milliseconds. An iteration faster than one
// millisecond counts as one, so that a speed is always finite.
float SpeedOf(float work, std::int64_t ms)
{
    return work / float(std::max<std::int64_t>(ms, 1)) * 1000.0f;
}

std::uint32_t SubsetBits(const GPUSettings& gpu)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < gpu.deviceCount && i < GPUSettings::MaxDevices; ++i)
        if (gpu.useDevice[i])
            bits |= 1u << i;
    return bits;
}

void SetSubset(GPUSettings& gpu, std::uint32_t bits)
{
    int used = 0;
    for (int i = 0; i < GPUSettings::MaxDevices; ++i) {
        gpu.useDevice[i] = (bits >> i) & 1u;
        used += gpu.useDevice[i];
    }
    gpu.devicesInUse = std::uint8_t(used);
}

int BitCount(std::uint32_t bits)
{
    int count = 0;
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

// The next non-empty device subset of at most n devices; false when the
// count wraps around to the empty set (the subset is then empty).
bool NextSubset(GPUSettings& gpu, std::int64_t n)
{
    const int m = std::min<int>(gpu.deviceCount, GPUSettings::MaxDevices);
    // Shifting a 32-bit value by 32 is undefined, hence the special case. Subsets are counted up
    // in binary: with three devices and n = 2 the order is 1, 2, 3, 4, 5, 6; 7 has three devices
    // and is passed over, and the count wraps to 0.
    const std::uint32_t all = m >= 32 ? 0xFFFFFFFFu : (1u << m) - 1u;
    std::uint32_t bits = SubsetBits(gpu);
    do {
        bits = (bits + 1u) & all;
    } while (bits != 0 && BitCount(bits) > n);
    SetSubset(gpu, bits);
    return bits != 0;
}

} // namespace

Benchmark::Benchmark(std::int32_t colourSpace, std::int64_t maxCpuThreads)
    : colourSpaceIndex(colourSpace)
{
    maxCpuThreadCount.store(std::max<std::int64_t>(1, maxCpuThreads));
}

Benchmark::~Benchmark() = default;

// Runs before the engine state is saved, and finish() after it is restored, so engine settings
// changed in here would count as those to put back.
void Benchmark::prepare(LogCallback) {}

void Benchmark::finish() {}

std::int64_t Benchmark::skipIterations()
{
    return 1;
}

float Benchmark::iterationProgress()
{
    return engine.Progress();
}

GPUAccess* Benchmark::gpu() const
{
    return gpuAccess != nullptr ? gpuAccess : GPUAccess::current();
}

void Benchmark::log(const std::string& text, bool endCurrentLine)
{
    if (logCallback != nullptr)
        logCallback(this, text, endCurrentLine);
}

std::uint64_t Benchmark::now() const
{
    return clockFunction ? clockFunction() : platform::MonotonicMicroseconds();
}

std::int64_t Benchmark::elapsedMs(std::uint64_t since) const
{
    return std::int64_t((now() - since) / 1000u);
}

void Benchmark::setMeasureParams(const PerformanceParams& params)
{
    if (runState.load() == Idle)
        measureParameters = params;
}

void Benchmark::resetFlags()
{
    stopFlag.store(false);
    gpuErrorFlag.store(false);
    refusedFlag.store(false);
}

void Benchmark::stop()
{
    // The flag comes before the cancel, so an iteration that the cancel ends finds it set and is
    // taken as stopped.
    stopFlag.store(true);
    engine.Cancel();
}

float Benchmark::progress() const
{
    if (runState.load() == Idle)
        return 0.0f;
    // The warm-up stands for one whole iteration and moves by its own fraction; otherwise the
    // engine's progress fills in the running one. Three iterations done and half of the fourth, of
    // 12, give 3.5 / 12 = 0.29.
    float done = float(completedIterations.load());
    if (warmingUp.load())
        done += warmUpFraction.load();
    else if (inIteration.load())
        done += const_cast<Benchmark*>(this)->iterationProgress();
    const float total = float(std::max<std::int64_t>(1, totalIterations.load()));
    return std::min(1.0f, done / total);
}

std::string Benchmark::CountText(std::int64_t count, const std::string& word)
{
    if (count == 1)
        return "1 " + word;
    return std::to_string(count) + " " + word + "s";
}

std::string Benchmark::describeParams(const PerformanceParams& params) const
{
    const std::string cores = CountText(params.threads, "core");
    if (params.gpu.deviceCount == 0)
        return cores;
    std::string devices;
    for (int i = 0; i < params.gpu.deviceCount && i < GPUSettings::MaxDevices; ++i) {
        if (!params.gpu.useDevice[i])
            continue;
        if (!devices.empty())
            devices += ", ";
        devices += gpu()->deviceDisplayName(i);
    }
    switch (params.mode) {
    case pmGPUOnly:
        return "GPU only (" + devices + ")";
    case pmCPUAndGPU:
        return "CPU (" + cores + ") and GPU (" + devices + ")";
    default:
        return "CPU only (" + cores + ")";
    }
}

std::int64_t Benchmark::CombinationCount(std::int64_t n, std::int64_t m)
{
    // n CPU-only counts; each subset of i <= n devices alone and with
    // n - i + 1 thread counts.
    std::int64_t count = n;
    std::int64_t choose = 1;  // C(m, i)
    for (std::int64_t i = 1; i <= std::min(n, m); ++i) {
        // Exact in integers, since choose * (m - i + 1) is i times C(m, i). For n = 4 and m = 2
        // the count is 4 + 2 * 5 + 1 * 4 = 18, as many as NextCombination() walks through.
        choose = choose * (m - i + 1) / i;
        count += choose * (n - i + 2);
    }
    return count;
}

PerformanceParams Benchmark::FirstCombination(const PerformanceParams& base)
{
    PerformanceParams first = base;
    first.mode = pmCPUOnly;
    first.threads = 1;
    SetSubset(first.gpu, 0);
    first.gpu.useOnlyGPU = 0;
    return first;
}

// Steps p in place: CPU-only from 1 to n threads, then the device subsets alone (threads stays at
// n), then the subsets again with rising thread counts. Returns false after the last one. p has to
// come from FirstCombination() or an earlier call.
bool Benchmark::NextCombination(PerformanceParams& p, std::int64_t n)
{
    switch (p.mode) {
    case pmCPUOnly:
        if (p.threads < n) {
            ++p.threads;
            return true;
        }
        if (p.gpu.deviceCount == 0)
            return false;
        p.mode = pmGPUOnly;
        p.gpu.useOnlyGPU = 1;
        SetSubset(p.gpu, 1u);
        return true;
    case pmGPUOnly:
        if (NextSubset(p.gpu, n))
            return true;
        p.mode = pmCPUAndGPU;
        p.threads = 1;
        p.gpu.useOnlyGPU = 0;
        SetSubset(p.gpu, 1u);
        return true;
    default:
        if (p.threads < n) {
            ++p.threads;
            return true;
        }
        if (!NextSubset(p.gpu, n))
            return false;
        // A subset starts with as many threads as it has devices, so two devices begin at 2.
        // NextSubset() lets at most n devices through, which keeps the start within n.
        // CombinationCount() and detectionWarmUp() rely on this start.
        p.threads = p.gpu.devicesInUse;
        return true;
    }
}

void Benchmark::saveEngineState()
{
    savedParameters.threads = WorkerThreadCount.load();
    savedParameters.gpu = gpu()->currentSettings();
}

void Benchmark::restoreEngineState()
{
    WorkerThreadCount.store(savedParameters.threads);
    if (gpu()->managerExists())
        gpu()->applySettings(savedParameters.gpu);
}

float Benchmark::timedIteration()
{
    const std::uint64_t start = now();
    engine.ResetProgress();
    // Cleared for the iteration about to run, so GPUFailed() afterwards speaks for this one alone.
    engine.ClearGPUFailure();
    inIteration.store(true);
    runIteration();
    inIteration.store(false);
    return SpeedOf(iterationWork(), elapsedMs(start));
}

void Benchmark::warmUp()
{
    if (warmingUp.load())
        return;
    warmUpFraction.store(0.0f);
    warmingUp.store(true);
    const std::uint64_t total = now();
    std::vector<float> speeds;
    std::vector<std::int64_t> stamps;
    for (std::int64_t run = 0; run < WarmUpRuns; ++run) {
        const float speed = timedIteration();
        if (stopFlag.load() || engine.GPUFailed())
            break;
        const std::int64_t t = elapsedMs(total);
        speeds.push_back(speed);
        if (t > WarmUpLimitMs)
            break;
        stamps.push_back(t);
        warmUpFraction.store(float(t) / float(WarmUpLimitMs));
        if (t <= WarmUpWindowMs)
            continue;
        // The runs of the last three seconds (and the one before them).
        const std::int64_t present = std::int64_t(stamps.size()) - 1;
        // Index of the earliest former run inside the window. With runs of 1 s the first test
        // comes at t = 4000 and takes in the runs from 1000 on. With runs of 4 s no former run is
        // near enough, first stays -1 and the time limit ends the warm-up at 12000.
        std::int64_t first = -1;
        for (std::int64_t j = 0; j < present; ++j)
            if (t - stamps[std::size_t(j)] <= WarmUpWindowMs) {
                first = j;
                break;
            }
        if (first < 0)
            continue;
        const auto begin = speeds.begin() + (first == 0 ? 0 : first - 1);
        const float lowest = *std::min_element(begin, speeds.end());
        const float highest = *std::max_element(begin, speeds.end());
        if (lowest > 0.0f && (highest - lowest) / lowest < WarmUpSpread)
            break;
    }
    warmUpFraction.store(1.0f);
    warmingUp.store(false);
}

// Returns 0 when measured, 1 after a GPU failure and 2 after a stop. speed is the highest of the
// iterations from index skip on, not an average, and stays 0 if there are none. A warm-up takes
// the place of iteration 0.
int Benchmark::runIterations(bool withWarmUp, float& speed)
{
    const std::int64_t count = numIterations();
    const std::int64_t skip = skipIterations();
    speed = 0.0f;
    for (std::int64_t i = 0; i < count; ++i) {
        float thisSpeed = 0.0f;
        if (i == 0 && withWarmUp && skip > 0) {
            warmUp();
        } else if (!stopFlag.load()) {
            thisSpeed = timedIteration();
        }
        if (stopFlag.load())
            return 2;
        if (engine.GPUFailed()) {
            // The iterations given up count as done, so the progress can still reach the total:
            // with 5 iterations and a failure at i = 1, 4 are added to the 1 before.
            completedIterations.fetch_add(count - i);
            return 1;
        }
        completedIterations.fetch_add(1);
        if (i >= skip && thisSpeed > speed)
            speed = thisSpeed;
    }
    return 0;
}

bool Benchmark::detectionWarmUp(const PerformanceParams& p) const
{
    if (p.gpu.devicesInUse == 0)
        return false;
    // True for GPU-only use and for the first thread count of a subset in hybrid use, where
    // threads equals the number of devices. With a single device the hybrid combinations directly
    // follow its GPU-only one and go without.
    return p.gpu.useOnlyGPU || (p.gpu.devicesInUse == p.threads && p.gpu.deviceCount > 1);
}

void Benchmark::detectBest(LogCallback logTo, bool reset)
{
    std::int32_t idle = Idle;
    // Idle is tested and replaced in one atomic step, so of two calls at once one runs and the
    // other returns without touching the results.
    if (!runState.compare_exchange_strong(idle, Detecting))
        return;
    completedIterations.store(0);
    if (reset)
        resetFlags();
    logCallback = logTo;
    const std::int64_t n = maxCpuThreadCount.load();
    const std::int64_t m = measureParameters.gpu.deviceCount;
    totalIterations.store(numIterations() * CombinationCount(n, m));

    prepare(logTo);
    log("", true);
    saveEngineState();
    bestSpeedValue.store(0.0f);
    const bool hasManager = gpu()->managerExists();
    PerformanceParams p = FirstCombination(measureParameters);
    bool succeeded = false;
    do {
        WorkerThreadCount.store(p.threads);
        if (hasManager && !gpu()->applySettings(p.gpu)) {
            log(RefusedText, true);
            refusedFlag.store(true);
            stopFlag.store(true);
            break;
        }
        log(describeParams(p) + ": ", false);
        float speed = 0.0f;
        const int outcome = runIterations(detectionWarmUp(p), speed);
        if (outcome == 2) {
            log("terminated", true);
            break;
        }
        if (outcome == 1) {
            // A GPU error costs just this combination and the walk goes on; gpuErrorFlag is set at
            // the end if none succeeded and no stop came.
            log("error", true);
        } else {
            log(speedText(speed), true);
            succeeded = true;
            // Strictly greater, so a tie keeps the earlier combination.
            if (speed > bestSpeedValue.load()) {
                bestSpeedValue.store(speed);
                bestParameters = p;
            }
        }
    } while (!stopFlag.load() && NextCombination(p, n));

    restoreEngineState();
    finish();
    log("", true);
    if (stopFlag.load()) {
        log("Detection of best combination terminated", true);
    } else if (succeeded) {
        log("Best combination: " + describeParams(bestParameters), true);
    } else {
        log("Could not detect best combination because of GPU errors", true);
        gpuErrorFlag.store(true);
    }
    logCallback = nullptr;
    // Idle comes last: from here on another run may start and setMeasureParams() may write.
    runState.store(Idle);
}

void Benchmark::measure(bool reset)
{
    std::int32_t idle = Idle;
    if (!runState.compare_exchange_strong(idle, Measuring))
        return;
    completedIterations.store(0);
    // Without a reset, a stop requested before the run began stays in force, and no iteration is
    // timed.
    if (reset)
        resetFlags();
    logCallback = nullptr;
    totalIterations.store(numIterations());

    prepare(nullptr);
    saveEngineState();
    WorkerThreadCount.store(measureParameters.threads);
    bestSpeedValue.store(0.0f);
    // Measuring the settings in force instead of the chosen ones would
    // report a speed for the wrong combination: a refusal ends the run as
    // a stop does.
    if (gpu()->managerExists() && !gpu()->applySettings(measureParameters.gpu)) {
        refusedFlag.store(true);
        stopFlag.store(true);
    }
    float speed = 0.0f;
    // Preset to stopped: a refusal or an earlier stop skips the iterations, leaves bestSpeedValue
    // at 0 and does not set gpuErrorFlag.
    int outcome = 2;
    if (!stopFlag.load())
        outcome = runIterations(measureParameters.gpu.devicesInUse > 0, speed);
    restoreEngineState();
    finish();
    if (outcome == 0 && !stopFlag.load())
        bestSpeedValue.store(speed);
    if (outcome == 1)
        gpuErrorFlag.store(true);
    runState.store(Idle);
}
