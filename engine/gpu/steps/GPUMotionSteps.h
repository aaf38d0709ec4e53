#pragma once

#include <cstdint>

#include "core/memory/GPUBufferRef.h"
#include "gpu/steps/GPULaunchSizing.h"

// The GPU half of the multi-frame block motion search: one step per temporal
// kernel (two for the border), each queued on the calling thread's stream
// or queue without waiting. Level images are GPUBufferRefs whose offset is
// the byte position of pixel (0, 0) (8-bit samples, a border of 8, rows
// `stride` bytes apart); every other buffer is a bare work buffer of the
// frame's search. N is the level's block count, levelStart the first
// element of the level in the all-level buffers. A count or extent of 0
// launches nothing. Failures are GPUErrors of the launchers and copies.

void GPUMotionMirrorBorder(GPUBufferRef image, std::int32_t width, std::int32_t height, std::int32_t stride,
                           std::int32_t border);
void GPUMotionStartLevel(std::int32_t width, std::int32_t height, GPUDeviceHandle allVectorX,
                         GPUDeviceHandle allVectorY, std::int32_t levelStart, std::int32_t bx, std::int32_t by,
                         GPUDeviceHandle blockState, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                         GPUDeviceHandle vectorX, GPUDeviceHandle vectorY);
void GPUMotionStartRefine(GPUDeviceHandle blockState, std::int32_t width, std::int32_t height,
                          GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY, std::int32_t levelStart,
                          std::int32_t bx, std::int32_t by, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                          GPUDeviceHandle vectorX, GPUDeviceHandle vectorY);
void GPUMotionBlockCost16(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                          std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t n,
                          GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                          GPUDeviceHandle vectorY, GPUDeviceHandle out);
void GPUMotionBlockCost32(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                          std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t n,
                          GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                          GPUDeviceHandle vectorY, GPUDeviceHandle out);
void GPUMotionSearchStep(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                         std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t step,
                         std::int32_t n, GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                         GPUDeviceHandle vectorY, GPUDeviceHandle neighbourCost);
void GPUMotionSearchStep32(GPUDeviceHandle blockState, GPUBufferRef current, GPUBufferRef reference,
                           std::int32_t width, std::int32_t stride, std::int32_t height, std::int32_t n,
                           GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle vectorX,
                           GPUDeviceHandle vectorY, GPUDeviceHandle neighbourCost);
void GPUMotionSelectBest(GPUDeviceHandle blockState, std::int32_t step, std::int32_t n, GPUDeviceHandle costIn,
                         GPUDeviceHandle vectorXIn, GPUDeviceHandle vectorYIn, GPUDeviceHandle neighbourCost,
                         GPUDeviceHandle costOut, GPUDeviceHandle vectorXOut, GPUDeviceHandle vectorYOut);
void GPUMotionCandidateCosts(GPUBufferRef current, GPUBufferRef reference, std::int32_t width, std::int32_t stride,
                             std::int32_t height, GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY,
                             GPUDeviceHandle allCandX, GPUDeviceHandle allCandY, std::int32_t levelStart,
                             std::int32_t n, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                             GPUDeviceHandle neighbourCost);
void GPUMotionSelectCandidate(std::int32_t width, std::int32_t height, GPUDeviceHandle allCandX,
                              GPUDeviceHandle allCandY, std::int32_t levelStart, std::int32_t n,
                              GPUDeviceHandle blockX, GPUDeviceHandle blockY, GPUDeviceHandle neighbourCost,
                              GPUDeviceHandle blockState, GPUDeviceHandle costB, GPUDeviceHandle vectorX,
                              GPUDeviceHandle vectorY);
void GPUMotionMergeSearches(std::int32_t width, std::int32_t height, std::int32_t n, GPUDeviceHandle costB,
                            GPUDeviceHandle vectorX, GPUDeviceHandle vectorY, GPUDeviceHandle startCostB,
                            GPUDeviceHandle startCostA, GPUDeviceHandle blockState, GPUDeviceHandle cost,
                            GPUDeviceHandle resultX, GPUDeviceHandle resultY);
void GPUMotionStoreLevel(GPUDeviceHandle blockState, GPUDeviceHandle blockX, GPUDeviceHandle blockY,
                         GPUDeviceHandle cost, GPUDeviceHandle resultX, GPUDeviceHandle resultY,
                         GPUDeviceHandle allCost, GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY,
                         std::int32_t levelStart, std::int32_t n);
// The mean of the level's real costs (-1 when there is none): group sums on
// the device, read back through the page-locked hostSums and hostCounts
// (ceil(N / 256) entries each) and added on the host in 64 bits. Waits for
// the read-back.
std::int64_t GPUMotionMeanCost(GPUDeviceHandle allCost, std::int32_t levelStart, std::int32_t n,
                               GPUDeviceHandle groupCostSum, GPUDeviceHandle groupCount, std::uint32_t* hostSums,
                               std::uint32_t* hostCounts);
void GPUMotionPropagate(GPUDeviceHandle allVectorX, GPUDeviceHandle allVectorY, GPUDeviceHandle allCandX,
                        GPUDeviceHandle allCandY, std::int32_t coarseLevelStart, std::int32_t coarseBx,
                        std::int32_t coarseBy, std::int32_t fineLevelStart, std::int32_t fineBx,
                        std::int32_t fineBy);

// Launch sizing, kept apart so that it can be checked without a device.
// A grid of `groups` work groups, split into (ceil(G / A), A) with the A of
// 2, 4, ... 256 that wastes fewest groups when G exceeds 65,535.
void GPUMotionSplitGrid(std::int64_t groups, std::int32_t grid[3]);
// Kernel 16: work groups of min(N, 256), one per 256 blocks.
GPULaunch GPUMotionMeanCostLaunch(std::int64_t n);
