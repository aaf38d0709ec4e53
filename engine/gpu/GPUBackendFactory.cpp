#include "gpu/GPUBackendFactory.h"

#include "gpu/opencl/GPUOCLApi.h"
#include "gpu/opencl/InitOpenCL.h"


GPUBackendFactory DefaultGPUBackendFactory(int backend)
{
    GPUBackendFactory factory;
    switch (backend) {
    case 0:
        // CUDA: filled in by the CUDA back-end.
        break;
    case 1:
        factory.start = [](GPULogText* log) { return InitOpenCL(log); };
        factory.create = []() -> GPUApi* { return new GPUOCLApi(); };
        break;
    default:
        break;
    }
    return factory;
}
