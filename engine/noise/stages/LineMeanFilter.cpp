#include "noise/stages/LineMeanFilter.h"

#include "core/simd/SimdArray.h"
#include "core/simd/SimdWide.h"
#include "noise/stages/LineMeanFilterWide.h"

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

// Scratch planes of the calling thread for the transposed passes; they grow
// to the largest plane seen and stay for the next call.
float* ThreadScratch(int64_t floats) {
  thread_local std::vector<float> scratch;
  if (static_cast<int64_t>(scratch.size()) < floats) scratch.resize(static_cast<size_t>(floats));
  return scratch.data();
}

// The start phase a line filter of this angle takes from a plane's phase:
// a shallow line steps along the columns from the first (the last when
// mirrored), a steep one along the rows; rows and columns have none.
int64_t StartPhaseOf(float angle, LinePhase phase) {
  const float halfPi = 1.5707964f;
  if (std::fabs(angle) < 0.01f || std::fabs(halfPi - angle) < 0.01f) return 0;
  const bool mirrored = angle > halfPi;
  const float a = mirrored ? 3.1415927f - angle : angle;
  const bool shallow = static_cast<double>(a) <= 0.7853981633974483;
  if (shallow) return (mirrored ? phase.lastColumn : phase.firstColumn) & 1;
  return (mirrored ? phase.lastRow : phase.firstRow) & 1;
}

}  // namespace

void LineMeanFilter::Setup(int64_t planeWidth, int64_t planeHeight, float planeAngle, LinePhase phase) {
  const int64_t planePhase = StartPhaseOf(planeAngle, phase);
  // The tables depend on nothing else: a filter kept for the next tile of
  // the same size and phase is ready as it is.
  if (prepared && planeWidth == width && planeHeight == height && planeAngle == angle && planePhase == startPhase) {
    return;
  }
  prepared = true;
  width = planeWidth;
  height = planeHeight;
  angle = planeAngle;
  startPhase = planePhase;
  horizontal = 0;
  vertical = 0;
  stepCount = 0;
  lineCount = 0;
  steps.clear();
  lines.clear();
  for (SweepTable& table : sweepTables) table.radius = -1;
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
  // Step i is step i + phase of the larger plane's lines, whose offsets
  // start at its first (or last) sample; moved back so that off[0] is 0.
  auto offsetAt = [slope](int64_t i) { return static_cast<int64_t>(static_cast<float>(i) * slope + 0.75f); };
  const int64_t base = offsetAt(startPhase);
  for (int64_t i = 0; i < n; ++i) off[i] = offsetAt(i + startPhase) - base;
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
  // Room for either phase's lines (their last offsets differ by one at
  // most), so that tiles alternating between them reuse the table.
  if (lines.capacity() < static_cast<size_t>(lineCount + 1)) lines.reserve(static_cast<size_t>(lineCount + 1));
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
  BoxMeanRowsPlane(src, dst, width, height, r, scale, ThreadScratch(16 * width));
}

void LineMeanFilter::ApplyColumns(const float* src, float* dst, int64_t r) const {
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  if (height > r) {
    BoxMeanColumnsPlane(src, dst, width, height, r, scale, ThreadScratch(width));
    return;
  }
  for (int64_t x = 0; x < width; ++x) MirroredRunningMean(src + x, dst + x, height, width, r, scale);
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

}  // namespace

// The windows of the steep sweep that run off the plane. For row y the
// window of column c spans rows top .. bottom; it is whole for columns
// [xa, xb). A truncated window holds the rows p whose sample lies on the
// plane: 0 <= c - off(y) + off(p) < w. The offsets never decrease, so those
// rows are one run of [top, bottom], found by two binary searches.
const LineMeanFilter::SweepTable& LineMeanFilter::TableFor(int64_t w, int64_t h, int64_t r) const {
  for (const SweepTable& table : sweepTables) {
    if (table.radius == r) return table;
  }
  SweepTable& table = sweepTables[nextSweepTable];
  nextSweepTable = 1 - nextSweepTable;
  const int64_t* off = offsets.data();
  table.radius = r;
  table.xa.assign(static_cast<size_t>(h), 0);
  table.xb.assign(static_cast<size_t>(h), 0);
  table.first.assign(static_cast<size_t>(h), 0);
  table.counts.clear();
  for (int64_t y = 0; y < h; ++y) {
    const int64_t top = std::max<int64_t>(y - r, 0);
    const int64_t bottom = std::min(y + r, h - 1);
    const int64_t xa = std::min(off[y] - off[top], w);
    const int64_t xb = std::max(w - (off[bottom] - off[y]), xa);
    table.xa[y] = xa;
    table.xb[y] = xb;
    table.first[y] = static_cast<int64_t>(table.counts.size());
    const int64_t* windowBegin = off + top;
    const int64_t* windowEnd = off + bottom + 1;
    auto held = [&](int64_t column) {
      const int64_t* from = std::lower_bound(windowBegin, windowEnd, off[y] - column);
      const int64_t* to = std::lower_bound(from, windowEnd, w + off[y] - column);
      table.counts.push_back(static_cast<float>(to - from));
    };
    for (int64_t c = 0; c < xa; ++c) held(c);
    for (int64_t c = xb; c < w; ++c) held(c);
  }
  return table;
}

// Lines in steep form, all at once, row by row. Along a steep line the row
// advances by one per step, and in each row the lines present are a run of
// consecutive line numbers (line j sits at column j + off(y)). So one running
// sum per line, updated a whole row at a time, gives every window: the row
// entering the windows is added to its run of lines, the row leaving them is
// subtracted, and the output row is the sums of its run divided by the
// number of samples each window holds. That number is the window's length
// except near a line's ends, where the window is truncated.
void LineMeanFilter::SweepSteep(const float* src, float* dst, int64_t w, int64_t h, int64_t r,
                                float* sums) const {
  const int64_t* off = offsets.data();
  const int64_t total = w + off[h - 1];
  const SweepTable& table = TableFor(w, h, r);
  // The wide sweep indexes its sums with 32-bit lanes.
  if (SimdWide::Enabled() && total + 16 < (int64_t(1) << 31)) {
    const SteepSweep sweep{src,           dst,           w, h, r, off, mirroredForm, table.xa.data(), table.xb.data(),
                           table.first.data(), table.counts.data()};
    SweepSteepWide(sweep, sums);
    return;
  }
  std::memset(sums, 0, static_cast<size_t>(total) * sizeof(float));
  auto rowOf = [&](int64_t y) { return (mirroredForm ? h - 1 - y : y) * w; };
  // Line numbers of a row's samples start at -off(y); stored from the first line.
  auto runOf = [&](int64_t y) { return off[h - 1] - off[y]; };
  for (int64_t y = 0; y < std::min(r, h); ++y) AddArrays(sums + runOf(y), src + rowOf(y), sums + runOf(y), w);
  for (int64_t y = 0; y < h; ++y) {
    if (y + r < h) AddArrays(sums + runOf(y + r), src + rowOf(y + r), sums + runOf(y + r), w);
    if (y - r - 1 >= 0) SubtractArrays(sums + runOf(y - r - 1), src + rowOf(y - r - 1), sums + runOf(y - r - 1), w);
    const float* s = sums + runOf(y);
    float* out = dst + rowOf(y);
    const int64_t top = std::max<int64_t>(y - r, 0);
    const int64_t bottom = std::min(y + r, h - 1);
    const int64_t xa = table.xa[y];
    const int64_t xb = table.xb[y];
    // Full windows are scaled by 1 / n like the row and column means; the
    // truncated ones are divided by what they hold.
    ScaleArray(s + xa, out + xa, xb - xa, 1.0f / static_cast<float>(bottom - top + 1));
    const float* counts = table.counts.data() + table.first[y];
    DivideArrays(s, counts, out, xa);
    DivideArrays(s + xb, counts + xa, out + xb, w - xb);
  }
}

void LineMeanFilter::ApplyLines(const float* src, float* dst, int64_t r) const {
  if (stepCount <= 0) return;
  const int64_t area = width * height;
  if (steepForm) {
    SweepSteep(src, dst, width, height, r, ThreadScratch(lineCount + 16));
  } else {
    // A shallow line is a steep one of the transposed plane.
    float* t = ThreadScratch(2 * area + lineCount + 16);
    Transpose(src, t, width, height);
    SweepSteep(t, t + area, height, width, r, t + 2 * area);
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
