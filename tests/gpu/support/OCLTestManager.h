#pragma once

// The part the GPU test rigs share: a GPU manager over the OpenCL back-end on
// PoCL (processor devices allowed) with the filter and temporal kernel sets,
// the back-end object made by the rig so that it can watch or change copies.

#include "gpu/GPUApi.h"
#include "gpu/GPUManager.h"

namespace OCLTestManager {

// Allows processor devices, registers the kernel sets, resets the active GPU
// settings and makes a manager whose OpenCL back-end comes from `create` and
// whose slots take their data from `provide` (released as launch
// configurations); published as TheGPUManager. `stop` is registered to run at
// exit. The caller checks ActiveGPUSettings.deviceCount.
GPUManager* Start(GPUApi* (*create)(), void* (*provide)(int backend), void (*stop)());

// Unpublishes and deletes the manager (nothing when null) and unregisters the
// kernel sets.
void Stop(GPUManager*& manager);

}  // namespace OCLTestManager
