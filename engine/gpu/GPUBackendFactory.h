#pragma once

#include <functional>

#include "gpu/GPUBackends.h"

class GPUApi;
class GPULogText;

// How the GPU manager starts one back-end: `start` is the framework's
// start-up check (it appends its findings to the log and says whether the
// back-end may be created), `create` makes the back-end object. An entry
// without either function stands for a back-end that is not built in.
struct GPUBackendFactory {
    std::function<bool(GPULogText* log)> start;
    std::function<GPUApi*()> create;

    bool Present() const { return start && create; }
};

// The back-ends of this build, index 0 CUDA, 1 OpenCL.
GPUBackendFactory DefaultGPUBackendFactory(int backend);
