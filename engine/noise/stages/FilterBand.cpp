#include "noise/stages/FilterBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "core/simd/SimdArray.h"
#include "core/simd/SimdWide.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/FilterBandWide.h"
#include "noise/stages/LineMeanFilter.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagFilterBand = 0x46424E44;

inline bool Measured(float entry) { return entry > 0.0f && std::isfinite(entry); }

// sqrt of the box mean of radius r of src squared; tmp and tmp2 are scratch.
void LocalEnergy(const float* src, float* dst, float* tmp, float* tmp2, const LineMeanFilter& h,
                 const LineMeanFilter& v, int64_t n, int64_t r) {
  SquareArray(src, tmp, n);
  h.Apply(tmp, tmp2, r);
  v.Apply(tmp2, dst, r);
  SqrtAbsArray(dst, dst, n);
}

// Four indexes from bytes into 32-bit lanes, and back.
inline __m128i LoadIndexes4(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}
inline void StoreIndexes4(uint8_t* p, __m128i v) {
  const __m128i words = _mm_packs_epi32(v, v);
  const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &word, 4);
}
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Direction `index` judged against the best so far. Its energy relative to
// noise is En = scale x sqrt(|A|), with A the partner-direction mean of its
// squared mean D (as ScaledSqrtAbsArray computes it); where En is at least
// the best energy M it becomes the best (M, its index in I, its mean in
// Dsel). The first direction sets all three, M only where En is at least
// 0, so that the result is that of ArgMaxAcrossPlanes over all directions
// followed by GatherFromPlanes: the largest energy and 0, ties to the later
// direction, index 0 where none reaches 0. With J (the carried directions)
// the energy and mean of the carried direction are kept in Ec and Dc.
void JudgeDirection(const float* A, float scale, const float* D, uint8_t index, float* M, uint8_t* I, float* Dsel,
                    const uint8_t* J, float* Ec, float* Dc, int64_t n) {
  const __m128 vs = _mm_set1_ps(scale);
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128i vindex = _mm_set1_epi32(index);
  int64_t p = SimdWide::Enabled() ? FilterBandWide::JudgeDirection(A, scale, D, index, M, I, Dsel, J, Ec, Dc, n) : 0;
  for (; p + 4 <= n; p += 4) {
    const __m128 e = _mm_mul_ps(vs, _mm_sqrt_ps(_mm_and_ps(_mm_loadu_ps(A + p), sign)));
    const __m128 d = _mm_loadu_ps(D + p);
    if (index == 0) {
      _mm_storeu_ps(M + p, _mm_and_ps(_mm_cmpge_ps(e, _mm_setzero_ps()), e));
      _mm_storeu_ps(Dsel + p, d);
      std::memset(I + p, 0, 4);
    } else {
      const __m128 m = _mm_loadu_ps(M + p);
      const __m128 take = _mm_cmpge_ps(e, m);
      _mm_storeu_ps(M + p, Select(take, e, m));
      _mm_storeu_ps(Dsel + p, Select(take, d, _mm_loadu_ps(Dsel + p)));
      const __m128 best = _mm_castsi128_ps(LoadIndexes4(I + p));
      StoreIndexes4(I + p, _mm_castps_si128(Select(take, _mm_castsi128_ps(vindex), best)));
    }
    if (J != nullptr) {
      const __m128 hit = _mm_castsi128_ps(_mm_cmpeq_epi32(LoadIndexes4(J + p), vindex));
      _mm_storeu_ps(Ec + p, Select(hit, e, _mm_loadu_ps(Ec + p)));
      _mm_storeu_ps(Dc + p, Select(hit, d, _mm_loadu_ps(Dc + p)));
    }
  }
  for (; p < n; ++p) {
    const float e = scale * std::sqrt(std::fabs(A[p]));
    if (index == 0) {
      M[p] = e >= 0.0f ? e : 0.0f;
      I[p] = 0;
      Dsel[p] = D[p];
    } else if (e >= M[p]) {
      M[p] = e;
      I[p] = index;
      Dsel[p] = D[p];
    }
    if (J != nullptr && J[p] == index) {
      Ec[p] = e;
      Dc[p] = D[p];
    }
  }
}

// The carried direction of the coarser band competing with this band's
// best, as MergeCarriedIndex decides it: J hands on this band's winner; a
// carried direction b below `count` with (W + 1) x its energy above M wins,
// with its mean.
void MergeCarriedDirection(int64_t count, const float* W, const float* Ec, const float* Dc, float* M, uint8_t* I,
                           float* Dsel, uint8_t* J, int64_t n) {
  int64_t p = SimdWide::Enabled() ? FilterBandWide::MergeCarriedDirection(count, W, Ec, Dc, M, I, Dsel, J, n) : 0;
  for (; p < n; ++p) {
    const int64_t b = J[p];
    J[p] = I[p];
    if (b >= count) continue;
    const float c = (W[p] + 1.0f) * Ec[p];
    if (c > M[p]) {
      M[p] = c;
      I[p] = static_cast<uint8_t>(b);
      Dsel[p] = Dc[p];
    }
  }
}

}  // namespace

void NoiseGate(const float* x, float* dst, int64_t n, float t) {
  AffineClampArray(x, dst, n, -4.0f * 0.5f / t, 2.5f, 0.0f, 1.0f);
}

void FilterBand(const float* B, float* Q, const float* N, int64_t cols, int64_t rows, int64_t k,
                const FilterParams& params, const BandStatistics& S, float* C, uint8_t* J,
                GrowingMemoryStack* stack, LinePhase phase) {
  const int64_t n = cols * rows;
  if (n <= 0) return;
  // Without a measured noise threshold nothing can be told apart from
  // noise: the band is left as it is rather than judged against -1.
  if (k < 0 || k > 3 || !Measured(S[4 + k])) {
    std::memset(Q, 0, static_cast<size_t>(n) * sizeof(float));
    return;
  }
  int64_t mode = (params.directionMode >= 0 && params.directionMode <= 2) ? params.directionMode : 0;
  // A mode whose directional entries were not measured falls back to the
  // plain local-energy test.
  if (mode > 0) {
    bool complete = Measured(S[72 + 40 * mode + k]) && Measured(S[76 + 40 * mode + k]);
    for (int64_t i = 0; i < DirectionSet[mode].count; ++i) complete = complete && Measured(S[40 + 40 * mode + 8 * k + i]);
    if (!complete) mode = 0;
  }
  const DirectionMode& dirs = DirectionSet[mode];
  const int64_t count = dirs.count;
  const int64_t R = dirs.lineRadius;
  const float T = params.noiseLevel[k] + 0.0001f;
  const float s4 = S[4 + k];

  // Planes are padded to whole vectors. The directions are taken one at a
  // time: each direction's mean and energy live only until they have been
  // compared with the best so far, so no per-direction stack of planes is
  // kept: an eight-direction band works in 13 planes instead of 26, which
  // fits a core's share of a small shared cache.
  const int64_t stride = FloatPlaneBytes(n) / 4;
  const int64_t planeBytes = stride * 4;
  const bool carry = count > 0 && params.carryDirections == 1;
  ScratchFrame frame(stack);
  float *Z, *E, *L, *G, *Dsel, *Res, *Nz, *t1, *t2, *Di, *M, *Ec, *Dc;
  uint8_t* I;
  frame.Allocate(kTagFilterBand, &Z, planeBytes, &E, planeBytes, &L, planeBytes, &G, planeBytes, &Dsel, planeBytes,
                 &Res, planeBytes, &Nz, planeBytes, &t1, planeBytes, &t2, planeBytes, &Di, planeBytes, &M,
                 planeBytes, &Ec, carry ? planeBytes : 0, &Dc, carry ? planeBytes : 0, &I, n, nullptr);

  LineMeanFilter horizontal, vertical;
  horizontal.Setup(cols, rows, 0.0f);
  vertical.Setup(cols, rows, 1.5707964f);

  // 1-2: the band in noise units and its local energy.
  DivideByOffsetArray(B, N, Z, n, 0.0001f);
  LocalEnergy(Z, E, t1, t2, horizontal, vertical, n, 1);

  if (count == 0) {
    NoiseGate(E, t1, n, s4 * T);
    MultiplyArrays(Z, t1, Nz, n);
  } else {
    // Kept per thread, by direction mode and band, so that each tile size
    // builds its line tables once and the steady state allocates nothing.
    thread_local LineMeanFilter lineCache[3][4][8];
    LineMeanFilter* line = lineCache[mode][std::clamp<int64_t>(k, 0, 3)];
    for (int64_t i = 0; i < count; ++i) line[i].Setup(cols, rows, dirs.angle[i], phase);
    // Strong structures are scaled down to three times the noise threshold
    // so that one edge does not dominate the directional means.
    LimitByMagnitude(Z, E, L, n, 3.0f * s4 * T);
    for (int64_t i = 0; i < count; ++i) {
      // The damped band Lm is made in place of the directional mean it is
      // damped by.
      line[i].Apply(L, t1, R);
      float* Lm = t1;
      LimitDeviation(L, t1, Lm, n, 0.5f * s4 * T);
      const int64_t second = dirs.secondPass[i];
      if (second < 0) {
        line[i].Apply(Lm, Di, R);
      } else {
        line[i].Apply(Lm, t2, R);
        line[second].Apply(t2, Di, dirs.secondPassRadius[second]);
      }
      SquareArray(Di, t1, n);
      line[dirs.partner[i]].Apply(t1, t2, 1);
      JudgeDirection(t2, 1.0f / S[40 + 40 * mode + 8 * k + i], Di, static_cast<uint8_t>(i), M, I, Dsel,
                     carry ? J : nullptr, Ec, Dc, n);
    }

    if (carry) {
      float* G1 = G;
      float* W = Di;
      NoiseGate(M, G1, n, T);
      MultiplyArrays(C, G1, W, n);
      if (k > 0) AffineArray(G1, C, n, -1.0f, 1.0f);
      // An index from another mode (count or above) carries nothing.
      MergeCarriedDirection(count, W, Ec, Dc, M, I, Dsel, J, n);
    }

    SubtractArrays(L, Dsel, Res, n);

    float* G2 = G;
    NoiseGate(M, G2, n, T);
    MultiplyArrays(G2, Dsel, Nz, n);

    float* Er = Di;
    LocalEnergy(Res, Er, t1, t2, horizontal, vertical, n, 1);
    if (params.softDetailGate == 1) {
      AffineArray(G2, t1, n, 0.5f, 0.5f);
      MultiplyArrays(Er, t1, Er, n);
    }
    NoiseGate(Er, t1, n, S[72 + 40 * mode + k] * T);
    MultiplyAddArrays(t1, Res, Nz, Nz, n);

    if (params.wideEnergyGate == 1) {
      float* W2 = G;
      LimitByMagnitude(Res, E, W2, n, s4 * T);
      LocalEnergy(W2, Er, t1, t2, horizontal, vertical, n, 4);
      NoiseGate(Er, t1, n, S[76 + 40 * mode + k] * T);
      MultiplyArrays(Nz, t1, Nz, n);
    }
  }

  // 5: remove the share t of the estimated noise; with a residual-noise cap,
  // more where the noise level exceeds the cap.
  const float t = params.reduction[k];
  const float cap = params.residualNoiseCap;
  if (cap > 0.0f && t != 1.0f) {
    ReciprocalArray(N, t1, n);
    AffineClampArray(t1, t1, n, (1.0f - t) * cap, -1.0f, -1.0f, -t);
    MultiplyArrays(Nz, t1, Q, n);
  } else {
    ScaleArray(Nz, Q, n, -t);
  }

  // 6: add the share v of the estimated detail, limited to v / (v + 1) of
  // the local energy unless unlimited sharpening was asked for.
  const float v = params.sharpening[k];
  if (v != 0.0f) {
    float* Sg = t2;
    SubtractArrays(Z, Nz, Sg, n);
    if (params.sharpenUnlimited == 0) {
      DivideByOffsetArray(Sg, E, t1, n, 0.0001f);
      LimitByMagnitude(Sg, t1, Sg, n, 1.0f / (v + 1.0f));
    }
    AddScaledArray(Q, Sg, Q, n, v);
  }

  // 7: back to band units.
  MultiplyArrays(Q, N, Q, n);
}
