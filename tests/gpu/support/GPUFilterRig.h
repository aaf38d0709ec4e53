#pragma once

// The GPU layer started for the whole-image filter tests: the OpenCL
// back-end on PoCL (processor devices allowed) under a GPU manager that
// uses one device with one thread, slots carrying their launch
// configurations. No thread holds a slot between filter calls. The
// back-end counts its copies and can fail one of them (or run a hook
// there), the way a device fails in the middle of a run.

#include <cstdint>
#include <functional>
#include <vector>

namespace GPUFilterRig {

// Starts the layer once per process; false when no PoCL device is found.
bool Start();
// Stops it; registered to run at exit.
void Stop();

// GPU use for the next filter calls: on (one device in use) or off (the
// manager stays, no device in use).
void UseGPU(bool on, int threadsPerDevice = 1);

enum CopyKind { HtoD = 0, DtoH = 1, DtoD = 2 };

// Counts since the last Reset, and the byte counts of the host-to-device
// copies in order.
int Copies(CopyKind kind);
std::vector<std::uint64_t> UploadSizes();
// Clears counts, failures and hooks.
void Reset();
// Copies n .. n + count - 1 (1-based) of `kind` after this call raise a
// GPUError.
void FailCopy(CopyKind kind, int n, int count = 1);
// The n-th copy of `kind` runs `hook` first (on the copying thread).
void HookCopy(CopyKind kind, int n, std::function<void()> hook);

// The smallest pyramid level (in blocks) that the motion search runs on the
// GPU, for slots whose launch configuration is built after this call (0:
// the device's own value). Lets small test frames reach the GPU.
void SetMotionMinLevelBlocks(std::uint64_t blocks);

// True when the calling thread can take a slot (and gives it back): no
// thread kept one.
bool SlotFree();

}  // namespace GPUFilterRig
