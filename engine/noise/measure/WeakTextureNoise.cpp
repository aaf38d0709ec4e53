// Reading a picture's quiet spots: blocks spread over the image, measured on
// the engine's workers, their local levels pooled per channel, brightness
// bin and band, and turned into the bounds the check of a profile uses.

#include "noise/measure/WeakTextureNoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/image/ColourSpace.h"
#include "core/image/Image.h"
#include "core/threads/DVThread.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/stages/NoiseMaps.h"

namespace {

constexpr int64_t kSide = WeakTextureNoise::kBlockSide;
constexpr int64_t kArea = kSide * kSide;

// One of the engine's workers measuring blocks beside the calling thread.
class BlockWorker : public DVThread {
 public:
  explicit BlockWorker(std::function<void()> work) : work(std::move(work)) {}
  ~BlockWorker() override { Wait(); }
  void run() override { work(); }

 private:
  std::function<void()> work;
};

// Runs `work` on the calling thread and on up to jobs - 1 more of the
// engine's workers; each copy takes jobs from a common counter until none
// are left, so a thread the system refuses only leaves its share to the
// others. False when a worker died on an exception (its job half done); an
// exception on the calling thread stops the others (`next` is run to the
// end) and is passed on.
bool RunOnWorkers(int64_t jobs, std::atomic<int64_t>& next, const std::function<void()>& work) {
  const int64_t threads = std::min(ClampProcessorCount(WorkerThreadCount.load()), jobs);
  std::vector<std::unique_ptr<BlockWorker>> workers;
  std::vector<bool> started;
  for (int64_t k = 0; k + 1 < threads; ++k) {
    auto worker = std::make_unique<BlockWorker>(work);
    started.push_back(worker->Start());
    workers.push_back(std::move(worker));
  }
  try {
    work();
  } catch (...) {
    next.store(jobs);
    for (auto& worker : workers) worker->Wait();
    throw;
  }
  bool failed = false;
  for (size_t k = 0; k < workers.size(); ++k) {
    workers[k]->Wait();
    failed = failed || (started[k] && workers[k]->Failed());
  }
  return !failed;
}

}  // namespace

bool WeakTextureNoise::Measure(const FilterEngine& engine, const Image& image) {
  for (auto& channel : bin)
    for (auto& level : channel)
      for (Estimate& e : level) e = Estimate();
  blocksUsed = 0;
  confidence = coarseConfidence = 1.0f;
  for (float& n : neighbourCorrelation) n = -1.0f;
  blocks.clear();
  chosen = 0;
  const NoiseProfile* profile = engine.profile;
  if (profile == nullptr || profile->hasProfile != 1 || !image.HoldsPixels()) return false;
  // The picture must hold kMinBlocks blocks side by side, however many
  // overlapping places its grid has.
  if ((image.width / kSide) * (image.height / kSide) < kMinBlocks) return false;
  const int64_t total = GridPlaces(image.width) * GridPlaces(image.height);
  const int64_t count = std::min(total, kMaxBlocks);
  // Each record and band gets room for its largest share from every block;
  // the pool is written before it is read, so it is not cleared.
  int64_t size = 0;
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) {
      base[r][k] = size;
      size += count * LevelsPerBand(k);
    }
  if (static_cast<int64_t>(pool.size()) < size) pool.resize(static_cast<size_t>(size));
  // The finest band's neighbour correlations of the RGB channels, beside
  // their levels.
  const int64_t finest = LevelsPerBand(0);
  if (static_cast<int64_t>(neighbourPool.size()) < 3 * count * finest)
    neighbourPool.resize(static_cast<size_t>(3 * count * finest));
  chosen = count;
  if (!MeasureRecords(engine, image, 0, 3)) return false;
  blocksUsed = static_cast<int64_t>(blocks.size());
  if (blocksUsed < kMinBlocks) return false;

  // Per RGB channel, brightness bin and band: the quantile over the bin's
  // blocks, each on its own on the engine's workers (the finest band's,
  // the largest, first).
  constexpr int64_t kJobs = 3 * kBins * kBands;
  std::atomic<int64_t> next{0};
  const auto quantiles = [&] {
    std::vector<float> gather;
    for (int64_t job = next.fetch_add(1); job < kJobs; job = next.fetch_add(1)) {
      const int k = static_cast<int>(job / (3 * kBins));
      const int c = static_cast<int>(job / kBins % 3);
      const int64_t j = job % kBins;
      gather.clear();
      int64_t members = 0, lost = 0;
      const float* values = pool.data() + base[c][k];
      for (const Block& b : blocks) {
        if (BrightnessBin(b.mean[c]) != j || b.count[c][k] == 0) continue;
        ++members;
        lost += b.lost[c][k];
        gather.insert(gather.end(), values + b.start[c][k], values + b.start[c][k] + b.count[c][k]);
      }
      // Windows their noise took over the clipped code widen the quantile.
      const float widening =
          gather.empty() ? 1.0f : static_cast<float>(gather.size() + lost) / static_cast<float>(gather.size());
      if (members >= kMinBlocks)
        bin[c][j][k] = Bound(gather.data(), static_cast<int64_t>(gather.size()), k, widening);
    }
  };
  if (!RunOnWorkers(kJobs, next, quantiles)) return false;
  BoundAcrossBrightness(bin);
  BoundCoarseBands(*profile, count);
  confidence = Confidence(bin);
  coarseConfidence = std::min(confidence, Confidence(bin, 1));
  return true;
}

void WeakTextureNoise::TrustWider(float trustScale) {
  confidence = Confidence(bin, 0, trustScale);
  coarseConfidence = std::min(confidence, Confidence(bin, 1, trustScale));
}

bool WeakTextureNoise::MeasureWorkingChannels(const FilterEngine& engine, const Image& image) {
  if (blocksUsed < kMinBlocks || engine.profile == nullptr) return false;
  return MeasureRecords(engine, image, 3, kRecords);
}

bool WeakTextureNoise::MeasureRecords(const FilterEngine& engine, const Image& image, int firstRecord,
                                      int lastRecord) {
  const NoiseProfile* profile = engine.profile;
  const int64_t columns = GridPlaces(image.width);
  const int64_t total = columns * GridPlaces(image.height);
  const int64_t count = chosen;
  const int32_t space = IsValidColourSpace(profile->colourSpace) ? profile->colourSpace : 0;
  const float* gaussian = Gaussian().meanPerQuantile;
  const int64_t finest = LevelsPerBand(0);
  float weights[kBands][3][3];
  for (int k = 0; k < kBands; ++k) NoiseMapBandWeights(engine, k, weights[k]);
  // Levels are kept over the profile's band means, so that every later
  // comparison is a plain ratio.
  float scale[kRecords][kBands];
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) {
      const float mean = profile->bandStats[r][BandStatistics::Mean(k)];
      scale[r][k] = mean > 0.0f && std::isfinite(mean) && gaussian[k] > 0.0f ? gaussian[k] / mean : -1.0f;
      if (r >= firstRecord && r < lastRecord) measuredMean[r][k] = scale[r][k] > 0.0f ? mean : 0.0f;
    }
  // The first pass chooses from the grid; a later one reads the kept blocks.
  const bool choosing = firstRecord == 0;
  const int64_t jobs = choosing ? count : static_cast<int64_t>(blocks.size());
  // Every block has a fixed share of the pool, so that the blocks can be
  // measured on the engine's workers in any order and still be kept, and
  // read, in grid order: the result does not depend on the thread count.
  std::vector<Block> measured(static_cast<size_t>(choosing ? count : 0));
  std::vector<uint8_t> kept(static_cast<size_t>(jobs), 0);
  std::atomic<int64_t> next{0};
  const auto measureBlocks = [&] {
    std::vector<float> planes(static_cast<size_t>(6 * kArea));
    WindowNoiseScale windowScale;
    windowScale.SetCurves(profile->equalizer, weights);
    std::vector<float> scratch(static_cast<size_t>(WorkFloats()));
    // Per RGB channel and for any of them (the working channels mix all
    // three): where the block's samples are clipped.
    constexpr int64_t kClipTable = (kSide + 1) * (kSide + 1);
    std::vector<int32_t> clipTables(static_cast<size_t>(4 * kClipTable));
    bool hasClipped[4];
    float* p[6];
    for (int r = 0; r < 6; ++r) p[r] = planes.data() + r * kArea;
    Image cut;
    for (int64_t job = next.fetch_add(1); job < jobs; job = next.fetch_add(1)) {
      Block& block = choosing ? measured[static_cast<size_t>(job)] : blocks[static_cast<size_t>(job)];
      const int64_t i = choosing ? job : block.grid;
      // Evenly over the grid in row-major order.
      const int64_t index = i * total / count;
      const int64_t bx = (index % columns) * kGridStep, by = (index / columns) * kGridStep;
      if (!image.CopyRect(bx, by, kSide, kSide, cut, image.bitDepth)) continue;
      if (choosing) {
        bool clipped[3];
        cut.DominantLevelFlags(clipped[0], clipped[1], clipped[2]);
        if (clipped[0] || clipped[1] || clipped[2]) continue;
      }
      // Only the tables this pass reads: one per RGB record, one for the
      // working channels together.
      for (int c = 0; c < 4; ++c) {
        const bool read = c < 3 ? c >= firstRecord && c < lastRecord : lastRecord > 3;
        hasClipped[c] = read && ClippedSamples(cut, c, clipTables.data() + c * kClipTable);
      }
      cut.CopyToFloat(p[0], p[1], p[2]);
      if (choosing) {
        block.grid = i;
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
          double sum = 0.0;
          for (int64_t j = 0; j < kArea; ++j) sum += p[c][j];
          block.mean[c] = static_cast<float>(sum / double(kArea));
          finite = finite && std::isfinite(block.mean[c]);
        }
        if (!finite) continue;
      }
      windowScale.SetBlock(p[0], p[1], p[2], block.mean);
      if (lastRecord > 3) ColourSpaceTable.forward[space](p[0], p[1], p[2], p[3], p[4], p[5], kArea);
      for (int r = firstRecord; r < lastRecord; ++r) {
        windowScale.SetRecord(r);
        float* out[kBands];
        for (int k = 0; k < kBands; ++k) {
          block.start[r][k] = i * LevelsPerBand(k);
          out[k] = pool.data() + base[r][k] + block.start[r][k];
        }
        int64_t counts[kBands];
        float* neighbours = r < 3 ? neighbourPool.data() + (r * count + i) * finest : nullptr;
        const int table = r < 3 ? r : 3;
        BlockBandLevels(p[r], out, counts, scratch.data(), neighbours,
                        hasClipped[table] ? clipTables.data() + table * kClipTable : nullptr,
                        r < 3 ? block.lost[r] : nullptr, &windowScale);
        for (int k = 0; k < kBands; ++k) {
          block.count[r][k] = scale[r][k] > 0.0f ? counts[k] : 0;
          for (int64_t j = 0; j < block.count[r][k]; ++j) out[k][j] *= scale[r][k];
        }
      }
      kept[static_cast<size_t>(job)] = 1;
    }
  };
  // A worker that died on an exception left its block half measured.
  if (!RunOnWorkers(jobs, next, measureBlocks)) return false;
  if (choosing) {
    blocks.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
      if (kept[static_cast<size_t>(i)]) blocks.push_back(measured[static_cast<size_t>(i)]);
    return true;
  }
  // A kept block the second pass could not cut again (memory) says nothing
  // of the working channels.
  for (size_t b = 0; b < blocks.size(); ++b)
    if (!kept[b])
      for (int r = firstRecord; r < lastRecord; ++r)
        for (int k = 0; k < kBands; ++k) blocks[b].count[r][k] = 0;
  return true;
}

void WeakTextureNoise::BoundCoarseBands(const NoiseProfile& profile, int64_t count) {
  const int64_t finest = LevelsPerBand(0);
  for (int c = 0; c < 3; ++c) {
    neighbourCorrelation[c] = -1.0f;
    // Pooled over the quiet windows of every measured bin: those at or
    // below the bin's quiet level.
    double num = 0.0, den = 0.0;
    const float* values = pool.data() + base[c][0];
    for (const Block& b : blocks) {
      const Estimate& e = bin[c][BrightnessBin(b.mean[c])][0];
      if (!(e.quiet >= 0.0f)) continue;
      const float* neighbours = neighbourPool.data() + c * count * finest + b.start[c][0];
      AddQuietCorrelation(values + b.start[c][0], neighbours, b.count[c][0], e.quiet, num, den);
    }
    if (!(den > 0.0)) continue;
    neighbourCorrelation[c] = static_cast<float>(num / den);
    const float mean0 = profile.bandStats[c][BandStatistics::Mean(0)];
    for (auto& level : bin[c]) {
      if (!(level[0].bound >= 0.0f)) continue;
      for (int k = 1; k < kBands; ++k) {
        const float mean = profile.bandStats[c][BandStatistics::Mean(k)];
        const float ratio = BandRatio(neighbourCorrelation[c], k);
        if (!(mean > 0.0f) || !(ratio > 0.0f)) continue;
        const float held = level[0].bound * mean0 * ratio * kShapeTolerance / mean;
        // A coarse band with too few windows of its own in the bin is held
        // by the finest band alone.
        level[k].bound = level[k].bound >= 0.0f ? std::min(level[k].bound, held) : held;
      }
    }
  }
}

void WeakTextureNoise::RecordRatios(const FilterEngine& engine, Estimate ratio[kRecords][kBands],
                                    int firstRecord) const {
  for (int r = 0; r < kRecords; ++r)
    for (int k = 0; k < kBands; ++k) ratio[r][k] = Estimate();
  const NoiseProfile* profile = engine.profile;
  if (profile == nullptr || blocks.empty()) return;
  float weights[kBands][3][3];
  for (int k = 0; k < kBands; ++k) NoiseMapBandWeights(engine, k, weights[k]);
  // Each record and band on its own, on the engine's workers.
  const int first = std::max(firstRecord, 0);
  const int64_t jobs = static_cast<int64_t>(kRecords - first) * kBands;
  std::atomic<int64_t> next{0};
  const auto quantiles = [&] {
    std::vector<float> gather;
    for (int64_t job = next.fetch_add(1); job < jobs; job = next.fetch_add(1)) {
      const int r = first + static_cast<int>(job / kBands);
      const int k = static_cast<int>(job % kBands);
      gather.clear();
      const float* values = pool.data() + base[r][k];
      // The pool holds levels over the band mean they were measured against;
      // the profile may have been corrected since.
      const float mean = profile->bandStats[r][BandStatistics::Mean(k)];
      if (!(measuredMean[r][k] > 0.0f) || !(mean > 0.0f) || !std::isfinite(mean)) continue;
      const float rescale = measuredMean[r][k] / mean;
      for (const Block& b : blocks) {
        // What the equalizer expects at the block's brightness; the working
        // channels mix the RGB curves as the filter's noise maps do.
        const float relative =
            WindowNoiseScale::ExpectedLevel(profile->equalizer, r, k, b.mean, weights[k][r < 3 ? 0 : r - 3]);
        // A block the profile expects no noise in says nothing about it.
        if (!(relative > 0.0f) || !std::isfinite(relative)) continue;
        const float inverse = rescale / relative;
        for (int64_t j = 0; j < b.count[r][k]; ++j) gather.push_back(values[b.start[r][k] + j] * inverse);
      }
      ratio[r][k] = Bound(gather.data(), static_cast<int64_t>(gather.size()), k);
    }
  };
  // A worker that died leaves its ratios unmeasured (-1), which lowers
  // nothing.
  RunOnWorkers(jobs, next, quantiles);
}
