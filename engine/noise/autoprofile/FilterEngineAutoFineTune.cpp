// Fitting the equalizer to a whole image: 32 x 32 blocks that look like the
// profile's noise give, per channel and brightness bin, the ratio of their
// noise to the profile's; all threads share the blocks.
//
// The block list is visited in a fixed pseudo-random order. Each bin keeps
// at most about 32 ratios, and blocks whose three bins are full are not
// measured. Which ratios are kept is decided in block-list order after the
// threads have finished, so the result does not depend on how many threads
// ran or how they were scheduled; a thread only skips measuring a block once
// 32 earlier blocks in the list filled each of its bins, which that replay
// would skip too.

#include <algorithm>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/AtomicAdd64.h"
#include "core/memory/GrowingMemoryStack.h"
#include "core/memory/Memory.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/filter/FilterWorker.h"
#include "noise/measure/BlockNoiseLikeness.h"
#include "noise/measure/MeasureBandStatistics.h"
#include "noise/measure/ProfileMath.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagAftBlocks = 0x4146424C;
constexpr uint32_t kTagAftValues = 0x41465641;
constexpr uint32_t kTagAftScratch = 0x41465343;
constexpr int64_t kBlock = 32;
constexpr int64_t kBinLimit = 32;
constexpr int kBins = 9;

struct ModeLimits {
  float lo;
  float hi;
};

ModeLimits LimitsOf(int32_t mode) {
  if (mode == 0) return {3.0f, 4.0f};
  if (mode == 1) return {2.0f, 3.0f};
  return {2.0f, 4.0f};
}

// Fenwick tree over block positions, one per channel and bin.
std::atomic<int32_t>* TreeOf(FineTuneWorkArea& a, int c, int64_t bin) {
  return a.keptBefore + (c * kBins + bin) * (a.blockCount + 1);
}

void TreeAdd(std::atomic<int32_t>* tree, int64_t count, int64_t position) {
  for (int64_t i = position + 1; i <= count; i += i & -i) tree[i].fetch_add(1);
}

// Kept blocks before `position` that have been recorded so far: never more
// than the final number.
int64_t TreePrefix(const std::atomic<int32_t>* tree, int64_t position) {
  int64_t sum = 0;
  for (int64_t i = position; i > 0; i -= i & -i) sum += tree[i].load();
  return sum;
}

uint8_t BlockShareOf(FilterEngine& engine, const Image& source, const Image* auxiliary, int32_t mode,
                     GrowingMemoryStack* stack) {
  return engine.AutoFineTuneBlocks(source, auxiliary, mode, stack);
}

// Frees the call's work area on every exit.
struct WorkAreaRelease {
  explicit WorkAreaRelease(FineTuneWorkArea& area) : a(area) {}
  ~WorkAreaRelease() {
    Free(a.blocks);
    Free(a.binValues[0][0].values);
    if (a.results != nullptr) {
      for (int64_t i = 0; i < a.blockCount; ++i) a.results[i].~FineTuneBlockResult();
      Free(a.results);
    }
    if (a.keptBefore != nullptr) {
      const int64_t n = 27 * (a.blockCount + 1);
      for (int64_t i = 0; i < n; ++i) a.keptBefore[i].~atomic();
      Free(a.keptBefore);
    }
    a.blocks = nullptr;
    a.results = nullptr;
    a.keptBefore = nullptr;
    for (auto& channel : a.binValues)
      for (FineTuneBinList& list : channel) list = FineTuneBinList{};
    a.blockCount = 0;
  }
  FineTuneWorkArea& a;
};

}  // namespace

uint8_t FilterEngine::AutoFineTune(const Image& image, int32_t mode, const Image* second, float* outR,
                                   float* outG, float* outB, GrowingMemoryStack* stacks) {
  std::unique_ptr<GrowingMemoryStack[]> ownStacks;
  if (stacks == nullptr) {
    ownStacks.reset(new GrowingMemoryStack[kMaxStacks]);
    stacks = ownStacks.get();
  }
  ClearCancel();
  ResetProgress();
  // Without a profile there is nothing to compare the blocks with and no
  // equalizer to fit: a failure, not an empty success.
  if (profile == nullptr) return 0;
  FineTuneWorkArea& a = aftState;
  const bool usable = image.HoldsPixels();
  const int64_t rows = usable ? image.height / kBlock : 0;
  const int64_t columns = usable ? image.width / kBlock : 0;
  a.blockCount = rows * columns;
  a.blockSize = kBlock;
  WorkAreaRelease release(a);

  const int64_t count = a.blockCount;
  const int64_t stride = (count + 3) / 4 * 4;
  a.blocks = static_cast<FineTuneBlock*>(Malloc(std::max<int64_t>(count, 1) * int64_t(sizeof(FineTuneBlock)),
                                                kTagAftBlocks));
  float* values = static_cast<float*>(Malloc(std::max<int64_t>(27 * stride, 1) * 4, kTagAftValues));
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < kBins; ++j) a.binValues[c][j] = {0, values + (c * kBins + j) * stride};
  a.results = static_cast<FineTuneBlockResult*>(
      Malloc(std::max<int64_t>(count, 1) * int64_t(sizeof(FineTuneBlockResult)), kTagAftBlocks));
  for (int64_t i = 0; i < count; ++i) {
    FineTuneBlockResult* r = new (&a.results[i]) FineTuneBlockResult;
    r->kept.store(0);
  }
  a.keptBefore = static_cast<std::atomic<int32_t>*>(Malloc(27 * (count + 1) * 4, kTagAftBlocks));
  for (int64_t i = 0; i < 27 * (count + 1); ++i) new (&a.keptBefore[i]) std::atomic<int32_t>(0);

  {
    std::vector<int64_t> perm(static_cast<size_t>(count));
    RandomPermutation(perm.data(), count);
    for (int64_t j = 0; j < rows; ++j)
      for (int64_t k = 0; k < columns; ++k)
        a.blocks[perm[static_cast<size_t>(j * columns + k)]] = {kBlock * j, kBlock * k, kBlock, kBlock};
  }
  a.nextBlock.store(0);

  const int64_t threads = ClampProcessorCount(WorkerThreadCount.load());
  std::vector<std::unique_ptr<FilterWorker>> workers;
  std::vector<bool> started;
  for (int64_t k = 0; k + 1 < threads; ++k) {
    auto worker = std::make_unique<FilterWorker>();
    worker->mode = fwmAutoFineTuneBlocks;
    worker->engine = this;
    worker->source = &image;
    worker->auxiliary = second;
    worker->blockParam = mode;
    worker->stack = &stacks[k + 1];
    worker->blockShare = BlockShareOf;
    // A thread the system refuses simply takes no blocks: the others share
    // its part through the common counter.
    started.push_back(worker->Start());
    workers.push_back(std::move(worker));
  }
  uint8_t result = 0;
  try {
    result = AutoFineTuneBlocks(image, second, mode, &stacks[0]);
  } catch (...) {
    Cancel();
    for (auto& worker : workers) worker->Wait();
    throw;
  }
  for (size_t k = 0; k < workers.size(); ++k) {
    workers[k]->Wait();
    if (!started[k]) continue;
    // A worker that died on an exception lost the block it held.
    if (workers[k]->Failed() || workers[k]->succeeded == 0) result = 0;
  }
  workers.clear();
  // A cancel that arrived while the last blocks were being measured still
  // counts: the caller asked for the profile to stay as it was.
  if (PollCancel()) result = 0;

  if (result == 1) {
    for (int64_t i = 0; i < count; ++i) {
      const FineTuneBlockResult& r = a.results[i];
      if (r.kept.load() == 0) continue;
      if (a.binValues[0][r.bin[0]].count >= kBinLimit && a.binValues[1][r.bin[1]].count >= kBinLimit &&
          a.binValues[2][r.bin[2]].count >= kBinLimit)
        continue;
      for (int c = 0; c < 3; ++c) {
        FineTuneBinList& list = a.binValues[c][r.bin[c]];
        list.values[list.count++] = r.ratio[c];
      }
    }
  }

  ProfileEqualizer& eq = profile->equalizer;
  if (result == 1 && (mode == 0 || mode == 1)) {
    eq.SaveUndo();
    for (int c = 0; c < 3; ++c) FitBlockRatios(a.binValues[c], eq.points[c], mode);
    for (int c = 0; c < 3; ++c) AutoCompleteChannel(eq.points[c], 0);
  }
  if (result == 1 && mode == 2 && outR != nullptr && outG != nullptr && outB != nullptr) {
    float* outs[3] = {outR, outG, outB};
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      int64_t n = 0;
      for (int j = 0; j < kBins; ++j) {
        const FineTuneBinList& list = a.binValues[c][j];
        const float scale = eq.points[c][j].scale;
        if (scale == 0.0f || list.count <= 2) continue;
        sum += double(FindQuantile(list.values, list.count, 0.66f)) / double(scale);
        ++n;
      }
      *outs[c] = n > 0 ? static_cast<float>(sum / static_cast<double>(n)) : -1.0f;
    }
  }
  return result;
}

uint8_t FilterEngine::AutoFineTuneBlocks(const Image& image, const Image* second, int32_t mode,
                                         GrowingMemoryStack* stack) {
  FineTuneWorkArea& a = aftState;
  const ModeLimits limits = LimitsOf(mode);
  ScratchFrame frame(stack);
  const int64_t bytes = kBlock * kBlock * 4;
  float* first[3] = {};
  float* other[3] = {};
  frame.Allocate(kTagAftScratch, &first[0], bytes, &first[1], bytes, &first[2], bytes, &other[0], bytes, &other[1],
                 bytes, &other[2], bytes, nullptr);
  Image blockImage;
  Image secondImage;
  // Also the body of worker threads: a share without a profile fails
  // before it takes a block.
  if (profile == nullptr || PollCancel()) return 0;
  const float share = a.blockCount > 0 ? 1.0f / static_cast<float>(a.blockCount) : 0.0f;
  const NoiseProfile& prof = *profile;
  uint8_t result = 0;
  while (!PollCancel()) {
    const int64_t index = AtomicAdd64(&a.nextBlock, 1);
    if (index >= a.blockCount) {
      result = 1;
      break;
    }
    AddProgress(share);
    const FineTuneBlock& blk = a.blocks[index];
    if (!image.CopyRect(blk.x, blk.y, blk.w, blk.h, blockImage, image.bitDepth)) continue;
    bool d0 = false, d1 = false, d2 = false;
    blockImage.DominantLevelFlags(d0, d1, d2);
    if (d0 || d1 || d2) continue;
    blockImage.CopyToFloat(first[0], first[1], first[2]);
    float mean[3] = {0.0f, 0.0f, 0.0f};
    blockImage.Mean(mean[0], mean[1], mean[2]);
    int64_t bin[3];
    bool full = true;
    for (int c = 0; c < 3; ++c) {
      bin[c] = BrightnessBin(mean[c]);
      full = full && TreePrefix(TreeOf(a, c, bin[c]), index) >= kBinLimit;
    }
    if (full) continue;

    BandStatistics stats[3];
    const int order[3] = {1, 0, 2};  // green first: most blocks fail there
    float u = 1.0f;
    bool rejected = false;
    for (int step = 0; step < 3 && !rejected; ++step) {
      const int c = order[step];
      MeasureBandStatistics(first[c], kBlock, kBlock, stats[c], 2, 2, stack);
      u *= BlockNoiseLikeness(stats[c], prof.bandStats[c], prof.blockDispersion[c], limits.lo, limits.hi);
      if (mode != 2 && step < 2 && u < 0.5f) rejected = true;
    }
    if (rejected) continue;
    if (mode == 2 && BlockWithinProfile(stats[1], prof.bandStats[1]) > 0.5f &&
        BlockWithinProfile(stats[2], prof.bandStats[2]) > 0.5f &&
        BlockWithinProfile(stats[0], prof.bandStats[0]) > 0.5f)
      u = 1.0f;
    if (!(u >= 0.5f)) continue;
    if (second != nullptr) {
      // The difference of two shots of the same scene holds the noise of
      // both: its level must lie between one shot's and twice that.
      if (!second->CopyRect(blk.x, blk.y, blk.w, blk.h, secondImage, second->bitDepth)) continue;
      secondImage.CopyToFloat(other[0], other[1], other[2]);
      bool agrees = true;
      for (int c = 0; c < 3 && agrees; ++c) {
        for (int64_t i = 0; i < kBlock * kBlock; ++i) other[c][i] -= first[c][i];
        BandStatistics difference;
        MeasureBandStatistics(other[c], kBlock, kBlock, difference, 2, 0, stack);
        for (int b = 0; b < 2; ++b) {
          const float p = stats[c][4 + b];
          const float q = difference[4 + b];
          if (!(p <= q && q <= 2.0f * p)) agrees = false;
        }
      }
      if (!agrees) continue;
    }
    if (!(u > 0.5f)) continue;
    FineTuneBlockResult& r = a.results[index];
    for (int c = 0; c < 3; ++c) {
      r.ratio[c] = stats[c][4] / prof.bandStats[c][4];
      r.bin[c] = static_cast<int8_t>(bin[c]);
    }
    r.kept.store(1);
    for (int c = 0; c < 3; ++c) TreeAdd(TreeOf(a, c, bin[c]), a.blockCount, index);
  }
  return result;
}
