// The desktop benchmark on a small real image: it filters, times with the
// injected clock, logs the detection, puts the engine thread count back, and
// its test data and speed texts.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <locale>

#include "BenchmarkFakes.h"
#include "core/image/Image.h"
#include "core/threads/ProcessorCount.h"
#include "dialogs/BenchmarkRunner.h"
#include "dialogs/DVBenchmark.h"

namespace {

// Puts the process-wide thread count back when the test scope ends, also when an ASSERT leaves the
// test early. Declared first in each test, it is destroyed last, after the benchmark and the
// runner that may still change the count.
struct ThreadCountGuard {
    ThreadCountGuard() : saved(WorkerThreadCount.load()) {}
    ~ThreadCountGuard() { WorkerThreadCount.store(saved); }
    std::int64_t saved;
};

// Each reading of the clock is 25 ms after the previous one: every timed
// iteration takes 25 ms.
void UseSteppingClock(Benchmark& bench)
{
    // The counter is shared, not a local reference: the lambda lives on in the benchmark after
    // this function returns, and copies of it must advance the same time. Stamps are in
    // microseconds, so 25000 is 25 ms.
    auto stamp = std::make_shared<std::uint64_t>(0);
    bench.setClock([stamp] { return *stamp += 25000; });
}

// "<prefix><number> MPix/sec" with a positive number.
bool IsSpeedLine(const std::string& line, const std::string& prefix)
{
    const std::string suffix = " MPix/sec";
    // The length test runs before the suffix is compared and demands at least one character
    // between prefix and suffix. Without it, size() - suffix.size() could wrap around for a short
    // line.
    if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() + suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // strtod stops at the first character it can't use, so the end pointer must reach the end of
    // the text; "12.3x" is refused.
    return end == number.c_str() + number.size() && value > 0;
}

// Number format with swapped separators: a stream using it writes 1234.5 as "1.234,5". The
// grouping string holds the byte value 3, for groups of three digits.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(BenchmarkRealRun, MeasurementFiltersAndUsesTheInjectedClock)
{
    ThreadCountGuard guard;
    FakeGPUAccess gpu(0, false);
    DVBenchmark bench(1, 1);
    bench.setGPUAccess(&gpu);
    bench.setImageSize(640, 480);
    // Has to be set before measure, since the input and output planes are compared afterwards.
    bench.setKeepImages(true);
    UseSteppingClock(bench);
    PerformanceParams p;
    p.gpu = gpu.settings;
    p.threads = 1;
    bench.setMeasureParams(p);
    // 3 differs from the 1 thread being measured, so a count that was not put back would show.
    WorkerThreadCount.store(3);
    bench.measure();
    EXPECT_EQ(WorkerThreadCount.load(), 3);
    ASSERT_NE(bench.outputImage().plane[0], nullptr);
    ASSERT_EQ(bench.outputImage().width, 640);
    ASSERT_EQ(bench.outputImage().height, 480);
    const Image& in = bench.testImage();
    const Image& out = bench.outputImage();
    // Any differing byte will do: the check is that the output is not a plain copy of the input.
    EXPECT_NE(std::memcmp(in.plane[0], out.plane[0], std::size_t(in.PlaneBytes())), 0);
    // 0.3072 megapixels in 25 ms.
    EXPECT_FLOAT_EQ(bench.bestSpeed(), 640.0f * 480.0f / 1e6f / 25.0f * 1000.0f);
    // 0.3072 megapixels / 0.025 s = 12.288, shown with three significant digits.
    EXPECT_EQ(bench.speedText(bench.bestSpeed()), "12.3 MPix/sec");
    EXPECT_FALSE(bench.gpuErrorOccurred());
}

TEST(BenchmarkRealRun, DetectionLogAndThreadCountPutBack)
{
    ThreadCountGuard guard;
    FakeGPUAccess gpu(0, false);
    DVBenchmark bench(1, 2);
    bench.setGPUAccess(&gpu);
    bench.setImageSize(640, 480);
    UseSteppingClock(bench);
    PerformanceParams p;
    p.gpu = gpu.settings;
    bench.setMeasureParams(p);
    // 5 lies outside the 1 and 2 threads that are tried, so neither can pass for the restored
    // value.
    WorkerThreadCount.store(5);
    LogLines::Clear();
    bench.detectBest(&LogLines::Callback);
    EXPECT_EQ(WorkerThreadCount.load(), 5);
    const auto& lines = LogLines::lines();
    // Fatal on a mismatch, because the checks below index up to lines[6].
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Detecting the best combination of performance settings:");
    EXPECT_EQ(lines[1], "running the test data set on up to 2 CPU cores");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(IsSpeedLine(lines[3], "1 core: ")) << lines[3];
    EXPECT_TRUE(IsSpeedLine(lines[4], "2 cores: ")) << lines[4];
    EXPECT_EQ(lines[5], "");
    // Equal times: the earlier combination stays the best.
    EXPECT_EQ(lines[6], "Best combination: 1 core");
}

// No setImageSize here: the default size makes the run long enough to be stopped in the middle.
TEST(BenchmarkRealRun, StopMidRunPutsTheThreadCountBack)
{
    ThreadCountGuard guard;
    FakeGPUAccess gpu(0, false);
    DVBenchmark bench(1, 2);
    bench.setGPUAccess(&gpu);
    PerformanceParams p;
    p.gpu = gpu.settings;
    bench.setMeasureParams(p);
    WorkerThreadCount.store(7);
    // Declared after the benchmark it points to, so it is destroyed first.
    BenchmarkRunner runner(nullptr, &bench);
    QSignalSpy detected(&runner, &BenchmarkRunner::bestParametersDetected);
    QSignalSpy stopped(&runner, &BenchmarkRunner::stopped);
    runner.startDetection();
    ASSERT_TRUE(runner.isRunning());
    // Let the full-size run reach its filtering, then stop and wait.
    for (int i = 0; i < 200 && bench.progress() == 0.0f; ++i)
        QThread::msleep(10);
    // With true the call returns only after the run has ended. The checks below rely on this: no
    // event loop turns between the stop and the reading of the spies.
    runner.stop(true);
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(detected.count(), 0);
    EXPECT_TRUE(bench.stopRequested());
    EXPECT_EQ(WorkerThreadCount.load(), 7);
}

// The random tile has a side of 389 samples. An 800 x 400 image is larger both ways: a row holds
// 389 + 389 + 22 samples, and row 389 starts the tile again.
TEST(BenchmarkRealRun, FillRandomRepeatsTheTileAndCutsTheLastPiece)
{
    for (ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
        SCOPED_TRACE(int(depth));
        Image image;
        ASSERT_TRUE(image.Allocate(800, 400, depth, false, false, true));
        DVBenchmark::FillRandom(image);
        // Offsets are counted in samples and scaled by this, so the same checks serve 8-bit,
        // 16-bit and float planes. They also take rows to be packed, 800 samples apart.
        const std::int64_t bytes = image.bytesPerSample;
        for (int p = 0; p < 3; ++p) {
            const std::uint8_t* plane = image.plane[p];
            const std::uint8_t* row0 = plane;
            const std::uint8_t* row389 = plane + 389 * 800 * bytes;
            EXPECT_EQ(std::memcmp(row0, row389, std::size_t(800 * bytes)), 0);
            // Pieces of 389 across the row; the third is cut to 22 samples.
            EXPECT_EQ(std::memcmp(row0, row0 + 389 * bytes, std::size_t(389 * bytes)), 0);
            EXPECT_EQ(std::memcmp(row0, row0 + 778 * bytes, std::size_t(22 * bytes)), 0);
            // Rows of the tile differ.
            EXPECT_NE(std::memcmp(row0, plane + 800 * bytes, std::size_t(389 * bytes)), 0);
        }
        // Each plane has to get its own random data, not a copy of the first.
        EXPECT_NE(std::memcmp(image.plane[0], image.plane[1], std::size_t(389 * bytes)), 0);
        image.Free();
    }
}

// Changes the three places a decimal comma could come from: the C++ global locale, the C locale
// and Qt's default. The checks are non-fatal, so the lines that restore them are reached even if a
// text differs.
TEST(BenchmarkRealRun, SpeedTextIgnoresTheUserLocale)
{
    DVBenchmark bench(1, 1);
    // The new std::locale takes ownership of the facet and deletes it with its last reference.
    const std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const char* oldC = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the string returned by setlocale may be overwritten by the next
    // call.
    const std::string savedC = oldC != nullptr ? oldC : "C";
    // If this locale is not installed, the call fails and leaves LC_NUMERIC as it was; the other
    // two changes still apply.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Three significant digits, so 1234.5 no longer fits plain notation and switches to an
    // exponent.
    EXPECT_EQ(bench.speedText(1234.5f), "1.23e+03 MPix/sec");
    EXPECT_EQ(bench.speedText(12.34f), "12.3 MPix/sec");
    EXPECT_EQ(bench.speedText(0.5f), "0.5 MPix/sec");
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, savedC.c_str());
    std::locale::global(oldGlobal);
}
