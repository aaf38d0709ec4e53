#include "noise/FilterBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/SimdArray.h"
#include "noise/DirectionSet.h"
#include "noise/LineMeanFilter.h"
#include "noise/ScratchFrame.h"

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

}  // namespace

void NoiseGate(const float* x, float* dst, int64_t n, float t) {
  AffineClampArray(x, dst, n, -4.0f * 0.5f / t, 2.5f, 0.0f, 1.0f);
}

void FilterBand(const float* B, float* Q, const float* N, int64_t cols, int64_t rows, int64_t k,
                const FilterParams& params, const BandStatistics& S, float* C, uint8_t* J,
                GrowingMemoryStack* stack) {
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

  // Planes are padded to whole vectors; the per-direction stacks keep their
  // planes that far apart.
  const int64_t stride = FloatPlaneBytes(n) / 4;
  const int64_t planeBytes = stride * 4;
  ScratchFrame frame(stack);
  float *Z, *E, *L, *Lm, *Rd, *Dsel, *Res, *Nz, *t1, *t2, *D, *En;
  uint8_t* I;
  frame.Allocate(kTagFilterBand, &Z, planeBytes, &E, planeBytes, &L, planeBytes, &Lm, planeBytes, &Rd, planeBytes,
                 &Dsel, planeBytes, &Res, planeBytes, &Nz, planeBytes, &t1, planeBytes, &t2, planeBytes, &D,
                 planeBytes * count, &En, planeBytes * count, &I, n, nullptr);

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
    for (int64_t i = 0; i < count; ++i) line[i].Setup(cols, rows, dirs.angle[i]);
    // Strong structures are scaled down to three times the noise threshold
    // so that one edge does not dominate the directional means.
    LimitByMagnitude(Z, E, L, n, 3.0f * s4 * T);
    for (int64_t i = 0; i < count; ++i) {
      float* Di = D + i * stride;
      line[i].Apply(L, t1, R);
      LimitDeviation(L, t1, Lm, n, 0.5f * s4 * T);
      const int64_t second = dirs.secondPass[i];
      if (second < 0) {
        line[i].Apply(Lm, Di, R);
      } else {
        line[i].Apply(Lm, t1, R);
        line[second].Apply(t1, Di, dirs.secondPassRadius[second]);
      }
      SquareArray(Di, t1, n);
      line[dirs.partner[i]].Apply(t1, t2, 1);
      ScaledSqrtAbsArray(t2, En + i * stride, n, 1.0f / S[40 + 40 * mode + 8 * k + i]);
    }
    float* M = t2;
    ArgMaxAcrossPlanes(En, stride, count, M, I, n);

    if (params.carryDirections == 1) {
      float* G1 = Lm;
      float* W = Rd;
      NoiseGate(M, G1, n, T);
      MultiplyArrays(C, G1, W, n);
      if (k > 0) AffineArray(G1, C, n, -1.0f, 1.0f);
      // An index from another mode (count or above) carries nothing.
      MergeCarriedIndex(En, stride, count, W, M, I, J, n);
    }

    GatherFromPlanes(D, stride, I, Dsel, n);
    SubtractArrays(L, Dsel, Res, n);

    float* G2 = Lm;
    NoiseGate(M, G2, n, T);
    MultiplyArrays(G2, Dsel, Nz, n);

    float* Er = Rd;
    LocalEnergy(Res, Er, t1, t2, horizontal, vertical, n, 1);  // M is not needed any more
    if (params.softDetailGate == 1) {
      AffineArray(G2, t1, n, 0.5f, 0.5f);
      MultiplyArrays(Er, t1, Er, n);
    }
    NoiseGate(Er, t1, n, S[72 + 40 * mode + k] * T);
    MultiplyAddArrays(t1, Res, Nz, Nz, n);

    if (params.wideEnergyGate == 1) {
      float* W2 = Lm;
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
