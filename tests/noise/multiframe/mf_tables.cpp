// The fixed rules of the multi-frame filter: the tent window, redrawing a
// frame with zero motion, pyramid level counts, border mirroring, the
// residual-noise cap, the 8-bit combination and the frame-difference gates
// of zero and uniform differences.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "core/simd/SimdArray.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/TileSplitterA.h"
#include "noise/multiframe/AccumulateFramePlane.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/FilterFrameList.h"
#include "noise/multiframe/FilterMultiFrameTilesCPU.h"
#include "noise/multiframe/FrameDifferenceGates.h"
#include "noise/multiframe/FrameSlot.h"
#include "noise/multiframe/MultiFrameSettings.h"
#include "noise/multiframe/PaddedPlane.h"
#include "noise/multiframe/TentWeightTables.h"
#include "noise/preset/FilterPreset.h"
#include "noise/stages/PyramidGeometry.h"
#include "noise/stages/ScratchFrame.h"
#include "noise/support/ConfiguredEngine.h"
#include "noise/support/FilterImages.h"
#include "noise/support/FrameSequence.h"

namespace {

// Checks the parts of the multi-frame filter one by one, mostly against exact values worked out by
// hand. The redraw tests configure a FrameSlot from a frame, take the block grid from it, size the
// motion list and work buffers to match and then call AccumulateFramePlane on memory they own.
// Combination puts ready-aligned frames straight into an engine and runs the tile pass, so motion
// search plays no part in its results. The remaining tests call the tables, the border mirroring,
// the byte arithmetic and the difference gates directly.
TEST(MfTables, TentWindow) {
  // A 32 x 32 table stored by rows. The values listed fit t(i) x t(k) / 16 rounded down, where t
  // climbs from 0 to 16 at index 16 and falls back to 1 at index 31. So (24, 24) gives 8 x 8 / 16
  // = 4, and (3, 5) gives 15 / 16, which drops to 0.
  const TentWeightTables& t = TentWeights();
  struct {
    int i, k, value;
  } cases[] = {{16, 16, 16}, {16, 31, 1}, {24, 24, 4}, {31, 31, 0}, {0, 7, 0},
               {16, 8, 8},   {8, 8, 4},   {4, 4, 1},   {3, 5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(t.weights16[c.i * 32 + c.k], c.value) << c.i << "," << c.k;
    // The three tables differ in number type only; a change to one must be made in all.
    EXPECT_EQ(t.weights32[c.i * 32 + c.k], uint32_t(c.value));
    EXPECT_EQ(t.weightsFloat[c.i * 32 + c.k], float(c.value));
  }
}

// Redraws every plane of an image with zero motion.
std::unique_ptr<Image> RedrawStill(const Image& source) {
  FrameSlot slot;
  const Image* none[1] = {&source};
  // The image serves as its own frame list, since only the block grid is needed from the slot.
  slot.Configure(source, none, 1, false);
  const int64_t bx = slot.blocksX[0], by = slot.blocksY[0];
  std::vector<BlockMotion> blocks(static_cast<size_t>(bx * by));
  // Zero bytes mean no motion. The cast to void* tells the compiler that clearing the objects as
  // raw memory is intended.
  std::memset(static_cast<void*>(blocks.data()), 0, blocks.size() * sizeof(BlockMotion));
  auto out = std::make_unique<Image>();
  out->Allocate(source.width, source.height, source.bitDepth, false, false, false);
  // The ring depends on width and depth, the row table on height. Both are scratch memory and are
  // used again for each plane.
  std::vector<uint8_t> ring(static_cast<size_t>(AccumulatorRingBytes(source.width, source.bitDepth)));
  // The size comes in bytes and is turned into a count of pointers, so that the vector gives the
  // table the alignment pointers need.
  std::vector<void*> table(static_cast<size_t>(AccumulatorRowTableBytes(source.height) / sizeof(void*)));
  // All three planes share one size and one motion list, so the source must have three full-size
  // planes.
  for (int p = 0; p < 3; ++p) {
    AccumulateFramePlane(slot, source.plane[p], out->plane[p], source.width, source.height, source.bitDepth,
                         blocks.data(), bx, by, ring.data(), table.data());
  }
  return out;
}

TEST(MfTables, ZeroMotionRedrawsTheFrame) {
  // Sizes that are and are not multiples of 16, down to the smallest frame.
  for (const auto& size : {std::pair<int64_t, int64_t>{40, 40}, {97, 61}, {128, 64}}) {
    const synthetic::Plane clean = frames::TexturePlane(size.first, size.second, 0, 0, 3);
    const auto eight = frames::NoisyFrame(clean, 30.0f, 1, BitDepth8);
    const auto redrawn = RedrawStill(*eight);
    for (int p = 0; p < 3; ++p) {
      // In 8 bits the weighting and division must give back each byte exactly. A still frame would
      // otherwise change merely by being redrawn. At 97 x 61 the grid is 7 x 4 blocks, with the
      // last column and row only partly filled.
      EXPECT_EQ(std::memcmp(redrawn->plane[p], eight->plane[p], static_cast<size_t>(eight->PlaneBytes())), 0)
          << size.first << "x" << size.second;
    }
    for (ImageBitDepth depth : {BitDepth16, BitDepthFloat}) {
      const auto frame = frames::NoisyFrame(clean, 30.0f, 1, depth);
      const auto again = RedrawStill(*frame);
      const synthetic::Plane a = filterimages::ReadPlane(*frame, 1);
      const synthetic::Plane b = filterimages::ReadPlane(*again, 1);
      double worst = 0;
      for (size_t i = 0; i < a.data.size(); ++i) worst = std::max(worst, double(std::fabs(a.data[i] - b.data[i])));
      // The deeper formats may differ by rounding, so a small tolerance replaces the byte
      // comparison.
      EXPECT_LT(worst, 0.01) << "depth " << depth;
    }
  }
}

TEST(MfTables, WindowsAtTheEdgeAreMirroredOrLeftOut) {
  // A flat frame: a mirrored window adds the same level, a window left out
  // leaves the top-left corner short of its weight.
  const synthetic::Plane flat(64, 64, 100.0f);
  const auto frame = filterimages::MakeImage(flat, &flat, &flat, BitDepth8);
  FrameSlot slot;
  const Image* list[1] = {frame.get()};
  slot.Configure(*frame, list, 1, false);
  const int64_t bx = slot.blocksX[0], by = slot.blocksY[0];
  std::vector<uint8_t> ring(static_cast<size_t>(AccumulatorRingBytes(64, BitDepth8)));
  std::vector<void*> table(static_cast<size_t>(AccumulatorRowTableBytes(64) / sizeof(void*)));
  // Moves block 0 alone and returns the top-left sample. Its window starts 8 samples to the left
  // of its vector, so vx = -8 reads from -16 and vx = -9 from -17, one past the last start that is
  // still mirrored.
  auto corner = [&](int32_t vx) {
    std::vector<BlockMotion> blocks(static_cast<size_t>(bx * by));
    std::memset(static_cast<void*>(blocks.data()), 0, blocks.size() * sizeof(BlockMotion));
    blocks[0].vx = vx;
    std::vector<uint8_t> out(64 * 64);
    AccumulateFramePlane(slot, frame->plane[0], out.data(), 64, 64, BitDepth8, blocks.data(), bx, by, ring.data(),
                         table.data());
    return out[0];
  };
  EXPECT_EQ(corner(-8), 100);  // sx = -16: mirrored
  EXPECT_LT(corner(-9), 50);   // sx = -17: adds nothing
}

TEST(MfTables, PyramidLevelCounts) {
  struct {
    int64_t w, h, levels;
  } cases[] = {{16, 16, 1}, {32, 32, 2}, {40, 1000, 2}, {320, 256, 5}};
  // The shorter side decides: it is halved for as long as the result is at least 16. For 320 x 256
  // that gives 256, 128, 64, 32, 16, so five levels; for 40 x 1000 it gives 40 and 20, so two.
  for (const auto& c : cases) {
    Image frame;
    frame.Allocate(c.w, c.h, BitDepth8, false, false, false);
    FrameSlot slot;
    const Image* list[1] = {&frame};
    slot.Configure(frame, list, 1, false);
    EXPECT_EQ(slot.levelCount, c.levels) << c.w << "x" << c.h;
    // Partly filled blocks count, so a width of 40 needs (40 + 15) / 16 = 3.
    EXPECT_EQ(slot.blocksX[0], (c.w + 15) / 16);
    // Each level halves the width: 320 >> 4 = 20 at the coarsest.
    EXPECT_EQ(slot.pyramids[1].levels[slot.levelCount - 1].width, c.w >> (c.levels - 1));
  }
}

TEST(MfTables, BorderMirroring) {
  for (int64_t bytes : {1, 2, 4}) {
    PaddedPlane p;
    // Init only works out the layout. The caller then provides blockSize bytes and hands them over
    // with Attach before any row is used.
    p.Init(21, 13, 8, bytes);
    EXPECT_EQ(p.stride % 16, 0);
    std::vector<uint8_t> memory(static_cast<size_t>(p.blockSize), 0xEE);
    p.Attach(memory.data());
    // Measured from the start of the block, so the first sample is 16-byte aligned only if the
    // memory itself is.
    EXPECT_EQ((p.origin - p.block) % 16, 0);
    for (int64_t y = 0; y < 13; ++y) {
      for (int64_t x = 0; x < 21; ++x) {
        // The term 7 x b makes the bytes within a sample differ, which shows up a mirror that
        // reverses bytes instead of whole samples.
        for (int64_t b = 0; b < bytes; ++b) p.Row(y)[x * bytes + b] = static_cast<uint8_t>(x + 21 * y + 7 * b);
      }
    }
    MirrorBorders(p, 8);
    auto at = [&](int64_t x, int64_t y) { return p.Row(y)[x * bytes]; };
    // The edge sample is the axis and is not repeated: -3 takes 3, and row 14 below the last row
    // 12 takes 2 x 12 - 14 = 10.
    EXPECT_EQ(at(-3, 0), at(3, 0));
    EXPECT_EQ(at(0, 13 + 1), at(0, 13 - 3));
    EXPECT_EQ(at(-8, -8), at(8, 8));
    EXPECT_EQ(at(21 + 7, 13 + 7), at(21 - 9, 13 - 9));
    // Compares entire rows with both side borders, 21 + 16 = 37 samples, so the corners and all
    // bytes of each sample are covered.
    EXPECT_EQ(std::memcmp(p.Row(-2) - 8 * bytes, p.Row(2) - 8 * bytes, static_cast<size_t>((21 + 16) * bytes)), 0);
  }
}

TEST(MfTables, ResidualNoiseCap) {
  // Zero is a case of its own: from 1 upwards the cap falls as the argument grows, from 0.5033 at
  // 1 to 0.2473 at 5.
  EXPECT_EQ(ResidualNoiseCap(0), 0.0f);
  EXPECT_NEAR(ResidualNoiseCap(1), 0.5033f, 5e-5);
  EXPECT_NEAR(ResidualNoiseCap(2), 0.3774f, 5e-5);
  EXPECT_NEAR(ResidualNoiseCap(3), 0.3143f, 5e-5);
  EXPECT_NEAR(ResidualNoiseCap(5), 0.2473f, 5e-5);
}

// The combination pass over a whole 8-bit reference with the given other
// frames (already aligned), each either excluded or not.
struct Combination {
  std::unique_ptr<Image> reference;
  std::unique_ptr<filterimages::ConfiguredEngine> setup;
  MultiFrameSettings settings;
  Image result;
  std::vector<float> weights;

  // The aligned frames are released into the engine, so the caller's vector holds only nulls
  // afterwards. Excluded needs one entry per frame, and the reference must be at least 64 x 64 for
  // the patch the engine is configured on.
  Combination(std::vector<std::unique_ptr<Image>>& aligned, const std::vector<uint8_t>& excluded, float gateStrength,
              std::unique_ptr<Image> ref) {
    reference = std::move(ref);
    setup =
        std::make_unique<filterimages::ConfiguredEngine>(*reference, synthetic::Rect{0, 0, 64, 64}, 1, FilterPreset());
    FilterEngine& engine = setup->engine;
    // The frames come in pairs around the reference, so two others make a radius of 1; pass an
    // even number.
    settings.radius = static_cast<int32_t>(aligned.size() / 2);
    settings.gateStrength = gateStrength;
    // The settings and noise curves have to be in place before the pass, and the frames are put in
    // after SetFrameList.
    engine.SetFrameList(&settings);
    engine.BuildNoiseCurves(1, 1, 1);
    for (size_t k = 0; k < aligned.size(); ++k) {
      engine.frameImages[k] = aligned[k].release();
      engine.frameSlotFlags[k] = excluded[k];
    }
    const int64_t w = reference->width, h = reference->height;
    result.Allocate(w, h, BitDepth8, false, false, false);
    // No pixel can have a weight of -1, so one that the tiles missed would stand out.
    weights.assign(static_cast<size_t>(w * h), -1.0f);
    TileSplitterA splitter;
    splitter.Setup(w, h, 96, 96, 8, 0, 0, w, h);
    splitter.PrepareHandOut(0, 1);
    GrowingMemoryStack stack;
    FilterMultiFrameTilesCPU(engine, *reference, result, weights.data(), splitter, &stack);
  }
};

TEST(MfTables, EightBitCombination) {
  const int64_t w = 120, h = 100;
  const synthetic::Plane clean = frames::TexturePlane(w, h, 0, 0, 9);
  // All others excluded: the reference itself, weight 1.
  {
    std::vector<std::unique_ptr<Image>> aligned;
    aligned.push_back(frames::NoisyFrame(clean, 6.0f, 2));
    aligned.push_back(frames::NoisyFrame(clean, 6.0f, 3));
    Combination c(aligned, {1, 1}, 1.0f, frames::NoisyFrame(clean, 6.0f, 1));
    EXPECT_TRUE(filterimages::SameSamples(c.result, *c.reference));
    for (float v : c.weights) ASSERT_EQ(v, 1.0f);
  }
  // One frame one level brighter, gated open everywhere: the mean rounded
  // half up, weight 2.
  {
    synthetic::Plane brighter = clean;
    // Rounding before adding 1 keeps the two frames exactly one level apart once they are stored
    // as bytes.
    for (float& v : brighter.data) v = std::round(v) + 1.0f;
    synthetic::Plane base = clean;
    for (float& v : base.data) v = std::round(v);
    std::vector<std::unique_ptr<Image>> aligned;
    aligned.push_back(filterimages::MakeImage(brighter, &brighter, &brighter, BitDepth8));
    aligned.push_back(frames::NoisyFrame(clean, 6.0f, 3));
    auto ref = filterimages::MakeImage(base, &base, &base, BitDepth8);
    // A profile needs noise to measure: measure it on a noisy frame.
    Combination c(aligned, {0, 1}, 1000.0f, std::move(ref));
    for (int64_t i = 0; i < w * h; ++i) {
      // For levels 100 and 101 the sum is 800 + 808 = 1608; half the weight, 8, is added, and 1616
      // / 16 = 101.
      ASSERT_EQ(c.result.plane[0][i], static_cast<uint8_t>(base.data[size_t(i)] + 1.0f)) << i;
      ASSERT_EQ(c.weights[size_t(i)], 2.0f);
    }
  }
  // A gate of 0.06 rounds to the byte 0 and adds nothing.
  const float gate = 0.06f;
  uint8_t byte = 99;
  // A full gate of 1 becomes the byte 8, and 0.06 x 8 = 0.48 rounds down to 0.
  ScaleFloatToBytes(&gate, &byte, 1, 8.0f);
  EXPECT_EQ(byte, 0);
  // The reference enters with the full weight of 8. The byte that collects weights holds at most
  // 31 full frames, 31 x 8 = 248, and their sum, 248 x 255 = 63240, still fits in 16 bits.
  uint16_t acc = 8 * 100;
  const uint8_t sample = 250;
  MulAddBytesToInt16(&sample, &byte, &acc, 1);
  uint8_t weight = 8, out = 0;
  TileAccumDivide8(&acc, &weight, &out, 1);
  EXPECT_EQ(out, 100);
  // Rounding half up: (8 + 8 x 10 + 8 x 11) / 16 = 11.
  acc = 8 * 10 + 8 * 11;
  weight = 16;
  TileAccumDivide8(&acc, &weight, &out, 1);
  EXPECT_EQ(out, 11);
}

// Statistics with every threshold measured as 1.
BandStatistics UnitStatistics() {
  BandStatistics s;
  s.Reset();
  for (int i = 0; i < 8; ++i) s[i] = 1.0f;
  return s;
}

TEST(MfTables, GatesOfZeroAndUniformDifferences) {
  const int64_t w = 112, h = 112, n = w * h;
  GrowingMemoryStack stack;
  const BandStatistics S = UnitStatistics();
  const float value = 1.0f;
  PyramidGeometry g;
  PyramidGeometry::Compute(g, w, h);
  const float noiseLevel = 2.0f;
  // One array holds the noise maps of all pyramid levels, so its size comes from the geometry and
  // not from w x h.
  std::vector<float> maps(static_cast<size_t>(g.PackedFloats()), noiseLevel);
  std::vector<float> D(static_cast<size_t>(n)), weight(static_cast<size_t>(n));

  // Returns the lowest and highest weight. They start outside 0 to 1, so a pair of equal values
  // proves that the whole image got that weight, borders included.
  auto full = [&](float v) {
    std::fill(D.begin(), D.end(), v);
    ComputeFrameDifferenceGate(D.data(), maps.data(), weight.data(), w, h, value, S, 0, &stack);
    float lo = 2, hi = -1;
    for (float x : weight) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    return std::pair<float, float>(lo, hi);
  };
  // This gate takes no noise maps, so its limit further down has no noiseLevel factor.
  auto coarse = [&](float v) {
    std::fill(D.begin(), D.end(), v);
    ComputeCoarseDifferenceGate(D.data(), weight.data(), w, h, S, value, &stack);
    float lo = 2, hi = -1;
    for (float x : weight) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    return std::pair<float, float>(lo, hi);
  };
  EXPECT_EQ(full(0.0f), std::make_pair(1.0f, 1.0f));
  EXPECT_EQ(coarse(0.0f), std::make_pair(1.0f, 1.0f));

  // The low-pass gate decides a uniform difference: noise units against
  // S[7] x T3.
  const float T3 = 1.4142f * 1.6f * 1.3f * value + 0.0001f;
  // T3 is about 2.9416, so the limit is 1 x 2.9416 x 2 = 5.883.
  const float limit = S[7] * T3 * noiseLevel;
  // The gate is fully open at 0.74 of the limit, a difference of 4.35, and shut at 1.26 of it,
  // 7.41. The sign of the difference makes no change.
  EXPECT_EQ(full(0.74f * limit), std::make_pair(1.0f, 1.0f));
  EXPECT_EQ(full(-0.74f * limit), std::make_pair(1.0f, 1.0f));
  EXPECT_EQ(full(1.26f * limit), std::make_pair(0.0f, 0.0f));
  // At the limit itself the weight lies between the two ends, so the gate is a ramp and not a
  // switch.
  const float middle = full(1.0f * limit).first;
  EXPECT_GT(middle, 0.1f);
  EXPECT_LT(middle, 0.9f);

  const float T = value * 9.0508795f + 0.0001f;
  EXPECT_EQ(coarse(0.74f * S[7] * T), std::make_pair(1.0f, 1.0f));
  EXPECT_EQ(coarse(-1.26f * S[7] * T), std::make_pair(0.0f, 0.0f));

  // A threshold that was never measured tells nothing apart from noise: no
  // averaging.
  BandStatistics unmeasured = S;
  // A zero difference passed in full with S above, so the weight of 0 comes from the negative
  // entry alone.
  unmeasured[7] = -1.0f;
  std::fill(D.begin(), D.end(), 0.0f);
  ComputeCoarseDifferenceGate(D.data(), weight.data(), w, h, unmeasured, value, &stack);
  EXPECT_EQ(weight[0], 0.0f);
}

}  // namespace
