#pragma once
// The AVX2 form of the steep line sweep of LineMeanFilter; only to be called
// when SimdWide::Enabled().

#include <cstdint>

struct SteepSweep {
  const float* src;
  float* dst;
  int64_t w, h, r;
  const int64_t* off;  // the line offsets per row, never decreasing
  bool mirrored;
  // Per row: whole windows in [xa, xb); truncated windows' sample counts
  // from counts + first[y], columns 0 .. xa - 1 then xb .. w - 1.
  const int64_t* xa;
  const int64_t* xb;
  const int64_t* first;
  const float* counts;
};

// The sweep with its running sums in `sums` (w + off[h - 1] + 16 floats):
// each row's entering and leaving samples and its output are handled in one
// pass over aligned groups of eight sums, so that every sum is loaded from
// where it was stored whole. The result is that of the four-lane sweep.
void SweepSteepWide(const SteepSweep& sweep, float* sums);
