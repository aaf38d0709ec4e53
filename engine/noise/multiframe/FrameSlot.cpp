/*
 * Holds the pyramids of a frame list and the factors that undo the overlap of tent-weighted
 * blocks. Configure either keeps a matching slot and recounts which entries are in use, or frees
 * everything, allocates the levels for each entry and calls BuildNormalisation. That step relies
 * on the size, bit depth and block grid set just before it. Fingerprints start at 0 after a new
 * layout, so no entry matches a frame until its pyramid has been built.
 */
#include "noise/multiframe/FrameSlot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/image/Image.h"
#include "core/memory/Memory.h"
#include "core/simd/SimdArray.h"
#include "noise/multiframe/TentWeightTables.h"

namespace {

constexpr uint32_t kTagPyramidLevel = 0x4D46504C;
constexpr uint32_t kTagNormPlane = 0x4D464E50;
constexpr uint32_t kTagNormRows = 0x4D464E52;

// Both kinds of block are later released through the same Free call in FreeBuffers.
void* AllocateLevel(int64_t bytes, bool pinned) {
  return pinned ? MallocPinned(bytes, kTagPyramidLevel) : Malloc(bytes, kTagPyramidLevel);
}

// Accumulator bytes per sample: 16-bit sums for 8-bit frames, 32-bit
// integer sums for 16-bit frames, floats for float frames.
int64_t AccumulatorBytes(int32_t bitDepth) { return bitDepth == BitDepth8 ? 2 : 4; }

}  // namespace

FrameSlot::FrameSlot()
    : fingerprints{},
      useCounts{},
      lock(nullptr),
      pinned(0),
      width(0),
      height(0),
      entryCount(0),
      otherCount(0),
      levelCount(0),
      bitDepth(0),
      blocksX{},
      blocksY{},
      normRows(nullptr) {
  // Configure calls FreeBuffers before its first allocation, so the planes need a defined empty
  // state from the start.
  for (FramePyramid& p : pyramids) {
    for (PaddedPlane& level : p.levels) level.Reset();
  }
  for (auto& f : fingerprints) f.store(0);
  normPlane.Reset();
  CreateCriticalRegion(&lock);
}

FrameSlot::~FrameSlot() {
  FreeBuffers();
  DeleteCriticalRegion(&lock);
}

void FrameSlot::FreeBuffers() {
  for (FramePyramid& p : pyramids) {
    for (PaddedPlane& level : p.levels) {
      // The Reset after each Free drops the old pointer, so a repeated call, such as the one from
      // the destructor, does not free a block twice.
      Free(level.block);
      level.Reset();
    }
  }
  for (auto& f : fingerprints) f.store(0);
  for (int64_t& c : useCounts) c = 0;
  Free(normPlane.block);
  normPlane.Reset();
  Free(normRows);
  normRows = nullptr;
  width = height = entryCount = otherCount = levelCount = 0;
  bitDepth = 0;
}

bool FrameSlot::Configure(const Image& reference, const Image* const* others, int64_t count, bool usePinned) {
  if (count < 0 || count >= kMaxEntries || reference.width < 1 || reference.height < 1) {
    // More frames than the tables hold: the slot stays empty, and no
    // pyramid can be built in it.
    FreeBuffers();
    return true;
  }
  // levelCount is 0 in an emptied slot, which therefore never passes as a match.
  const bool same = width == reference.width && height == reference.height && bitDepth == reference.bitDepth &&
                    otherCount == count && (pinned != 0) == usePinned && levelCount > 0;
  if (same) {
    for (int64_t& c : useCounts) c = 0;
    auto use = [this](const Image& frame) {
      const uint32_t fp = frame.contentFingerprint;
      // 0 marks an entry without a frame, so a frame with fingerprint 0 would otherwise be counted
      // on an empty entry.
      if (fp == 0) return;
      for (int64_t e = 0; e < entryCount; ++e) {
        if (fingerprints[e].load() == fp) {
          ++useCounts[e];
          return;
        }
      }
    };
    for (int64_t k = 0; k < count; ++k) use(*others[k]);
    use(reference);
    return false;
  }

  FreeBuffers();
  width = reference.width;
  height = reference.height;
  bitDepth = reference.bitDepth;
  otherCount = count;
  pinned = usePinned ? 1 : 0;
  entryCount = count + 1;
  int64_t w = width;
  int64_t h = height;
  int64_t level = 0;
  for (;;) {
    // Level 0 is allocated whatever its size; further levels follow while both sides are at least
    // 16. A 720 x 480 frame gets five levels, the last 45 x 30, because the next would be 22 x 15.
    for (int64_t e = 0; e < entryCount; ++e) {
      PaddedPlane& plane = pyramids[e].levels[level];
      plane.Init(w, h, kBorder, 1);
      plane.Attach(AllocateLevel(plane.blockSize, usePinned));
    }
    // Rounded up so that the grid covers the whole level: 45 samples need 3 blocks.
    blocksX[level] = (w + 15) / 16;
    blocksY[level] = (h + 15) / 16;
    w /= 2;
    h /= 2;
    ++level;
    if (w < 16 || h < 16 || level >= FramePyramid::kMaxLevels) break;
  }
  levelCount = level;
  for (auto& f : fingerprints) f.store(0);
  for (int64_t& c : useCounts) c = 0;
  BuildNormalisation();
  return true;
}

void FrameSlot::BuildNormalisation() {
  Free(normPlane.block);
  normPlane.Reset();
  Free(normRows);
  normRows = nullptr;
  // No whole 16 x 16 block fits, so normRows stays null.
  if (width < 16 || height < 16) return;

  const int64_t bytes = AccumulatorBytes(bitDepth);
  normPlane.Init(width, height, kBorder, bytes);
  normPlane.Attach(Malloc(normPlane.blockSize, kTagNormPlane));
  std::memset(normPlane.block, 0, static_cast<size_t>(normPlane.blockSize));
  normRows = static_cast<uint8_t**>(Malloc(height * int64_t(sizeof(uint8_t*)), kTagNormRows));

  // Row pointers for rows -8 .. height + 7.
  std::vector<uint8_t*> rows(static_cast<size_t>(height + 16));
  // The border of 8 makes rows -8 and height + 7 addressable. Entry i is row i - 8, so rows.data()
  // + y starts at row y - 8.
  for (int64_t i = 0; i < height + 16; ++i) rows[static_cast<size_t>(i)] = normPlane.Row(i - 8);

  // Every window of the block grid adds the tent to the samples it covers.
  const TentWeightTables& tent = TentWeights();
  alignas(32) uint8_t ones8[32 * 32];
  alignas(32) uint16_t ones16[32 * 32];
  alignas(32) float onesFloat[32 * 32];
  // Accumulating blocks of ones leaves the plain sum of the tent weights at each sample.
  std::memset(ones8, 1, sizeof ones8);
  for (int i = 0; i < 32 * 32; ++i) {
    ones16[i] = 1;
    onesFloat[i] = 1.0f;
  }
  const int64_t bx = blocksX[0];
  const int64_t by = blocksY[0];
  for (int64_t r = 0; r < by; ++r) {
    // The last window is moved back to fit: at height 100 the rows start at 0, 16, ..., 80 and
    // then 84, not 96. It overlaps its neighbour more, and the sums built here include that.
    const int64_t y = std::min<int64_t>(16 * r, height - 16);
    uint8_t* const* windowRows = rows.data() + y;  // row y - 8
    for (int64_t c = 0; c < bx; ++c) {
      const int64_t x = std::min<int64_t>(16 * c, width - 16);
      if (bitDepth == BitDepth8) {
        AccumulateTentBlock8(ones8, 32, tent.weights16, reinterpret_cast<uint16_t* const*>(windowRows), x - 8);
      } else if (bitDepth == BitDepth16) {
        AccumulateTentBlock16(ones16, 32, tent.weights32, reinterpret_cast<uint32_t* const*>(windowRows), x - 8);
      } else {
        AccumulateTentBlockFloat(onesFloat, 32, tent.weightsFloat, reinterpret_cast<float* const*>(windowRows), x - 8);
      }
    }
  }

  // Sums become the factors that turn accumulated sums back into means.
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = normPlane.Row(y);
    for (int64_t x = 0; x < width; ++x) {
      if (bitDepth == BitDepth8) {
        // The factor is about 65536 / sum: a sum of 256 gives 65664 / 256 = 256 after truncation.
        uint16_t* s = reinterpret_cast<uint16_t*>(row) + x;
        *s = static_cast<uint16_t>(65664u / (*s != 0 ? *s : 1u));
      } else if (bitDepth == BitDepth16) {
        // 2^32 does not fit into 32 bits, so a value just above 2^31 is divided and the quotient
        // doubled. The factor is about 2^32 / sum.
        uint32_t* s = reinterpret_cast<uint32_t*>(row) + x;
        *s = (0x80000040u / (*s != 0 ? *s : 1u)) * 2u;
      } else {
        float* s = reinterpret_cast<float*>(row) + x;
        *s = 1.0f / *s;
      }
    }
  }

  // Equal rows share one row of memory.
  std::vector<int64_t> distinct;
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = normPlane.Row(y);
    normRows[y] = row;
    // Each row is compared only with the first row of each distinct kind. normRows points into
    // normPlane and owns no rows, so the two must be rebuilt together.
    for (int64_t k : distinct) {
      if (std::memcmp(normPlane.Row(k), row, static_cast<size_t>(normPlane.rowBytes)) == 0) {
        normRows[y] = normPlane.Row(k);
        break;
      }
    }
    if (normRows[y] == row) distinct.push_back(y);
  }
}
