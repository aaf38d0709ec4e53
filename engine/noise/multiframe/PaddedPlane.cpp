/*
 * Lays out a plane with its border in one block of memory: Init works out the sizes, the caller
 * allocates blockSize bytes, Attach places sample (0, 0) in them, and MirrorBorders fills the
 * border once the samples are there.
 */
#include "noise/multiframe/PaddedPlane.h"

#include <cstring>

namespace {

int64_t RoundUp16(int64_t v) { return (v + 15) / 16 * 16; }

}  // namespace

void PaddedPlane::Init(int64_t w, int64_t h, int64_t b, int64_t bytes) {
  block = nullptr;
  origin = nullptr;
  width = w;
  height = h;
  border = b;
  sampleBytes = bytes;
  stride = RoundUp16(bytes * (w + 2 * b));
  rowBytes = w * bytes;
  blockSize = stride * (h + 2 * b) + 16;
}

void PaddedPlane::Attach(void* memory) {
  block = static_cast<uint8_t*>(memory);
  // Skips the border rows and the left border, then rounds up: stride 128, border 8 and 1-byte
  // samples give 1032, so 1040. The 16 spare bytes in blockSize make up for this rounding.
  origin = block + RoundUp16((stride + sampleBytes) * border);
}

void PaddedPlane::Reset() {
  block = nullptr;
  blockSize = 0;
  origin = nullptr;
  width = height = border = stride = sampleBytes = rowBytes = 0;
}

void MirrorBorders(PaddedPlane& p, int64_t n) {
  const int64_t w = p.width;
  const int64_t h = p.height;
  const int64_t s = p.sampleBytes;
  if (w <= 0 || h <= 0 || p.origin == nullptr) return;
  // A plane too small to mirror n samples repeats its far edge instead of
  // reading outside itself.
  auto mirror = [](int64_t i, int64_t size) {
    if (size == 1) return int64_t{0};
    const int64_t period = 2 * (size - 1);
    // Folds indices back and forth between the edges: with size 4 the period is 6, so -2 becomes 4
    // and then 2.
    i %= period;
    if (i < 0) i += period;
    return i < size ? i : period - i;
  };
  for (int64_t k = 1; k <= n; ++k) {
    std::memcpy(p.Row(-k), p.Row(mirror(k, h)), static_cast<size_t>(p.rowBytes));
    std::memcpy(p.Row(h - 1 + k), p.Row(mirror(h - 1 - k, h)), static_cast<size_t>(p.rowBytes));
  }
  for (int64_t y = -n; y < h + n; ++y) {
    uint8_t* row = p.Row(y);
    for (int64_t m = 1; m <= n; ++m) {
      std::memcpy(row - m * s, row + mirror(m, w) * s, static_cast<size_t>(s));
      std::memcpy(row + (w - 1 + m) * s, row + mirror(w - 1 - m, w) * s, static_cast<size_t>(s));
    }
  }
}
