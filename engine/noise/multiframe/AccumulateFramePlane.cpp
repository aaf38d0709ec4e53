/*
 * Builds the output by overlap-add in a rolling buffer. For each row of blocks AccumulatePlane
 * clears the ring rows its windows newly reach, adds the weighted windows, then normalises and
 * writes the rows the next row of blocks cannot touch. The order matters, because a cleared row
 * reuses the memory of the image row 32 above it. The overloads of Accumulate and WriteRow follow
 * the sample type, and their sum type has to agree with AccBytes and the slot's normalisation
 * rows.
 */
#include "noise/multiframe/AccumulateFramePlane.h"

#include <algorithm>
#include <cstring>

#include "core/simd/SimdArray.h"
#include "noise/multiframe/BlockMotion.h"
#include "noise/multiframe/FrameSlot.h"
#include "noise/multiframe/PaddedPlane.h"
#include "noise/multiframe/TentWeightTables.h"

namespace {

constexpr int64_t kRing = 32;
constexpr int64_t kBorder = 8;

int64_t AccBytes(ImageBitDepth depth) { return depth == BitDepth8 ? 2 : 4; }

// Mirror about the edge sample, kept inside the plane for any index.
int64_t MirrorIndex(int64_t t, int64_t n) {
  if (t < 0) t = -t;
  if (t >= n) t = 2 * n - 2 - t;
  // Needed for small planes: with n = 16, index 31 mirrors to -1 and is held at 0.
  return std::clamp<int64_t>(t, 0, n - 1);
}

// Strides in samples.
void Accumulate(const uint8_t* in, int64_t stride, void* const* rows, int64_t offset) {
  AccumulateTentBlock8(in, stride, TentWeights().weights16, reinterpret_cast<uint16_t* const*>(rows), offset);
}
void Accumulate(const uint16_t* in, int64_t stride, void* const* rows, int64_t offset) {
  AccumulateTentBlock16(in, stride, TentWeights().weights32, reinterpret_cast<uint32_t* const*>(rows), offset);
}
void Accumulate(const float* in, int64_t stride, void* const* rows, int64_t offset) {
  AccumulateTentBlockFloat(in, stride, TentWeights().weightsFloat, reinterpret_cast<float* const*>(rows), offset);
}

void WriteRow(const void* sums, const uint8_t* factors, uint8_t* out, int64_t n) {
  MulHi16ToBytes(static_cast<const uint16_t*>(sums), reinterpret_cast<const uint16_t*>(factors), out, n);
}
void WriteRow(const void* sums, const uint8_t* factors, uint16_t* out, int64_t n) {
  MulHi32To16(static_cast<const uint32_t*>(sums), reinterpret_cast<const uint32_t*>(factors), out, n);
}
void WriteRow(const void* sums, const uint8_t* factors, float* out, int64_t n) {
  MultiplyFloatArrays(static_cast<const float*>(sums), reinterpret_cast<const float*>(factors), out, n);
}

template <class T>
void AccumulatePlane(const FrameSlot& slot, const T* src, T* dst, int64_t width, int64_t height, ImageBitDepth depth,
                     const BlockMotion* blocks, int64_t bx, int64_t by, uint8_t* ring, void** rows) {
  PaddedPlane layout;
  layout.Init(width, height, kBorder, AccBytes(depth));
  const int64_t stride = layout.stride;
  // Image row i (-8 .. height + 7) lives in ring row (i + 8) mod 32.
  for (int64_t i = -kBorder; i < height + kBorder; ++i) {
    // Points at sample 0, past the left border, so the first block's window can start at offset
    // -8; rowOf steps back to the border's start.
    rows[i + kBorder] = ring + ((i + kBorder) % kRing) * stride + kBorder * layout.sampleBytes;
  }
  auto rowOf = [&](int64_t i) { return static_cast<uint8_t*>(rows[i + kBorder]) - kBorder * layout.sampleBytes; };

  alignas(32) T local[32 * 32];
  int64_t cleared = -kBorder;  // first ring row not yet cleared
  int64_t finished = 0;        // first output row not yet written
  for (int64_t r = 0; r < by; ++r) {
    const int64_t y = std::min<int64_t>(16 * r, height - 16);
    // Windows cover rows y - 8 to y + 23. In a plane 32 or more high, r = 1 (y = 16) clears rows
    // 24 to 39, which take the ring places of rows -8 to 7; rows 0 to 7 were written at the end of
    // r = 0, and the negative ones are border that is not output.
    for (; cleared <= y + 23; ++cleared) std::memset(rowOf(cleared), 0, static_cast<size_t>(stride));
    void* const* windowRows = rows + (y - kBorder + kBorder);
    for (int64_t c = 0; c < bx; ++c) {
      // The last block is pulled back to end at the edge: width 40 with three blocks gives x = 0,
      // 16 and 24. The normalisation has to reflect that closer overlap.
      const int64_t x = std::min<int64_t>(16 * c, width - 16);
      const BlockMotion& b = blocks[r * bx + c];
      const int64_t sx = x + b.vx - 8;
      const int64_t sy = y + b.vy - 8;
      if (sx >= 0 && sx <= width - 32 && sy >= 0 && sy <= height - 32) {
        Accumulate(src + sy * width + sx, width, windowRows, x - 8);
      } else if (sx >= -16 && sx <= width - 16 && sy >= -16 && sy <= height - 16) {
        // The window hangs over an edge by at most 16 samples, so a mirrored copy stands in for
        // it.
        for (int64_t i = 0; i < 32; ++i) {
          const T* line = src + MirrorIndex(sy + i, height) * width;
          for (int64_t j = 0; j < 32; ++j) local[i * 32 + j] = line[MirrorIndex(sx + j, width)];
        }
        Accumulate(local, 32, windowRows, x - 8);
      }
      // A window still further outside adds nothing.
    }
    // Rows from the next block row's y - 8 on can still receive sums; after the last block row
    // everything down to height is complete.
    const int64_t until = r + 1 < by ? std::min<int64_t>(16 * (r + 1), height - 16) - 8 : height;
    for (; finished < until; ++finished) {
      WriteRow(rows[finished + kBorder], slot.normRows[finished], dst + finished * width, width);
    }
  }
}

}  // namespace

int64_t AccumulatorRingBytes(int64_t width, ImageBitDepth depth) {
  PaddedPlane layout;
  // Just the stride is used, so a height of 1 will do; border and sample size must match those in
  // AccumulatePlane.
  layout.Init(width, 1, kBorder, AccBytes(depth));
  return kRing * layout.stride;
}

int64_t AccumulatorRowTableBytes(int64_t height) { return (height + 2 * kBorder) * int64_t(sizeof(void*)); }

void AccumulateFramePlane(const FrameSlot& slot, const void* src, void* dst, int64_t width, int64_t height,
                          ImageBitDepth depth, const BlockMotion* blocks, int64_t bx, int64_t by, void* accumulator,
                          void** rowTable) {
  // A side under 16 would put the last block's origin below zero; dst is then left untouched.
  if (width < 16 || height < 16 || slot.normRows == nullptr) return;
  uint8_t* ring = static_cast<uint8_t*>(accumulator);
  if (depth == BitDepth8) {
    AccumulatePlane(slot, static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), width, height, depth, blocks,
                    bx, by, ring, rowTable);
  } else if (depth == BitDepth16) {
    AccumulatePlane(slot, static_cast<const uint16_t*>(src), static_cast<uint16_t*>(dst), width, height, depth, blocks,
                    bx, by, ring, rowTable);
  } else {
    AccumulatePlane(slot, static_cast<const float*>(src), static_cast<float*>(dst), width, height, depth, blocks, bx,
                    by, ring, rowTable);
  }
}
