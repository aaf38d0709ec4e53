#pragma once

// Script and inspection interface of the fake CUDA driver, a test-only
// shared library that exports the driver's versioned entry points over host
// memory. Tests link it and point the engine's loader at its file.
#include <cstddef>
#include <cstdint>

extern "C" {

// Forgets every device, script, count and live object (and frees them).
void FakeCudaReset();
// What cuInit and cuDriverGetVersion report (defaults 0 and 13000).
void FakeCudaSetInitResult(int result);
void FakeCudaSetDriverVersion(int version);
// Adds a device; its number is the count of devices added before it.
void FakeCudaAddDevice(const char* name, int major, int minor, std::uint64_t totalBytes,
                       std::uint64_t freeBytes);
// The next `times` calls of `call` (driver name without version suffix, as
// "cuMemAlloc") after skipping `skip` calls return `result` and do nothing.
void FakeCudaInjectResult(const char* call, int result, int skip, int times);
// What cuEventElapsedTime reports.
void FakeCudaSetElapsedMilliseconds(float milliseconds);

// How often `call` was made since the last reset.
int FakeCudaCallCount(const char* call);
int FakeCudaLiveContexts();
int FakeCudaLiveModules();
int FakeCudaLiveAllocations();
// Bytes asked of the last cuMemAlloc.
std::uint64_t FakeCudaLastAllocBytes();
// The calling thread's current context (top of its stack), null when none.
void* FakeCudaCurrentContext();
// The device a context was made on, -1 for an unknown one.
int FakeCudaContextDevice(void* context);
// Flags of the last cuEventCreate and the stream of the last async copy.
unsigned FakeCudaLastEventFlags();
void* FakeCudaLastCopyStream();
// The parameters of the last launch of a kernel, each read at the size the
// image's "f NAME SIZE..." line gives it (up to `capacity` values), and its
// grid and block (either may be null); -1 when the kernel was not launched.
int FakeCudaLastLaunch(const char* kernel, std::uint64_t* values, int capacity, unsigned* grid, unsigned* block);
}
