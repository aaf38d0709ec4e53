#pragma once
// The pyramids of one frame list, kept between calls so that a frame that
// stays in a sliding list is not analysed again (found by its content
// fingerprint), and the normalisation plane of the tent-window
// reconstruction for the slot's frame size.

#include <atomic>
#include <cstdint>

#include "core/threads/CriticalRegion.h"
#include "noise/multiframe/FramePyramid.h"

class Image;

struct FrameSlot {
  // The reference and up to 10 other frames: the frame radius is at most 5.
  static constexpr int kMaxEntries = 11;
  static constexpr int64_t kBorder = 8;

  FrameSlot();
  ~FrameSlot();
  FrameSlot(const FrameSlot&) = delete;
  FrameSlot& operator=(const FrameSlot&) = delete;

  // Frees every level buffer, the normalisation plane and its row table;
  // the slot is then empty.
  void FreeBuffers();
  // Sets the slot up for a frame list: `others` (otherCount frames) and the
  // reference. A slot of the same size, bit depth, count and pinned kind is
  // kept and only its use counts are rebuilt; otherwise it is laid out anew
  // (all pyramids forgotten, normalisation rebuilt). Returns true when it
  // was laid out anew. A count outside 0..10 leaves the slot empty.
  bool Configure(const Image& reference, const Image* const* others, int64_t otherCount, bool usePinned);
  // Rebuilds normPlane and normRows for the slot's size and bit depth.
  void BuildNormalisation();

  FramePyramid pyramids[kMaxEntries];
  // Content fingerprint of the frame each entry holds, 0 when none; read
  // without the lock and written only once a pyramid is complete.
  std::atomic<uint32_t> fingerprints[kMaxEntries];
  int64_t useCounts[kMaxEntries];
  CriticalRegion lock;
  uint8_t pinned;
  int64_t width;
  int64_t height;
  int64_t entryCount;
  int64_t otherCount;
  int64_t levelCount;
  int32_t bitDepth;
  int64_t blocksX[FramePyramid::kMaxLevels];
  int64_t blocksY[FramePyramid::kMaxLevels];
  PaddedPlane normPlane;
  uint8_t** normRows;
};
