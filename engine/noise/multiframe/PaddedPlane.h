#pragma once
// One plane with a border of samples around it, so that block searches and
// windows may read a few samples beyond the plane's edge without checks.
// Every pyramid level of the multi-frame path is one of these, with a
// border of 8.

#include <cstdint>

struct PaddedPlane {
  uint8_t* block;       // allocated memory, null when none
  int64_t blockSize;    // bytes to allocate: stride x (height + 2 border) + 16
  uint8_t* origin;      // sample (0, 0)
  int64_t width;        // samples of the plane proper
  int64_t height;       // rows of the plane proper
  int64_t border;       // samples of border on every side
  int64_t stride;       // bytes from one row to the next, a multiple of 16
  int64_t sampleBytes;  // 1, 2 or 4
  int64_t rowBytes;     // width x sampleBytes

  // Sets the size fields; block and origin null. Allocates nothing.
  void Init(int64_t width, int64_t height, int64_t border, int64_t sampleBytes);
  // Sets block and origin for a block of at least blockSize bytes.
  void Attach(void* memory);
  // All nine fields zero.
  void Reset();

  uint8_t* Row(int64_t y) const { return origin + y * stride; }
};

// Fills n border rows and columns by mirroring about the edge sample, which
// is not repeated: row -k is row k, column -m is column m. Rows first (the
// row proper only), then every row's columns, borders included.
void MirrorBorders(PaddedPlane& plane, int64_t n);
