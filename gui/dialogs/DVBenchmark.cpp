/*
 * Measures the filter's speed on synthetic noise. prepare allocates an image, covers it with
 * random bytes, hands profile, filter parameters and preset to the engine and has the profile
 * built from a corner of the image; runIteration then filters that image into the output image,
 * and finish frees both unless a test keeps them. iterationWork gives the work of one iteration in
 * megapixels, and speedText words a speed in that unit. The random bytes come from one
 * process-wide state shared by all fills.
 */
#include "dialogs/DVBenchmark.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <locale>
#include <iomanip>

#include "dialogs/GPUAccess.h"
#include "noise/stages/FilterParams.h"

namespace {

// The test data generator: one process-wide state that is never reset, so
// that later fills continue the sequence (xorshift32, fixed non-zero seed).
std::atomic<std::uint32_t> generatorState{0x2545F491u};

// One xorshift step; the top byte of the new state is the result. A state of zero would stay zero
// for good, hence the non-zero seed.
std::uint8_t NextByte(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return std::uint8_t(state >> 24);
}

constexpr std::int64_t ProfileAreaSide = 256;

} // namespace

DVBenchmark::DVBenchmark(std::int32_t colourSpace, std::int64_t maxCpuThreads)
    : Benchmark(colourSpace, maxCpuThreads)
{
}

DVBenchmark::~DVBenchmark() = default;

// Ignored unless the benchmark is idle and both sides are at least 256, because prepare cuts a 256
// x 256 profile area from the image.
void DVBenchmark::setImageSize(std::int64_t w, std::int64_t h)
{
    if (state() == Idle && w >= ProfileAreaSide && h >= ProfileAreaSide) {
        width = w;
        height = h;
    }
}

float DVBenchmark::iterationWork()
{
    // 3264 x 2468 gives 8055552 pixels, that is 8.055552 megapixels.
    return float(width * height) / 1000000.0f;
}

std::string DVBenchmark::speedText(float speed)
{
    char buffer[64];
    // snprintf follows the C library's numeric locale, which a program may
    // have changed; format in the classic locale explicitly.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::setprecision(3) << double(speed);
    std::snprintf(buffer, sizeof buffer, "%s MPix/sec", stream.str().c_str());
    return buffer;
}

void DVBenchmark::prepare(LogCallback logTo)
{
    testProfile.colourSpace = colourSpaceIndex;
    testPreset = FilterPreset::Default(colourSpaceIndex);
    engine.SetProfile(&testProfile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&testPreset);
    if (logTo != nullptr) {
        log("Detecting the best combination of performance settings:", true);
        std::string line = "running the test data set on up to " + CountText(MaxCpuThreads(), "CPU core");
        const std::int64_t devices = measureParams().gpu.deviceCount;
        if (devices > 0)
            line += " and on up to " + CountText(devices, "GPU");
        log(line, true);
    }
    test.Allocate(width, height, BitDepth8, false, false, false);
    FillRandom(test);
    Image area;
    if (test.CopyRect(0, 0, ProfileAreaSide, ProfileAreaSide, area, BitDepth8))
        engine.BuildProfile(area, 1);
    area.Free();
}

void DVBenchmark::runIteration()
{
    if (stopRequested())
        return;
    engine.Filter(test, output, test.bitDepth);
}

void DVBenchmark::finish()
{
    if (keepImages)
        return;
    test.Free();
    output.Free();
}

void DVBenchmark::RandomFill(void* samples, std::int64_t count, ImageBitDepth depth)
{
    // The state is advanced in a local copy and stored once at the end, so the next fill goes on
    // where this one stopped.
    std::uint32_t state = generatorState.load();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t b = NextByte(state);
        switch (depth) {
        case BitDepth8:
            static_cast<std::uint8_t*>(samples)[i] = b;
            break;
        case BitDepth16:
            static_cast<std::uint16_t*>(samples)[i] = std::uint16_t(float(b) / 255.0f * 65535.0f);
            break;
        default:
            static_cast<float*>(samples)[i] = float(b);
            break;
        }
    }
    generatorState.store(state);
}

void DVBenchmark::FillRandom(Image& image)
{
    if (image.plane[0] == nullptr || image.width <= 0 || image.height <= 0)
        return;
    Image tile;
    if (!tile.Allocate(TileSide, TileSide, image.bitDepth, false, false, true))
        return;
    for (int p = 0; p < 3; ++p)
        RandomFill(tile.plane[p], TileSide * TileSide, image.bitDepth);
    const std::int64_t bytes = image.bytesPerSample;
    // Equal plane pointers mean that the colours share one plane, which is then written once
    // instead of three times.
    const int planes = image.plane[1] == image.plane[0] ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        for (std::int64_t y = 0; y < image.height; ++y) {
            const std::uint8_t* from = tile.plane[p] + (y % TileSide) * TileSide * bytes;
            std::uint8_t* row = image.plane[p] + y * image.width * bytes;
            for (std::int64_t x = 0; x < image.width; x += TileSide) {
                // The last piece of a row is cut at the image's edge: at width 3264 eight whole
                // tiles reach sample 3112 and the ninth piece has 152 samples.
                const std::int64_t piece = std::min(TileSide, image.width - x);
                std::memcpy(row + x * bytes, from, std::size_t(piece * bytes));
            }
        }
    }
    image.UpdateFingerprint();
    tile.Free();
}
