#include "noise/LineMeanFilter.h"

#include "core/SimdArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reflection about the first and last elements without repeating them; for
// windows wider than the sequence the reflection repeats with period
// 2 (n - 1), so no index ever leaves 0 .. n - 1.
inline int64_t Reflect(int64_t i, int64_t n) {
  if (n <= 1) return 0;
  if (i >= 0 && i < n) return i;
  const int64_t period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// Mirrored running mean along one sequence of n samples `stride` apart.
void MirroredRunningMean(const float* x, float* out, int64_t n, int64_t stride, int64_t r, float scale) {
  auto at = [&](int64_t i) { return x[Reflect(i, n) * stride]; };
  float inner = 0.0f;
  for (int64_t i = 1; i <= r; ++i) inner += at(i);
  float s = x[0] + 2.0f * inner;
  for (int64_t p = 0; p < n; ++p) {
    out[p * stride] = s * scale;
    s = s - at(p - r) + at(p + r + 1);
  }
}

}  // namespace

void LineMeanFilter::Setup(int64_t planeWidth, int64_t planeHeight, float planeAngle) {
  width = planeWidth;
  height = planeHeight;
  angle = planeAngle;
  horizontal = 0;
  vertical = 0;
  stepCount = 0;
  lineCount = 0;
  steps.clear();
  lines.clear();
  const float halfPi = 1.5707964f;
  if (std::fabs(planeAngle) < 0.01f) {
    horizontal = 1;
    return;
  }
  if (std::fabs(halfPi - planeAngle) < 0.01f) {
    vertical = 1;
    return;
  }
  const bool mirrored = planeAngle > halfPi;
  const float a = mirrored ? 3.1415927f - planeAngle : planeAngle;
  // The single-precision pi/4 lies above the double threshold, so 45 and 135
  // degrees take the steep form; both forms give the same diagonals.
  const bool shallow = static_cast<double>(a) <= 0.7853981633974483;
  // Along the main axis: length n, across it: m lines' worth of positions.
  const int64_t n = shallow ? width : height;
  const int64_t m = shallow ? height : width;
  if (n <= 0 || m <= 0) return;
  const float slope = shallow ? std::tan(a) : std::tan(halfPi - a);
  std::vector<int64_t> off(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) off[i] = static_cast<int64_t>(static_cast<float>(i) * slope + 0.75f);
  stepCount = n;
  steps.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    if (shallow) {
      steps[i] = mirrored ? (off[i] + 1) * width - i - 1 : i + width * off[i];
    } else {
      steps[i] = mirrored ? off[i] + width * (height - 1 - i) : i * width + off[i];
    }
  }
  // Line j is identified by its position across the main axis at step 0; it
  // holds step i while 0 <= j + off(i) < m. The offsets never decrease, so
  // the steps a line holds are one run.
  const int64_t firstLine = -off[n - 1];
  lineCount = m - firstLine;
  lines.resize(static_cast<size_t>(lineCount));
  for (int64_t j = firstLine; j < m; ++j) {
    Line& line = lines[static_cast<size_t>(j - firstLine)];
    line.start = shallow ? j * width : j;
    // First step with j + off >= 0 and first with j + off >= m, found by
    // binary search on the non-decreasing offsets.
    line.first = std::lower_bound(off.begin(), off.end(), -j) - off.begin();
    int64_t end = std::lower_bound(off.begin(), off.end(), m - j) - off.begin();
    line.count = end - line.first;
  }
}

void LineMeanFilter::Apply(const float* src, float* dst, int64_t radius) const {
  if (width <= 0 || height <= 0) return;
  if (radius <= 0) {
    std::memcpy(dst, src, static_cast<size_t>(width * height) * sizeof(float));
    return;
  }
  if (horizontal) {
    ApplyRows(src, dst, radius);
  } else if (vertical) {
    ApplyColumns(src, dst, radius);
  } else {
    ApplyLines(src, dst, radius);
  }
}

void LineMeanFilter::ApplyRows(const float* src, float* dst, int64_t r) const {
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  if (width <= r) {
    // Too short for a single reflection: the general mirror keeps every read
    // inside the row.
    for (int64_t y = 0; y < height; ++y) MirroredRunningMean(src + y * width, dst + y * width, width, 1, r, scale);
    return;
  }
  if (r == 1 && width % 4 == 0 && width >= 12) {
    for (int64_t y = 0; y < height; ++y) BoxMean3Tap(src + y * width, dst + y * width, width, scale);
    return;
  }
  int64_t y = 0;
  for (; y + 3 <= height; y += 3) BoxMeanRows3(src + y * width, dst + y * width, width, r, width, scale);
  for (; y < height; ++y) MirroredRunningMean(src + y * width, dst + y * width, width, 1, r, scale);
}

void LineMeanFilter::ApplyColumns(const float* src, float* dst, int64_t r) const {
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  int64_t x = 0;
  if (height > r) {
    const int64_t last = (height - 1) * width;
    for (; x + 8 <= width; x += 8) BoxMeanColumns8(src + x, dst + x, dst + x + last, r, width, height, scale);
    for (; x + 4 <= width; x += 4) BoxMeanColumns4(src + x, dst + x, dst + x + last, r, width, height, scale);
  }
  for (; x < width; ++x) MirroredRunningMean(src + x, dst + x, height, width, r, scale);
}

void LineMeanFilter::ApplyLines(const float* src, float* dst, int64_t r) const {
  std::vector<float> buffer(static_cast<size_t>(stepCount));
  for (const Line& line : lines) {
    const int64_t count = line.count;
    if (count <= 0) continue;
    const int64_t* step = steps.data() + line.first;
    const int64_t base = line.start;
    for (int64_t p = 0; p < count; ++p) buffer[p] = src[base + step[p]];
    if (count < 2 * r + 1) {
      // A line shorter than the window: every sample gets the whole line's
      // mean.
      double total = 0.0;
      for (int64_t p = 0; p < count; ++p) total += buffer[p];
      const float mean = static_cast<float>(total / static_cast<double>(count));
      for (int64_t p = 0; p < count; ++p) dst[base + step[p]] = mean;
      continue;
    }
    // Window p - r .. p + r truncated to the line; the sum runs in double so
    // that long lines do not drift.
    double sum = 0.0;
    const int64_t initial = std::min(r, count - 1);
    for (int64_t p = 0; p <= initial; ++p) sum += buffer[p];
    for (int64_t p = 0; p < count; ++p) {
      const int64_t lo = std::max<int64_t>(0, p - r);
      const int64_t hi = std::min(count - 1, p + r);
      dst[base + step[p]] = static_cast<float>(sum / static_cast<double>(hi - lo + 1));
      if (p + r + 1 < count) sum += buffer[p + r + 1];
      if (p - r >= 0) sum -= buffer[p - r];
    }
  }
}
