#pragma once

#include "gpu/GPUApi.h"

#include <atomic>

// The running back-ends: index 0 CUDA, 1 OpenCL, each null when that
// back-end is not running. Filled by the GPU manager when it starts and
// cleared when it stops; read by the memory manager for pinning (through
// the hooks that RegisterGPUMemoryHooks installs).
constexpr int GPUBackendCount = 2;
extern std::atomic<GPUApi*> GPUBackends[GPUBackendCount];

// The GPU manager; only declared here so that the engine can ask whether
// one runs.
class GPUManager;

// The process's GPU manager: non-null only while GPU use is on and the GPU
// layer is started. While it is null every caller takes its CPU path, and
// the GPU and page-locked kinds of scratch memory are plain host memory.
extern std::atomic<GPUManager*> TheGPUManager;

// Which back-end serves the calling thread's GPU slot (0 CUDA, 1 OpenCL), or
// -1 when the thread holds no slot. The GPU manager installs it when it
// starts; without it every thread holds no slot.
using GPUSlotBackendQuery = int (*)();
extern std::atomic<GPUSlotBackendQuery> CurrentSlotBackendQuery;

// The back-end object of the calling thread's GPU slot; null when there is
// no GPU manager, the thread holds no slot or that back-end is not running.
GPUApi* CurrentThreadGPUApi();

// The back-end index of the calling thread's slot (0 CUDA, 1 OpenCL), -1
// when it holds none.
int CurrentThreadGPUBackend();

// Makes the memory manager in core consult this table and the calling
// thread's slot (page-locking, the GPU kind of scratch memory) through
// SetGPUMemoryHooks. The GPU manager calls it when it starts; it is also
// done once when the program starts, so that back-ends put into the table
// by other means (test doubles) are seen too. Idempotent.
void RegisterGPUMemoryHooks();
