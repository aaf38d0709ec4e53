#include "gpu/GPUBackendFactory.h"

#include "gpu/cuda/GPUCUDAApi.h"
#include "gpu/cuda/InitCUDA.h"


GPUBackendFactory DefaultGPUBackendFactory(int backend)
{
    GPUBackendFactory factory;
    switch (backend) {
    case 0:
        factory.start = [](GPULogText* log) { return InitCUDA(log); };
        factory.create = []() -> GPUApi* { return new GPUCUDAApi; };
        break;
    case 1:
        // OpenCL: filled in by the OpenCL back-end.
        break;
    default:
        break;
    }
    return factory;
}
