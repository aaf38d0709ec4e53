#pragma once
// The work area of one fine-tuning run over a whole image: the block list in
// visiting order, the shared counter that hands blocks to the threads, what
// each block yielded, and per channel and brightness bin the ratios kept for
// the fit. Everything is allocated for one call and freed at its end.

#include <atomic>
#include <cstdint>

struct FineTuneBlock {
  int64_t y, x, w, h;
};

// The ratios of one channel and brightness bin.
struct FineTuneBinList {
  int64_t count = 0;
  float* values = nullptr;
};

// What one block yielded: per channel the noise ratio and the brightness
// bin, and whether the block was measured and its ratios are to be kept.
struct FineTuneBlockResult {
  float ratio[3];
  int8_t bin[3];
  std::atomic<uint8_t> kept;
};

struct FineTuneWorkArea {
  FineTuneBinList binValues[3][9];
  FineTuneBlock* blocks = nullptr;
  int64_t blockCount = 0;
  std::atomic<int64_t> nextBlock{0};
  int64_t blockSize = 32;
  FineTuneBlockResult* results = nullptr;
  // Per channel and bin a Fenwick tree over block positions counting the
  // kept blocks, so that a thread can tell how many blocks before its own
  // already filled a bin.
  std::atomic<int32_t>* keptBefore = nullptr;
};
