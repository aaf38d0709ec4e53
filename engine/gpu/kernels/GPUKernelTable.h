/*
 * Holds lists that produce no code until a user passes a macro as X, which is then expanded once
 * per entry. Entries are separated by white space only, so that macro must supply its own commas
 * or semicolons, and it must be variadic because the number of kinds differs. Numbering restarts
 * at 0 in each list (0 to 61 for filters, 0 to 17 for temporal), so a number identifies a kernel
 * only together with its set. Notes inside a list must be block comments: a line comment would
 * swallow the continued lines after it.
 */
#pragma once

// The two kernel sets as data: every kernel's number, launcher name, entry
// point and argument kinds, in kernel order. Everything else is made from
// these lists: the typed launchers of GPUFilterKernels and
// GPUTemporalKernels, the names that the CUDA and OpenCL sets bind in each
// new context, and the tables the tests walk. The kernel sources in this
// folder must declare each entry point with exactly these arguments.
//
// Argument kinds (GPUKernelArgKind):
//   R  a buffer range (GPUBufferRef): two kernel arguments, the 64-bit
//      handle and the unsigned 32-bit offset in elements (DV_REF)
//   H  a bare buffer handle: one 64-bit argument (DV_HANDLE)
//   I  a signed 32-bit integer (count, size, position)
//   F  a 32-bit float
//
// X(number, Launcher, entry point, kinds...)

#define DOVRIN_FILTER_KERNELS(X)                                                      \
    /* Fill, transfers and sample conversion */                                      \
    X(0, Clear16, dvClear16, H, I, I)                                                 \
    X(1, Clear4, dvClear4, H, I, I)                                                   \
    X(2, Upload8ToFloat, dvUpload8ToFloat, R, R, I)                                   \
    X(3, Upload16ToFloat, dvUpload16ToFloat, R, R, I)                                 \
    X(4, DownloadFloatTo8, dvDownloadFloatTo8, R, R, I)                               \
    X(5, DownloadFloatTo16, dvDownloadFloatTo16, R, R, I)                             \
    X(6, DownloadFloatTo8Dither, dvDownloadFloatTo8Dither, R, R, H, I, I)             \
    X(7, DownloadFloatTo16Dither, dvDownloadFloatTo16Dither, R, R, H, I, I)           \
    /* Colour spaces and noise-level maps */                                         \
    X(8, CopyPlanes3, dvCopyPlanes3, R, R, R, R, R, R, I)                             \
    X(9, RGBToYCrCb, dvRGBToYCrCb, R, R, R, R, R, R, I)                               \
    X(10, Planes4A, dvPlanes4A, R, R, R, R, I)                                        \
    X(11, YCrCbToRGB, dvYCrCbToRGB, R, R, R, R, R, R, I)                              \
    X(12, RGBToYCrCbSymmetric, dvRGBToYCrCbSymmetric, R, R, R, R, R, R, I)            \
    X(13, Planes4B, dvPlanes4B, R, R, R, R, I)                                        \
    X(14, YCrCbSymmetricToRGB, dvYCrCbSymmetricToRGB, R, R, R, R, R, R, I)            \
    X(15, NoiseLevelMaps, dvNoiseLevelMaps, R, R, R, R, R, R, F, F, F, F, F, F, F, F, \
      F, I, I)                                                                        \
    /* Elementwise arithmetic: scalar kernel, then its 4-wide twin */                \
    X(16, Abs, dvAbs, R, R, I)                                                        \
    X(17, Add, dvAdd, R, R, R, I)                                                     \
    X(18, Add4, dvAdd4, R, R, R, I)                                                   \
    X(19, AddScaled, dvAddScaled, R, R, R, F, I)                                      \
    X(20, AddScaled4, dvAddScaled4, R, R, R, F, I)                                    \
    X(21, DivideEps, dvDivideEps, R, R, R, F, I)                                      \
    X(22, DivideEps4, dvDivideEps4, R, R, R, F, I)                                    \
    X(23, Fill, dvFill, R, F, I)                                                      \
    X(24, Fill4, dvFill4, R, F, I)                                                    \
    X(25, RsqrtAbs, dvRsqrtAbs, R, R, I)                                              \
    X(26, ScaleOffset, dvScaleOffset, R, R, F, F, I)                                  \
    X(27, ScaleOffset4, dvScaleOffset4, R, R, F, F, I)                                \
    X(28, MultiplyAdd, dvMultiplyAdd, R, R, R, R, I)                                  \
    X(29, MultiplyAdd4, dvMultiplyAdd4, R, R, R, R, I)                                \
    X(30, Scale, dvScale, R, R, F, I)                                                 \
    X(31, Scale4, dvScale4, R, R, F, I)                                               \
    X(32, Multiply, dvMultiply, R, R, R, I)                                           \
    X(33, Multiply4, dvMultiply4, R, R, R, I)                                         \
    X(34, SqrtAbs, dvSqrtAbs, R, R, I)                                                \
    X(35, ScaledSqrtAbs, dvScaledSqrtAbs, R, R, F, I)                                 \
    X(36, Reciprocal, dvReciprocal, R, R, I)                                          \
    X(37, ScaleOffsetClamp, dvScaleOffsetClamp, R, R, F, F, F, F, I)                  \
    X(38, Square, dvSquare, R, R, I)                                                  \
    X(39, Subtract, dvSubtract, R, R, R, I)                                           \
    X(40, Subtract4, dvSubtract4, R, R, R, I)                                         \
    X(41, SoftLimit, dvSoftLimit, R, R, R, F, I)                                      \
    X(42, SoftLimitSpare, dvSoftLimitSpare, R, R, R, F, I)                            \
    /* Resampling and running means */                                              \
    X(43, Downsample2x, dvDownsample2x, R, R, I, I)                                   \
    X(44, Upsample2x, dvUpsample2x, R, R, I, I, I, I)                                 \
    X(45, UpsampleIndex2x8, dvUpsampleIndex2x8, R, R, I, I, I, I)                     \
    X(46, UpsampleIndex2x32, dvUpsampleIndex2x32, R, R, I, I, I, I)                   \
    X(47, BoxV, dvBoxV, R, R, I, I, I)                                                \
    X(48, BoxVBand, dvBoxVBand, R, R, I, I, I, I)                                     \
    X(49, BoxVBand4, dvBoxVBand4, R, R, I, I, I, I)                                   \
    X(50, BoxVBandShared, dvBoxVBandShared, R, R, I, I, I, I)                         \
    X(51, BoxH, dvBoxH, R, R, I, I, I)                                                \
    X(52, BoxHWide, dvBoxHWide, R, R, I, I, I)                                        \
    X(53, BoxHRadius1, dvBoxHRadius1, R, R, I, I)                                     \
    X(54, BoxDirSmall, dvBoxDirSmall, R, R, I, I, I, F)                               \
    X(55, BoxDirLine, dvBoxDirLine, R, R, I, I, I, I, I, I, I)                        \
    /* Direction choice */                                                           \
    X(56, MaxDirection8, dvMaxDirection8, R, R, R, I, I, I)                           \
    X(57, MaxDirection32, dvMaxDirection32, R, R, R, I, I, I)                         \
    X(58, GatherByDirection8, dvGatherByDirection8, R, R, R, I, I)                    \
    X(59, GatherByDirection32, dvGatherByDirection32, R, R, R, I, I)                  \
    X(60, MergeCoarseDirection8, dvMergeCoarseDirection8, R, R, R, R, R, I, I)        \
    X(61, MergeCoarseDirection32, dvMergeCoarseDirection32, R, R, R, R, R, I, I)

#define DOVRIN_TEMPORAL_KERNELS(X)                                                    \
    X(0, MotionSpare, dvMotionSpare, R, R, I, I, I, I)                                \
    X(1, MotionMirrorRows, dvMotionMirrorRows, R, I, I, I, I)                         \
    X(2, MotionMirrorColumns, dvMotionMirrorColumns, R, I, I, I, I)                   \
    X(3, MotionStartLevel, dvMotionStartLevel, I, I, H, H, I, I, I, H, H, H, H, H)    \
    X(4, MotionStartRefine, dvMotionStartRefine, H, I, I, H, H, I, I, I, H, H, H, H)  \
    X(5, MotionBlockCost16, dvMotionBlockCost16, H, R, R, I, I, I, I, H, H, H, H, H)  \
    X(6, MotionBlockCost32, dvMotionBlockCost32, H, R, R, I, I, I, I, H, H, H, H, H)  \
    X(7, MotionSearchStep, dvMotionSearchStep, H, R, R, I, I, I, I, I, H, H, H, H, H) \
    X(8, MotionSearchStepCC3, dvMotionSearchStepCC3, H, R, R, I, I, I, I, I, H, H, H, \
      H, H)                                                                           \
    X(9, MotionSearchStep32, dvMotionSearchStep32, H, R, R, I, I, I, I, H, H, H, H,   \
      H)                                                                              \
    X(10, MotionSearchStep32CC3, dvMotionSearchStep32CC3, H, R, R, I, I, I, I, H, H,  \
      H, H, H)                                                                        \
    X(11, MotionSelectBest, dvMotionSelectBest, H, I, I, H, H, H, H, H, H, H)         \
    X(12, MotionCandidateCosts, dvMotionCandidateCosts, R, R, I, I, I, H, H, H, H, I, \
      I, H, H, H)                                                                     \
    X(13, MotionSelectCandidate, dvMotionSelectCandidate, I, I, H, H, I, I, H, H, H,  \
      H, H, H, H)                                                                     \
    X(14, MotionMergeSearches, dvMotionMergeSearches, I, I, I, H, H, H, H, H, H, H,   \
      H, H)                                                                           \
    X(15, MotionStoreLevel, dvMotionStoreLevel, H, H, H, H, H, H, H, H, H, I, I)      \
    X(16, MotionMeanCost, dvMotionMeanCost, H, I, I, H, H)                            \
    X(17, MotionPropagate, dvMotionPropagate, H, H, H, H, I, I, I, I, I, I)

// The module globals (CUDA) and extra parameters of filter kernel 15
// (OpenCL) that hold the three noise-curve tables: 4 x 257 floats each.
#define DOVRIN_CONSTANT_AREAS(X) X(0, dvNoiseCurve0) X(1, dvNoiseCurve1) X(2, dvNoiseCurve2)
