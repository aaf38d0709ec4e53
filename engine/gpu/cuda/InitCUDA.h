#pragma once

class GPULogText;

// The oldest driver the embedded CUDA programs load on: the driver version
// of the toolkit that built them (13000 stands for 13.0).
int RequiredCUDADriverVersion();

// Whether this build embedded CUDA programs (nvcc was found); without them
// no device can run the GPU steps.
bool CUDAProgramsBuilt();

// The driver start-up check, run once before the CUDA back-end is made:
// opens the driver library, starts it and checks its version, appending what
// it finds to `log` (nothing is written when it is null). True when the
// driver can be used. Keeps no state.
bool InitCUDA(GPULogText* log);
