/*
 * Ranks window centres by the RMS of what remains after subtracting a local mean, then repeatedly
 * takes the smoothest one left. A roughness map and a brightness map are built once with box
 * means. Each pick overwrites entries of the roughness map with kExcluded, around itself and, once
 * its brightness bin is full, over that whole bin. As entries are only raised, picks come out in
 * order of roughness.
 */
#include "noise/measure/UniformCandidates.h"

#include <algorithm>
#include <cmath>

#include "core/memory/Memory.h"
#include "noise/stages/LineMeanFilter.h"

namespace {

constexpr uint32_t kTagCandidatePlanes = 0x55434E44;
constexpr float kExcluded = 10000.0f;
constexpr float kHalfPi = 1.5707964f;

// Box mean: horizontal radius rx, then vertical radius ry; `tmp` is scratch.
void BoxMean(const float* src, float* dst, float* tmp, int64_t w, int64_t h, int64_t rx, int64_t ry) {
  LineMeanFilter horizontal;
  horizontal.Setup(w, h, 0.0f);
  LineMeanFilter vertical;
  vertical.Setup(w, h, kHalfPi);
  horizontal.Apply(src, tmp, rx);
  vertical.Apply(tmp, dst, ry);
}

// Frees on every exit from the scope; copying is deleted because two owners would free the same
// block twice.
struct Buffer {
  explicit Buffer(int64_t bytes) : data(Malloc(bytes, kTagCandidatePlanes)) {}
  ~Buffer() { Free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  void* data;
};

}  // namespace

void FindUniformCandidates(const float* plane, int64_t width, int64_t height, int64_t cx, int64_t cy, int64_t nb,
                           int64_t per, int64_t* columns, int64_t* rows, float* roughness, float* brightness) {
  const int64_t slots = per > 0 && nb > 0 ? per * nb : 0;
  for (int64_t i = 0; i < slots; ++i) {
    columns[i] = -1;
    rows[i] = -1;
    roughness[i] = -1.0f;
    brightness[i] = -1.0f;
  }
  if (slots == 0 || cx < 0 || cy < 0 || width <= 2 * cx || height <= 2 * cy) return;

  const int64_t n = width * height;
  Buffer high(n * 4), rough(n * 4), mean(n * 4), tmp(n * 4);
  Buffer counts(nb * 8);
  float* H = static_cast<float*>(high.data);
  float* Rg = static_cast<float*>(rough.data);
  float* Mn = static_cast<float*>(mean.data);
  float* T = static_cast<float*>(tmp.data);
  int64_t* binCount = static_cast<int64_t*>(counts.data);

  // Half the mean window radius, at least 1: cx = cy = 16 gives 8.
  const int64_t e = std::max<int64_t>((cx + cy) / 4, 1);
  // Rg holds the local mean only until the squared residual in H is averaged into it.
  BoxMean(plane, Rg, T, width, height, e, e);
  for (int64_t i = 0; i < n; ++i) {
    H[i] = plane[i] - Rg[i];
    H[i] = H[i] * H[i];
  }
  BoxMean(H, Rg, T, width, height, cx, cy);
  for (int64_t i = 0; i < n; ++i) Rg[i] = std::sqrt(Rg[i]);
  BoxMean(plane, Mn, T, width, height, cx, cy);
  for (int64_t b = 0; b < nb; ++b) binCount[b] = 0;

  for (int64_t slot = 0; slot < slots; ++slot) {
    float best = kExcluded;
    int64_t bx = -1, by = -1;
    // Only centres whose window lies inside the plane are scanned. With the strict comparison,
    // ties go to the largest y, then the largest x.
    for (int64_t y = height - cy - 1; y >= cy; --y) {
      const float* row = Rg + y * width;
      for (int64_t x = width - cx - 1; x >= cx; --x) {
        // NaN never compares smaller, so a window over non-finite samples
        // is never chosen.
        if (row[x] < best) {
          best = row[x];
          bx = x;
          by = y;
        }
      }
    }
    // Nothing below kExcluded is left; the remaining slots keep their -1.
    if (bx < 0) break;
    const float level = Mn[by * width + bx];
    columns[slot] = bx;
    rows[slot] = by;
    roughness[slot] = best;
    brightness[slot] = level;

    for (int64_t y = std::max<int64_t>(by - cy, 0); y <= std::min(by + cy, height - 1); ++y)
      for (int64_t x = std::max<int64_t>(bx - cx, 0); x <= std::min(bx + cx, width - 1); ++x)
        Rg[y * width + x] = kExcluded;

    // The bin of a level that is not a number (or far out of range) is
    // clamped rather than converted, which would be undefined.
    const float position = static_cast<float>(nb) * level / 256.0f;
    // With nb = 8, a level of 100 gives position 3.125 and so bin 3, covering 96 to 128.
    int64_t b = 0;
    if (position >= static_cast<float>(nb - 1))
      b = nb - 1;
    else if (position > 0.0f)
      b = static_cast<int64_t>(position);
    // The full bin's brightness range is taken out, so later slots go to other bins. The first and
    // last bins are open-ended to match the clamping above.
    if (++binCount[b] == per) {
      const float lower = static_cast<float>(b) * 256.0f / static_cast<float>(nb);
      const float upper = static_cast<float>(b + 1) * 256.0f / static_cast<float>(nb);
      const bool openBelow = b == 0;
      const bool openAbove = b == nb - 1;
      for (int64_t i = 0; i < n; ++i) {
        const float m = Mn[i];
        if ((openBelow || m >= lower) && (openAbove || m <= upper)) Rg[i] = kExcluded;
      }
    }
  }
}
