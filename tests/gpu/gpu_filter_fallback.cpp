// A GPU failure costs a piece, never an image: a failure at the first GPU
// piece gives the CPU-only output bit for bit, one "Continuing processing
// using CPU only..." per failing thread and every slot free again; a
// failure in a later download still gives a complete output within the
// GPU path's bounds; a stop while on the GPU gives the slot back.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/image/Image.h"
#include "gpu/support/GPUFilterRig.h"
#include "noise/filter/FilterTilesGPU.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/ThreadCount.h"

namespace {

using filterimages::ConfiguredEngine;

constexpr float kSigma = 6.0f;
const char kFallbackLine[] = "Continuing processing using CPU only...";

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GPUFilterFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GPUFilterRig::Start()) GTEST_SKIP() << "no OpenCL processor device (PoCL)";
    GPUFilterRig::Reset();
    GPUFilterRig::UseGPU(true);
    SetGPUFilterBudgetForTesting(0);
    scene = filterimages::MakeNoisyScene(232, 184, kSigma, 0.0f, 31);
    source = filterimages::MakeImage(scene.noisy[0], &scene.noisy[1], &scene.noisy[2], BitDepth8);
  }
  void TearDown() override {
    GPUFilterRig::Reset();
    SetGPUFilterBudgetForTesting(0);
    if (GPUFilterRig::Start()) GPUFilterRig::UseGPU(true);
  }

  std::unique_ptr<Image> CPUOnly(ConfiguredEngine& c, ImageBitDepth depth) {
    GPUFilterRig::UseGPU(false);
    auto out = std::make_unique<Image>();
    EXPECT_TRUE(c.engine.Filter(*source, *out, depth));
    EXPECT_FALSE(c.engine.GPUFailed());
    GPUFilterRig::UseGPU(true);
    return out;
  }

  filterimages::NoisyScene scene;
  std::unique_ptr<Image> source;
};

TEST_F(GPUFilterFallback, FirstPieceFailsTheCPUFinishes) {
  // One thread on the GPU alone, and three threads of which two may hold
  // slots: every upload fails, so each thread that got a piece fails at
  // its first upload, logs once and goes on with the CPU, and every piece
  // is filtered as a CPU-only run filters it.
  for (int64_t threads : {1, 3}) {
    filterimages::ThreadCount count(threads);
    ConfiguredEngine c(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
    const auto expected = CPUOnly(c, BitDepthFloat);
    GPUFilterRig::UseGPU(true, threads == 1 ? 1 : 2);
    GPUFilterRig::Reset();
    GPUFilterRig::FailCopy(GPUFilterRig::HtoD, 1, 1000);
    ResetGPUFilteredSamples();
    Image out;
    testing::internal::CaptureStderr();
    const bool done = c.engine.Filter(*source, out, BitDepthFloat);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(done);
    const int failing = GPUFilterRig::Copies(GPUFilterRig::HtoD);
    if (threads == 1) {
      EXPECT_EQ(failing, 1);
    } else {
      EXPECT_LE(failing, 2) << "a failing thread went on uploading";
    }
    EXPECT_EQ(c.engine.GPUFailed(), failing > 0) << threads;
    EXPECT_EQ(GPUFilteredSamples(), 0);
    EXPECT_EQ(Occurrences(log, kFallbackLine), failing) << threads << " threads, log:\n" << log;
    EXPECT_TRUE(filterimages::SameSamples(out, *expected)) << threads << " threads";
    EXPECT_TRUE(GPUFilterRig::SlotFree());
  }
}

TEST_F(GPUFilterFallback, LaterDownloadFailsThePieceIsRedone) {
  filterimages::ThreadCount count(1);
  // Leaf-sized pieces, so that the failure comes in the middle of the run:
  // the second plane of the third piece.
  SetGPUFilterBudgetForTesting(400 * 25600);
  ConfiguredEngine c(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
  const auto cpu = CPUOnly(c, BitDepthFloat);
  GPUFilterRig::Reset();
  GPUFilterRig::FailCopy(GPUFilterRig::DtoH, 8);
  ResetGPUFilteredSamples();
  Image out;
  testing::internal::CaptureStderr();
  const bool done = c.engine.Filter(*source, out, BitDepthFloat);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(done);
  EXPECT_TRUE(c.engine.GPUFailed());
  EXPECT_EQ(Occurrences(log, kFallbackLine), 1) << log;
  const int64_t onGPU = GPUFilteredSamples();
  EXPECT_GT(onGPU, 0);
  EXPECT_LT(onGPU, source->width * source->height);
  EXPECT_TRUE(GPUFilterRig::SlotFree());

  // Complete: every sample is the CPU's or within the GPU path's bounds of
  // it, and the pieces the CPU filtered are the CPU's bit for bit.
  int64_t same = 0, total = 0;
  double worst = 0;
  for (int p = 0; p < 3; ++p) {
    const synthetic::Plane a = filterimages::ReadPlane(out, p);
    const synthetic::Plane b = filterimages::ReadPlane(*cpu, p);
    for (size_t i = 0; i < a.data.size(); ++i) {
      const double d = std::fabs(double(a.data[i]) - double(b.data[i]));
      if (!(d <= 4.0)) worst = 1e9;  // NaN or a sample nothing wrote
      worst = std::max(worst, d);
      same += d == 0.0 ? 1 : 0;
      ++total;
    }
  }
  EXPECT_LE(worst, 4.0);
  EXPECT_GE(same, 3 * (source->width * source->height - onGPU)) << "CPU pieces differ from the CPU-only run";
  (void)total;
}

TEST_F(GPUFilterFallback, StopOnTheGPUGivesTheSlotBack) {
  filterimages::ThreadCount count(1);
  SetGPUFilterBudgetForTesting(400 * 25600);
  ConfiguredEngine c(*source, scene.scene.flatLow, 1, FilterPreset::Default(1));
  GPUFilterRig::Reset();
  // The stop comes while the first piece is on the device.
  GPUFilterRig::HookCopy(GPUFilterRig::DtoH, 1, [&] { c.engine.Cancel(); });
  ResetGPUFilteredSamples();
  Image out;
  EXPECT_FALSE(c.engine.Filter(*source, out, BitDepth8));
  EXPECT_FALSE(c.engine.GPUFailed());
  EXPECT_LT(GPUFilteredSamples(), source->width * source->height);
  EXPECT_TRUE(GPUFilterRig::SlotFree());
}

}  // namespace
