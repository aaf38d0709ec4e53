/*
 * Maps a back-end index to its start-up check and its constructor. The lambdas defer the work:
 * nothing is initialised or created until the caller invokes them.
 */
#include "gpu/GPUBackendFactory.h"

#include "gpu/cuda/GPUCUDAApi.h"
#include "gpu/cuda/InitCUDA.h"
#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/InitOpenCL.h"


GPUBackendFactory DefaultGPUBackendFactory(int backend)
{
    GPUBackendFactory factory;
    switch (backend) {
    case 0:
        factory.start = [](GPULogText* log) { return InitCUDA(log); };
        factory.create = []() -> GPUApi* { return new GPUCUDAApi; };
        break;
    case 1:
        factory.start = [](GPULogText* log) { return InitOpenCL(log); };
        factory.create = []() -> GPUApi* { return new GPUOCLApi(); };
        break;
    // Both functions stay empty, so Present() is false for an unknown index.
    default:
        break;
    }
    return factory;
}
