#include "noise/multiframe/BuildFramePyramid.h"

#include "core/image/Image.h"
#include "core/simd/SimdArray.h"
#include "noise/multiframe/FrameSlot.h"
#include "noise/multiframe/MultiFrameContext.h"

namespace {

// Level 0: grey = (R + 2G + B) / 4 on the 0..255 scale; a single-plane
// image gives its one plane three times.
void GreyLevel(const Image& image, PaddedPlane& level) {
  const int p1 = image.singlePlane ? 0 : 1;
  const int p2 = image.singlePlane ? 0 : 2;
  const int64_t w = level.width;
  for (int64_t y = 0; y < level.height; ++y) {
    const int64_t at = y * image.width;
    uint8_t* out = level.Row(y);
    if (image.bitDepth == BitDepth8) {
      RGB2Grey8(image.plane[0] + at, image.plane[p1] + at, image.plane[p2] + at, out, w);
    } else if (image.bitDepth == BitDepth16) {
      const uint16_t* const* planes = reinterpret_cast<const uint16_t* const*>(image.plane);
      RGB2Grey16(planes[0] + at, planes[p1] + at, planes[p2] + at, out, w);
    } else {
      const float* const* planes = reinterpret_cast<const float* const*>(image.plane);
      RGB2GreyFloat(planes[0] + at, planes[p1] + at, planes[p2] + at, out, w);
    }
  }
}

// Level L from level L - 1: truncated mean of each 2 x 2 block; an odd last
// column or row of the finer level is not used.
void HalveLevel(const PaddedPlane& fine, PaddedPlane& coarse) {
  for (int64_t y = 0; y < coarse.height; ++y) {
    const uint8_t* a = fine.Row(2 * y);
    const uint8_t* b = fine.Row(2 * y + 1);
    uint8_t* out = coarse.Row(y);
    for (int64_t x = 0; x < coarse.width; ++x) {
      const unsigned sum = unsigned(a[2 * x]) + a[2 * x + 1] + b[2 * x] + b[2 * x + 1];
      out[x] = static_cast<uint8_t>(sum >> 2);
    }
  }
}

}  // namespace

FramePyramid* BuildFramePyramid(FrameSlot& slot, const Image& image, MultiFrameContext* context) {
  if (slot.levelCount <= 0) return nullptr;
  const uint32_t fp = image.contentFingerprint;
  if (fp != 0) {
    for (int64_t e = 0; e < slot.entryCount; ++e) {
      if (slot.fingerprints[e].load(std::memory_order_acquire) == fp) return &slot.pyramids[e];
    }
  }

  int64_t entry = -1;
  EnterCriticalRegion(slot.lock);
  for (int64_t e = 0; e < slot.entryCount; ++e) {
    if (slot.useCounts[e] == 0) {
      slot.useCounts[e] = 1;
      // Nobody finds the entry's old frame while it is being overwritten.
      slot.fingerprints[e].store(0, std::memory_order_release);
      entry = e;
      break;
    }
  }
  ExitCriticalRegion(slot.lock);
  // The list never holds more frames than entries, so a free entry exists
  // whenever the slot was configured for this list.
  if (entry < 0) return nullptr;

  FramePyramid& pyramid = slot.pyramids[entry];
  GreyLevel(image, pyramid.levels[0]);
  for (int64_t level = 1; level < slot.levelCount; ++level) {
    MirrorBorders(pyramid.levels[level - 1], FrameSlot::kBorder);
    HalveLevel(pyramid.levels[level - 1], pyramid.levels[level]);
  }
  MirrorBorders(pyramid.levels[slot.levelCount - 1], FrameSlot::kBorder);
  slot.fingerprints[entry].store(fp, std::memory_order_release);
  if (context != nullptr) context->pyramidBuilds.fetch_add(1);
  return &pyramid;
}
