#pragma once

// Starts the GPU layer when ActiveGPUSettings.enabled is set: registers the
// four kernel sets (CUDA filter, CUDA temporal, OpenCL filter, OpenCL
// temporal), so that every context loads the filter program before the
// temporal one, and then makes TheGPUManager, which starts the back-ends and
// checks every device into the GPU check log. Reports nothing: missing
// drivers or failed devices only leave fewer slots. Runs once, on the main
// thread, before any filter call.
void InitGPU();

// Stops the layer: destroys the manager with every parked context, then
// unregisters the kernel sets, freeing their unpacked programs. Does
// nothing when InitGPU started nothing; runs after the last filter call.
void DoneGPU();
