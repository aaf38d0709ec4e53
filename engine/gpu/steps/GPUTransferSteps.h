#pragma once

#include <cstdint>

#include "core/image/ImageBitDepth.h"
#include "core/memory/GPUBufferRef.h"

// Fill, transfers and sample conversion on the calling thread's GPU slot.
// Device image planes are packed floats on the 0..255 scale; host planes
// are given by their first sample and a row stride in bytes. 8-bit and
// 16-bit samples cross the bus at their own size through the caller's
// staging buffer (a device buffer used from its start) and are converted on
// the device; rows that are not contiguous go through the back-end's
// rectangle copies or are repacked in the caller's host scratch block.
// Kernels are queued without waiting; host copies follow the back-end's
// rules. A count or extent of 0 does nothing. Failures are GPUErrors.

// Zeroes `count` bytes of `buffer` from byte `offset` on, in whole 16-byte
// (or 4-byte) units.
void GPUClearBuffer(GPUDeviceHandle buffer, std::int32_t offset, std::int64_t count);

void GPUUploadPlaneAsFloat(const void* src, ImageBitDepth depth, std::int64_t srcStride, void* scratch,
                           GPUBufferRef staging, GPUBufferRef dst, std::int64_t width, std::int64_t rows);
void GPUUploadPlanesAsFloat(const void* src0, const void* src1, const void* src2, std::int64_t byteOffset,
                            ImageBitDepth depth, std::int64_t srcStride, void* scratch, GPUBufferRef staging,
                            GPUBufferRef dst0, GPUBufferRef dst1, GPUBufferRef dst2, std::int64_t width,
                            std::int64_t rows);
// The plane's samples as they are, rows packed, at the start of `dst`.
void GPUUploadPlane(const void* src, ImageBitDepth depth, std::int64_t srcStride, void* scratch, GPUDeviceHandle dst,
                    std::int64_t width, std::int64_t rows);
void GPUUploadPlanes(const void* src0, const void* src1, const void* src2, std::int64_t byteOffset,
                     ImageBitDepth depth, std::int64_t srcStride, void* scratch, GPUDeviceHandle dst0,
                     GPUDeviceHandle dst1, GPUDeviceHandle dst2, std::int64_t width, std::int64_t rows);
// dst k = the n packed samples at the start of src k, as floats.
void GPUConvertPlanesToFloat(GPUDeviceHandle src0, GPUDeviceHandle src1, GPUDeviceHandle src2, ImageBitDepth depth,
                             GPUBufferRef dst0, GPUBufferRef dst1, GPUBufferRef dst2, std::int64_t n);

// width x rows samples of the float plane in the host format, rows packed,
// from src's element offset on (a multiple of four for 8-bit and 16-bit
// output without dither, which converts four samples at a time); 8-bit and
// 16-bit output optionally dithered with the device copy of the engine's
// dither table.
void GPUDownloadPlane(GPUBufferRef src, GPUBufferRef staging, GPUDeviceHandle dither, void* dst, ImageBitDepth depth,
                      std::int64_t width, std::int64_t rows, bool useDither);
// The width x rows rectangle at (x, y) of a packed tile plane of tileWidth x
// tileRows floats, converted and written with the host stride.
void GPUDownloadPlaneRect(GPUBufferRef src, std::int64_t x, std::int64_t y, std::int64_t tileWidth,
                          std::int64_t tileRows, void* scratch, GPUBufferRef staging, void* dst, ImageBitDepth depth,
                          std::int64_t dstStride, std::int64_t width, std::int64_t rows, GPUDeviceHandle dither,
                          bool useDither);
