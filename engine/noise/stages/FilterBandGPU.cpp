/*
 * Computes with GPU steps the correction Q that suppresses noise in one band and sharpens it, as
 * FilterBand does on the CPU. The band is divided by its noise map N, soft gates on local energy
 * collect the part judged noise in Nz, and Q combines the removed share of Nz with a share of the
 * rest. In a direction mode, means along several lines compete first; C and J carry that choice
 * from the coarser band to the next finer one.
 */
#include "noise/stages/FilterBandGPU.h"

#include <cmath>

#include "gpu/steps/GPUDirectionSteps.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "gpu/steps/GPUTransferSteps.h"
#include "noise/stages/DirectionSet.h"
#include "noise/stages/GPUNoiseGate.h"
#include "noise/stages/ScratchFrame.h"

namespace {

constexpr uint32_t kTagFilterBandGPU = 0x46424750;

inline bool Measured(float entry) { return entry > 0.0f && std::isfinite(entry); }

GPUBufferRef At(GPUBufferRef ref, int64_t offset) { return GPUBufferRef{ref.handle, ref.offset + offset}; }

// The running mean along direction `angle` (rows at 0, columns at pi/2).
void LineMean(GPUBufferRef src, GPUBufferRef dst, int64_t w, int64_t h, int64_t r, float angle) {
  GPUBoxFilterDirectional(src, dst, w, h, r, angle);
}

// sqrt of the box mean of radius r of src squared, as the CPU stage.
void LocalEnergy(GPUBufferRef src, GPUBufferRef dst, GPUBufferRef tmp, GPUBufferRef tmp2, int64_t w, int64_t h,
                 int64_t r) {
  const int64_t n = w * h;
  GPUSquare(src, tmp, n);
  GPUBoxFilterH(tmp, tmp2, w, h, r);
  GPUBoxFilterV(tmp2, dst, w, h, r);
  GPUSqrtAbs(dst, dst, n);
}

// LimitDeviation as two steps: the deviation, then the magnitude limit.
void LimitDeviationGPU(GPUBufferRef a, GPUBufferRef m, GPUBufferRef c, GPUBufferRef deviation, int64_t n, float s) {
  GPUSubtract(a, m, deviation, n);
  GPUSoftLimit(a, deviation, c, int32_t(n), s);
}

}  // namespace

void FilterBandGPU(GPUBufferRef B, GPUBufferRef Q, GPUBufferRef N, int64_t cols, int64_t rows, int64_t k,
                   const FilterParams& params, const BandStatistics& S, GPUBufferRef C, GPUBufferRef J,
                   GrowingMemoryStack* stack) {
  const int64_t n = cols * rows;
  if (n <= 0) return;
  if (k < 0 || k > 3 || !Measured(S[4 + k])) {
    GPUFill(Q, n, 0.0f);
    return;
  }
  int64_t mode = (params.directionMode >= 0 && params.directionMode <= 2) ? params.directionMode : 0;
  if (mode > 0) {
    // These entries later serve as divisors and gate thresholds, so one unusable entry drops the
    // band to mode 0. In mode 2, band 1 needs S[128] to S[135], S[153] and S[157].
    bool complete = Measured(S[72 + 40 * mode + k]) && Measured(S[76 + 40 * mode + k]);
    for (int64_t i = 0; i < DirectionSet[mode].count; ++i) complete = complete && Measured(S[40 + 40 * mode + 8 * k + i]);
    if (!complete) mode = 0;
  }
  const DirectionMode& dirs = DirectionSet[mode];
  const int64_t count = dirs.count;
  const int64_t R = dirs.lineRadius;
  // The small offset keeps the gate thresholds above zero at noise level 0.
  const float T = params.noiseLevel[k] + 0.0001f;
  const float s4 = S[4 + k];
  const bool bytes8 = GPUIndexBytes() == 1;

  const int64_t stride = FloatPlaneBytes(n) / 4;
  const int64_t planeBytes = stride * 4;
  ScratchFrame frame(stack);
  GPUBufferRef Z, E, L, Lm, Rd, Dsel, Res, Nz, t1, t2, D, En, I, dev;
  // D and En hold one plane per direction, stride floats apart, since the winner is picked only
  // after the loop.
  frame.AllocateGPU(kTagFilterBandGPU, &Z, planeBytes, &E, planeBytes, &L, planeBytes, &Lm, planeBytes, &Rd,
                    planeBytes, &Dsel, planeBytes, &Res, planeBytes, &Nz, planeBytes, &t1, planeBytes, &t2,
                    planeBytes, &dev, count > 0 ? planeBytes : 0, &D, planeBytes * count, &En, planeBytes * count,
                    &I, count > 0 ? FloatPlaneBytes(n) : 0, nullptr);

  // 1-2: the band in noise units and its local energy.
  GPUDivideEps(B, N, Z, n, 0.0001f);
  LocalEnergy(Z, E, t1, t2, cols, rows, 1);

  if (count == 0) {
    GPUNoiseGate(E, t1, n, s4 * T);
    GPUMultiply(Z, t1, Nz, n);
  } else {
    // L replaces Z in the directional work only; step 6 subtracts from Z, so what is limited away
    // here counts as detail.
    GPUSoftLimit(Z, E, L, int32_t(n), 3.0f * s4 * T);
    for (int64_t i = 0; i < count; ++i) {
      const GPUBufferRef Di = At(D, i * stride);
      LineMean(L, t1, cols, rows, R, dirs.angle[i]);
      LimitDeviationGPU(L, t1, Lm, dev, n, 0.5f * s4 * T);
      const int64_t second = dirs.secondPass[i];
      if (second < 0) {
        LineMean(Lm, Di, cols, rows, R, dirs.angle[i]);
      } else {
        LineMean(Lm, t1, cols, rows, R, dirs.angle[i]);
        LineMean(t1, Di, cols, rows, dirs.secondPassRadius[second], dirs.angle[second]);
      }
      GPUSquare(Di, t1, n);
      LineMean(t1, t2, cols, rows, 1, dirs.angle[dirs.partner[i]]);
      // Dividing by the direction's measured noise energy makes the directions comparable, so T
      // alone is the threshold for M.
      GPUScaledSqrtAbs(t2, At(En, i * stride), n, 1.0f / S[40 + 40 * mode + 8 * k + i]);
    }
    // M reuses t2, which LocalEnergy overwrites below, so G2 must be computed before that.
    const GPUBufferRef M = t2;
    if (bytes8) {
      GPUMaxDirection8(En, I, M, n, stride, count);
    } else {
      GPUMaxDirection32(En, I, M, n, stride, count);
    }

    if (params.carryDirections == 1) {
      const GPUBufferRef G1 = Lm;
      const GPUBufferRef W = Rd;
      GPUNoiseGate(M, G1, n, T);
      // W must take the old C before the next line replaces it: a gate of 0.25 passes on a
      // confidence of 0.75.
      GPUMultiply(C, G1, W, n);
      if (k > 0) GPUScaleOffset(G1, C, n, -1.0f, 1.0f);
      if (bytes8) {
        GPUMergeCoarseDirection8(J, W, I, M, En, stride, n);
      } else {
        GPUMergeCoarseDirection32(J, W, I, M, En, stride, n);
      }
    }

    // Gathered after the merge, which may change I, so that Dsel holds the final direction's mean.
    if (bytes8) {
      GPUGatherByDirection8(I, D, Dsel, int32_t(stride), n);
    } else {
      GPUGatherByDirection32(I, D, Dsel, int32_t(stride), n);
    }
    GPUSubtract(L, Dsel, Res, n);

    const GPUBufferRef G2 = Lm;
    GPUNoiseGate(M, G2, n, T);
    GPUMultiply(G2, Dsel, Nz, n);

    const GPUBufferRef Er = Rd;
    LocalEnergy(Res, Er, t1, t2, cols, rows, 1);
    // Where the direction is clear detail (G2 = 0) the residual energy is halved, so more of the
    // residual passes as noise; at G2 = 1 it is unchanged.
    if (params.softDetailGate == 1) {
      GPUScaleOffset(G2, t1, n, 0.5f, 0.5f);
      GPUMultiply(Er, t1, Er, n);
    }
    GPUNoiseGate(Er, t1, n, S[72 + 40 * mode + k] * T);
    GPUMultiplyAdd(t1, Res, Nz, Nz, n);

    if (params.wideEnergyGate == 1) {
      const GPUBufferRef W2 = Lm;
      GPUSoftLimit(Res, E, W2, int32_t(n), s4 * T);
      LocalEnergy(W2, Er, t1, t2, cols, rows, 4);
      GPUNoiseGate(Er, t1, n, S[76 + 40 * mode + k] * T);
      GPUMultiply(Nz, t1, Nz, n);
    }
  }

  // 5: remove the share t of the estimated noise.
  const float t = params.reduction[k];
  const float cap = params.residualNoiseCap;
  if (cap > 0.0f && t != 1.0f) {
    // With t = 0.6, cap = 2 and N = 4 the factor is 0.4 * 2 / 4 - 1 = -0.8; at N = 2 or below it
    // stays at -0.6.
    GPUReciprocal(N, t1, n);
    GPUScaleOffsetClamp(t1, t1, n, (1.0f - t) * cap, -1.0f, -1.0f, -t);
    GPUMultiply(Nz, t1, Q, n);
  } else {
    GPUScale(Nz, Q, n, -t);
  }

  // 6: add the share v of the estimated detail.
  const float v = params.sharpening[k];
  if (v != 0.0f) {
    const GPUBufferRef Sg = t2;
    GPUSubtract(Z, Nz, Sg, n);
    // Once multiplied by v, the limit 1 / (v + 1) holds the added detail to v / (v + 1) of the
    // local energy, 0.75 for v = 3.
    if (params.sharpenUnlimited == 0) {
      GPUDivideEps(Sg, E, t1, n, 0.0001f);
      GPUSoftLimit(Sg, t1, Sg, int32_t(n), 1.0f / (v + 1.0f));
    }
    GPUAddScaled(Q, Sg, Q, n, v);
  }

  // 7: back to band units.
  GPUMultiply(Q, N, Q, n);
}
