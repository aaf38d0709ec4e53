#include "noise/LineMeanFilter.h"

#include "core/SimdArray.h"

#include <emmintrin.h>
#include <xmmintrin.h>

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
  steepForm = !shallow;
  mirroredForm = mirrored;
  offsets.assign(static_cast<size_t>(n), 0);
  std::vector<int64_t>& off = offsets;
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
  // Walking the lines from the last to the first, both bounds only rise.
  int64_t first = 0;
  int64_t end = 0;
  for (int64_t j = m - 1; j >= firstLine; --j) {
    while (first < n && off[first] < -j) ++first;
    while (end < n && off[end] < m - j) ++end;
    Line& line = lines[static_cast<size_t>(j - firstLine)];
    line.start = shallow ? j * width : j;
    line.first = first;
    line.count = end - first;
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

namespace {

// dst (h wide, w high) = src (w wide, h high) transposed, in 4 x 4 blocks.
void Transpose(const float* src, float* dst, int64_t w, int64_t h) {
  int64_t y = 0;
  for (; y + 4 <= h; y += 4) {
    int64_t x = 0;
    for (; x + 4 <= w; x += 4) {
      __m128 r0 = _mm_loadu_ps(src + (y + 0) * w + x);
      __m128 r1 = _mm_loadu_ps(src + (y + 1) * w + x);
      __m128 r2 = _mm_loadu_ps(src + (y + 2) * w + x);
      __m128 r3 = _mm_loadu_ps(src + (y + 3) * w + x);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(dst + (x + 0) * h + y, r0);
      _mm_storeu_ps(dst + (x + 1) * h + y, r1);
      _mm_storeu_ps(dst + (x + 2) * h + y, r2);
      _mm_storeu_ps(dst + (x + 3) * h + y, r3);
    }
    for (; x < w; ++x) {
      for (int64_t i = 0; i < 4; ++i) dst[x * h + y + i] = src[(y + i) * w + x];
    }
  }
  for (; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) dst[x * h + y] = src[y * w + x];
  }
}

// Scratch planes of the calling thread for the transposed passes; they grow
// to the largest plane seen and stay for the next call.
float* ThreadScratch(int64_t floats) {
  thread_local std::vector<float> scratch;
  if (static_cast<int64_t>(scratch.size()) < floats) scratch.resize(static_cast<size_t>(floats));
  return scratch.data();
}

}  // namespace

// Lines in steep form, all at once, row by row. Along a steep line the row
// changes by one per step, so the window of the sample at (x, y) takes from
// row y + d the sample at column x + off(y + d) - off(y): a shift that is the
// same for the whole row. Every output row is therefore a sum of up to
// 2r + 1 shifted source rows, divided by the number of terms that fall on the
// plane, which is exactly the window truncated at the line's ends.
void LineMeanFilter::SweepSteep(const float* src, float* dst, int64_t w, int64_t h, int64_t r) const {
  const int64_t* off = offsets.data();
  std::vector<const float*> rows(static_cast<size_t>(2 * r + 1));
  std::vector<int64_t> shifts(static_cast<size_t>(2 * r + 1));
  for (int64_t Y = 0; Y < h; ++Y) {
    const int64_t y = mirroredForm ? h - 1 - Y : Y;
    int64_t terms = 0;
    int64_t lowest = 0;
    int64_t highest = 0;
    for (int64_t d = -r; d <= r; ++d) {
      if (y + d < 0 || y + d >= h) continue;
      const int64_t sourceRow = mirroredForm ? Y - d : Y + d;
      const int64_t shift = off[y + d] - off[y];
      rows[terms] = src + sourceRow * w + shift;
      shifts[terms] = shift;
      lowest = std::min(lowest, shift);
      highest = std::max(highest, shift);
      ++terms;
    }
    float* out = dst + Y * w;
    const int64_t xlo = std::min(-lowest, w);
    const int64_t xhi = std::max(w - highest, xlo);
    const __m128 count = _mm_set1_ps(static_cast<float>(terms));
    int64_t x = xlo;
    // Four independent vectors per step keep the adds and divisions in
    // flight together.
    for (; x + 16 <= xhi; x += 16) {
      __m128 s0 = _mm_loadu_ps(rows[0] + x);
      __m128 s1 = _mm_loadu_ps(rows[0] + x + 4);
      __m128 s2 = _mm_loadu_ps(rows[0] + x + 8);
      __m128 s3 = _mm_loadu_ps(rows[0] + x + 12);
      for (int64_t t = 1; t < terms; ++t) {
        const float* row = rows[t] + x;
        s0 = _mm_add_ps(s0, _mm_loadu_ps(row));
        s1 = _mm_add_ps(s1, _mm_loadu_ps(row + 4));
        s2 = _mm_add_ps(s2, _mm_loadu_ps(row + 8));
        s3 = _mm_add_ps(s3, _mm_loadu_ps(row + 12));
      }
      _mm_storeu_ps(out + x, _mm_div_ps(s0, count));
      _mm_storeu_ps(out + x + 4, _mm_div_ps(s1, count));
      _mm_storeu_ps(out + x + 8, _mm_div_ps(s2, count));
      _mm_storeu_ps(out + x + 12, _mm_div_ps(s3, count));
    }
    for (; x + 4 <= xhi; x += 4) {
      __m128 sum = _mm_loadu_ps(rows[0] + x);
      for (int64_t t = 1; t < terms; ++t) sum = _mm_add_ps(sum, _mm_loadu_ps(rows[t] + x));
      _mm_storeu_ps(out + x, _mm_div_ps(sum, count));
    }
    auto scalar = [&](int64_t column) {
      float sum = 0.0f;
      int64_t used = 0;
      for (int64_t t = 0; t < terms; ++t) {
        const int64_t at = column + shifts[t];
        if (at < 0 || at >= w) continue;
        sum = sum + rows[t][column];
        ++used;
      }
      out[column] = sum / static_cast<float>(used);
    };
    for (; x < xhi; ++x) scalar(x);
    for (int64_t c = 0; c < xlo; ++c) scalar(c);
    for (int64_t c = xhi; c < w; ++c) scalar(c);
  }
}

void LineMeanFilter::ApplyLines(const float* src, float* dst, int64_t r) const {
  if (stepCount <= 0) return;
  if (steepForm) {
    SweepSteep(src, dst, width, height, r);
  } else {
    // A shallow line is a steep one of the transposed plane.
    const int64_t area = width * height;
    float* t = ThreadScratch(2 * area);
    Transpose(src, t, width, height);
    SweepSteep(t, t + area, height, width, r);
    Transpose(t + area, dst, height, width);
  }
  // A line shorter than the window: every sample gets the whole line's mean.
  for (const Line& line : lines) {
    const int64_t count = line.count;
    if (count <= 0 || count >= 2 * r + 1) continue;
    const int64_t* step = steps.data() + line.first;
    double total = 0.0;
    for (int64_t p = 0; p < count; ++p) total += src[line.start + step[p]];
    const float mean = static_cast<float>(total / static_cast<double>(count));
    for (int64_t p = 0; p < count; ++p) dst[line.start + step[p]] = mean;
  }
}
