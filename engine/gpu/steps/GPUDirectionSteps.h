#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"

// Direction choice over a stack of float response planes (plane d starts
// planeStride elements after plane d - 1), with 8-bit or 32-bit direction
// numbers, as the CPU's ArgMaxAcrossPlanes, GatherFromPlanes and
// MergeCarriedIndex. A count of 0 does nothing.

// maximum = the largest of 0 and the plane values, index = the plane that
// holds it (ties go to the later plane; 0 when every value is negative).
void GPUMaxDirection8(GPUBufferRef planes, GPUBufferRef index, GPUBufferRef maximum, std::int64_t n,
                      std::int64_t planeStride, std::int64_t planeCount);
void GPUMaxDirection32(GPUBufferRef planes, GPUBufferRef index, GPUBufferRef maximum, std::int64_t n,
                       std::int64_t planeStride, std::int64_t planeCount);
// out = planes(index).
void GPUGatherByDirection8(GPUBufferRef index, GPUBufferRef planes, GPUBufferRef out, std::int32_t planeStride,
                           std::int64_t n);
void GPUGatherByDirection32(GPUBufferRef index, GPUBufferRef planes, GPUBufferRef out, std::int32_t planeStride,
                            std::int64_t n);
// b = coarseIndex; coarseIndex = index; where (weight + 1) planes(b) >
// maximum, maximum and index take it and b.
void GPUMergeCoarseDirection8(GPUBufferRef coarseIndex, GPUBufferRef weight, GPUBufferRef index,
                              GPUBufferRef maximum, GPUBufferRef planes, std::int64_t planeStride, std::int64_t n);
void GPUMergeCoarseDirection32(GPUBufferRef coarseIndex, GPUBufferRef weight, GPUBufferRef index,
                               GPUBufferRef maximum, GPUBufferRef planes, std::int64_t planeStride, std::int64_t n);
