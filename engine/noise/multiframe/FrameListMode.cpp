#include "noise/multiframe/FrameListMode.h"

#include <cstring>

#include "core/errors/ErrorLog.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"
#include "core/memory/GrowingMemoryStack.h"
#include "noise/filter/FilterEngine.h"
#include "noise/multiframe/FilterFrameList.h"
#include "noise/multiframe/MultiFrameSettings.h"

namespace {

const char* const kBadInput = "Error: Incorrect Input Data. Frame is not filtered.";

bool SameLayout(const Image& a, const Image& b) {
  return a.HoldsPixels() && a.width == b.width && a.height == b.height && a.singlePlane == b.singlePlane &&
         a.bitDepth == b.bitDepth && a.layoutCode == b.layoutCode;
}

// A view of rows [first, first + rows) of an image, sharing its planes.
void FieldView(const Image& image, int64_t first, int64_t rows, int32_t field, Image& view) {
  const int64_t offset = first * image.width * image.bytesPerSample;
  auto at = [&](uint8_t* plane) { return plane == nullptr ? nullptr : plane + offset; };
  view.Attach(at(image.plane[0]), at(image.plane[1]), at(image.plane[2]), at(image.alphaPlane), image.width, rows,
              image.bitDepth, image.singlePlane);
  view.contentFingerprint = image.contentFingerprint;
  view.layoutCode = field;
}

}  // namespace

bool RunFrameListMode(FilterEngine& engine, Image* const* frames, Image& destination) {
  engine.ClearCancel();
  engine.SetProgress(0.0f);
  if (engine.frameList == nullptr || frames == nullptr || engine.profile == nullptr || engine.preset == nullptr ||
      engine.baseParams == nullptr) {
    return false;
  }
  // The tables of a run hold 11 frames: larger radii are refused before any
  // frame is read.
  const int32_t I = engine.frameList->radius;
  if (I < 0 || I > MultiFrameSettings::kMaxRadius) {
    LogError(kBadInput, nullptr, -1);
    return false;
  }
  for (int32_t k = 0; k <= 2 * I; ++k) {
    if (frames[k] == nullptr) {
      LogError(kBadInput, nullptr, -1);
      return false;
    }
  }
  // The output must not be one of the frames it is computed from.
  for (int32_t k = 0; k <= 2 * I; ++k) {
    if (frames[k] == &destination || (destination.plane[0] != nullptr && frames[k]->plane[0] == destination.plane[0])) {
      LogError(kBadInput, nullptr, -1);
      return false;
    }
  }
  const Image& middle = *frames[I];
  const Image& first = *frames[0];
  if (!middle.HoldsPixels() || !IsValidBitDepth(middle.bitDepth)) {
    LogError(kBadInput, nullptr, -1);
    return false;
  }

  // Too small to filter: the frame as it is.
  const int64_t minHeight = middle.layoutCode == 3 ? 80 : 40;
  if (first.width < 40 || first.height < minHeight) {
    destination.CopyFrom(middle);
    return true;
  }
  // Every frame like frame 0.
  for (int32_t k = 2 * I; k >= 0; --k) {
    if (!SameLayout(*frames[k], first)) {
      LogError(kBadInput, nullptr, -1);
      destination.CopyFrom(middle);
      return false;
    }
  }

  // The kept scratch stacks.
  if (engine.frameStacks == nullptr) engine.frameStacks = new GrowingMemoryStack[FilterEngine::kMaxStacks];

  // The reference, then the pairs (I + j, I - j).
  const Image* ordered[2 * MultiFrameSettings::kMaxRadius + 1];
  ordered[0] = &middle;
  for (int32_t j = 1; j <= I; ++j) {
    ordered[2 * j - 1] = frames[I + j];
    ordered[2 * j] = frames[I - j];
  }

  // The destination like frame I, its opacity carried over.
  destination.Allocate(middle.width, middle.height, middle.bitDepth, middle.singlePlane, middle.alphaPlane != nullptr,
                       false);
  if (middle.alphaPlane != nullptr) {
    std::memcpy(destination.alphaPlane, middle.alphaPlane, static_cast<size_t>(middle.PlaneBytes()));
  }
  destination.layoutCode = middle.layoutCode;

  if (middle.layoutCode != 3) return FilterFrameList(engine, ordered, destination, engine.frameStacks);

  // Two fields stored one after the other, filtered as two lists.
  const int64_t half = middle.height / 2;
  bool result = false;
  for (int32_t field = 1; field <= 2; ++field) {
    const int64_t firstRow = field == 1 ? 0 : half;
    Image views[2 * MultiFrameSettings::kMaxRadius + 1];
    const Image* viewList[2 * MultiFrameSettings::kMaxRadius + 1];
    for (int32_t k = 0; k <= 2 * I; ++k) {
      FieldView(*ordered[k], firstRow, half, field, views[k]);
      viewList[k] = &views[k];
    }
    Image out;
    FieldView(destination, firstRow, half, field, out);
    result = FilterFrameList(engine, viewList, out, engine.frameStacks);
    if (!result) break;
  }
  destination.layoutCode = middle.layoutCode;
  return result;
}
