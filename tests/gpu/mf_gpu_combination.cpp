// The multi-frame combination pass on the GPU, on PoCL: the same weighted
// mean as the CPU pass (float within 1e-3 relative; 8-bit within one level,
// its gates not rounded to eighths), and a whole frame-list filter run with
// a GPU slot that averages still frames and leaves no ghost of a moving
// square, with no GPU failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/GrowingMemoryStack.h"
#include "gpu/GPUManager.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"
#include "noise/multiframe/FilterMultiFrameTilesGPU.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/preset/FilterPreset.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/FrameSequence.h"
#include "noise/support/ThreadCount.h"

namespace {

using synthetic::Plane;
using synthetic::Rect;

constexpr int64_t kWidth = 192, kHeight = 192;  // four leaf tiles that no GPU tile merges
constexpr float kSigma = 6.0f;

class MfGPUCombination : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GPUFilterRig::Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
        GPUFilterRig::Reset();
        GPUFilterRig::UseGPU(true);
    }
    void TearDown() override { GPUFilterRig::UseGPU(true); }
};

// Frames of a scene moving by a few samples, with a square that moves more
// (so that some gates close).
std::vector<std::unique_ptr<Image>> MovingFrames(ImageBitDepth depth, const synthetic::Scene& scene)
{
    std::vector<std::unique_ptr<Image>> images;
    for (int i = 0; i < 3; ++i) {
        Plane planes[3] = {scene.clean, scene.clean, scene.clean};
        for (int c = 0; c < 3; ++c) {
            for (int64_t y = 20; y < 52; ++y)
                for (int64_t x = 30 + 12 * i; x < 62 + 12 * i; ++x)
                    planes[c].at(x, y) += 70.0f;
            synthetic::AddGaussianNoise(planes[c], kSigma, 300 + 7 * i + c);
        }
        images.push_back(filterimages::MakeImage(planes[0], &planes[1], &planes[2], depth));
        images.back()->UpdateFingerprint();
    }
    return images;
}

float Sample(const Image& image, int p, int64_t i)
{
    switch (image.bitDepth) {
    case BitDepth8: return image.plane[p][i];
    case BitDepth16: return reinterpret_cast<const uint16_t*>(image.plane[p])[i] / 257.0f;
    default: return reinterpret_cast<const float*>(image.plane[p])[i];
    }
}

TEST_F(MfGPUCombination, GPUPassMatchesTheCPUPass)
{
    const synthetic::Scene scene = synthetic::MakeScene(kWidth, kHeight);
    for (ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
        SCOPED_TRACE(testing::Message() << "depth " << int(depth));
        const auto images = MovingFrames(depth, scene);
        // A CPU run leaves the aligned frames, their flags and the curves in
        // the engine; both passes then combine the same inputs.
        GPUFilterRig::UseGPU(false);
        filterimages::ConfiguredEngine setup(*images[1], scene.flatLow, 1, FilterPreset());
        MultiFrameSettings settings;
        settings.radius = 1;
        setup.engine.SetFrameList(&settings);
        Image output;
        const std::vector<Image*> list = frames::Pointers(images, 0, 3);
        ASSERT_TRUE(setup.engine.FilterFrames(list.data(), output));
        GPUFilterRig::UseGPU(true);
        const Image& reference = *images[1];
        const ImageBitDepth outDepth = depth == BitDepth8 ? BitDepth8 : BitDepthFloat;

        Image cpu, gpu;
        cpu.Allocate(kWidth, kHeight, outDepth, false, false, false);
        gpu.Allocate(kWidth, kHeight, outDepth, false, false, false);
        std::vector<float> cpuWeights(size_t(kWidth * kHeight), -1.0f), gpuWeights(size_t(kWidth * kHeight), -1.0f);
        TileSplitterA splitter;
        splitter.Setup(kWidth, kHeight, 96, 96, 8, 0, 0, kWidth, kHeight);
        splitter.PrepareHandOut(0, 1);
        GrowingMemoryStack stack;
        FilterMultiFrameTilesCPU(setup.engine, reference, cpu, cpuWeights.data(), splitter, &stack);

        GrowingMemoryStack* gpuStack = nullptr;
        int backend = 0;
        ASSERT_TRUE(TheGPUManager.load()->AcquireDevice(&gpuStack, &backend, 0, 1));
        // The CPU's tiles (gates depend on the tile they are computed on):
        // a budget that allows the smallest GPU tile only.
        SetMultiFrameGPUBudgetForTesting(1);
        splitter.PrepareHandOut(1, 1);
        FilterMultiFrameTilesGPU(setup.engine, reference, gpu, gpuWeights.data(), splitter, &stack, gpuStack);
        SetMultiFrameGPUBudgetForTesting(0);
        EXPECT_EQ(splitter.NextTile(0), nullptr);  // every tile combined
        gpuStack->FreeUnused();
        TheGPUManager.load()->ReleaseDevice(1);

        int64_t off = 0, total = 0;
        double closed = 0;
        for (int p = 0; p < 3; ++p) {
            for (int64_t i = 0; i < kWidth * kHeight; ++i) {
                const float c = Sample(cpu, p, i), g = Sample(gpu, p, i);
                ++total;
                if (depth == BitDepth8)
                    off += std::fabs(c - g) > 1.0f ? 1 : 0;
                else
                    off += std::fabs(c - g) > 1e-3f * std::max(std::fabs(c), 1.0f) ? 1 : 0;
            }
        }
        for (int64_t i = 0; i < kWidth * kHeight; ++i) {
            closed += gpuWeights[size_t(i)] < 2.5f ? 1 : 0;
            if (depth != BitDepth8)
                EXPECT_NEAR(gpuWeights[size_t(i)], cpuWeights[size_t(i)], 1e-3f * cpuWeights[size_t(i)]) << i;
            else
                EXPECT_NEAR(gpuWeights[size_t(i)], cpuWeights[size_t(i)], 0.125f + 1e-4f) << i;
        }
        if (depth == BitDepth8)
            EXPECT_LE(off * 1000, total);
        else
            EXPECT_EQ(off, 0);
        // The moving square closed some gates: not a pass of all-open gates.
        EXPECT_GT(closed, 100);
    }
}

TEST_F(MfGPUCombination, FrameListRunWithAGPUSlotAveragesStillFramesWithoutGhosts)
{
    const synthetic::Scene scene = synthetic::MakeScene(kWidth, kHeight);
    // Still frames: the flat areas average.
    std::vector<std::unique_ptr<Image>> still;
    for (int i = 0; i < 5; ++i) {
        Plane planes[3] = {scene.clean, scene.clean, scene.clean};
        for (int c = 0; c < 3; ++c)
            synthetic::AddGaussianNoise(planes[c], kSigma, 900 + 5 * i + c);
        still.push_back(filterimages::MakeImage(planes[0], &planes[1], &planes[2], BitDepth8));
        still.back()->UpdateFingerprint();
    }
    filterimages::ConfiguredEngine setup(*still[2], scene.flatLow, 1, FilterPreset());
    MultiFrameSettings settings;
    settings.radius = 2;
    setup.engine.SetFrameList(&settings);
    Image output;
    std::vector<Image*> list = frames::Pointers(still, 0, 5);
    ASSERT_TRUE(setup.engine.FilterFrames(list.data(), output));
    EXPECT_FALSE(setup.engine.GPUFailed());
    const Image& combined = *setup.engine.frameResult;
    for (int c = 0; c < 3; ++c) {
        const Plane p = filterimages::ReadPlane(combined, c);
        EXPECT_LE(synthetic::RectMoments(p, &scene.clean, scene.flatLow).stddev, 0.5 * kSigma) << c;
    }

    // A moving square: no trace where it was, no dimmed square where it is.
    const auto moving = MovingFrames(BitDepth8, scene);
    filterimages::ConfiguredEngine again(*moving[1], scene.flatLow, 1, FilterPreset());
    settings.radius = 1;
    again.engine.SetFrameList(&settings);
    list = frames::Pointers(moving, 0, 3);
    ASSERT_TRUE(again.engine.FilterFrames(list.data(), output));
    EXPECT_FALSE(again.engine.GPUFailed());
    Plane reference = scene.clean;
    for (int64_t y = 20; y < 52; ++y)
        for (int64_t x = 42; x < 74; ++x)
            reference.at(x, y) += 70.0f;
    for (int i = 0; i < 3; ++i) {
        const Rect square{30 + 12 * i, 20, 32, 32};
        for (int c = 0; c < 3; ++c) {
            const Plane out = filterimages::ReadPlane(*again.engine.frameResult, c);
            EXPECT_LT(std::fabs(synthetic::RectMoments(out, &reference, square).mean), 2.0) << i << " " << c;
        }
    }
}

}  // namespace

namespace {

TEST_F(MfGPUCombination, AFailureInTheGPUCombinationIsRedoneOnTheCPU)
{
    filterimages::ThreadCount threads(1);
    const synthetic::Scene scene = synthetic::MakeScene(kWidth, kHeight);
    const auto images = MovingFrames(BitDepth16, scene);
    const std::vector<Image*> list = frames::Pointers(images, 0, 3);
    MultiFrameSettings settings;
    settings.radius = 1;

    GPUFilterRig::UseGPU(false);
    filterimages::ConfiguredEngine cpu(*images[1], scene.flatLow, 1, FilterPreset());
    cpu.engine.SetFrameList(&settings);
    Image cpuOutput;
    ASSERT_TRUE(cpu.engine.FilterFrames(list.data(), cpuOutput));

    // The frames are too small for the GPU motion search: the first upload
    // is the combination's, and it fails.
    GPUFilterRig::UseGPU(true);
    GPUFilterRig::Reset();
    GPUFilterRig::FailCopy(GPUFilterRig::HtoD, 1);
    filterimages::ConfiguredEngine gpu(*images[1], scene.flatLow, 1, FilterPreset());
    gpu.engine.SetFrameList(&settings);
    Image gpuOutput;
    ASSERT_TRUE(gpu.engine.FilterFrames(list.data(), gpuOutput));
    EXPECT_TRUE(gpu.engine.GPUFailed());
    EXPECT_TRUE(filterimages::SameSamples(*gpu.engine.frameResult, *cpu.engine.frameResult));
    EXPECT_TRUE(GPUFilterRig::SlotFree());
}

}  // namespace
