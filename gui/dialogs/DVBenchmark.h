#pragma once
// The benchmark of the desktop program: filters a synthetic noisy photograph
// (3264 x 2468 unless a test chooses another size) with the engine's default
// filter settings and a profile built from the image itself; speeds in
// megapixels per second.

#include <cstdint>
#include <string>

#include "core/image/Image.h"
#include "dialogs/Benchmark.h"

class DVBenchmark : public Benchmark {
public:
    DVBenchmark(std::int32_t colourSpace, std::int64_t maxCpuThreads);
    ~DVBenchmark() override;

    float iterationWork() override;
    void prepare(LogCallback log) override;
    void finish() override;
    void runIteration() override;
    std::int64_t skipIterations() override { return 1; }
    std::int64_t numIterations() override { return 2; }
    // "%.3g MPix/sec" in the C locale, whatever the user's locale.
    std::string speedText(float speed) override;

    void setImageSize(std::int64_t width, std::int64_t height);
    std::int64_t imageWidth() const { return width; }
    std::int64_t imageHeight() const { return height; }

    // Test access: the material of the last iteration (freed by finish).
    const Image& testImage() const { return test; }
    const Image& outputImage() const { return output; }
    // Keeps the images after a run so that a test can look at them.
    void setKeepImages(bool keep) { keepImages = keep; }

    // Covers the image's planes with one 389 x 389 random tile.
    static void FillRandom(Image& image);
    // Draws `count` bytes from the process-wide generator into samples of
    // the given depth (8-bit: the byte; float: the byte on the 0..255
    // scale; 16-bit: byte / 255 * 65535 truncated).
    static void RandomFill(void* samples, std::int64_t count, ImageBitDepth depth);

    static constexpr std::int64_t TileSide = 389;

private:
    std::int64_t width = 3264;
    std::int64_t height = 2468;
    bool keepImages = false;
    Image test;
    Image output;
};
