#include "gpu/GPUBackendFactory.h"


GPUBackendFactory DefaultGPUBackendFactory(int backend)
{
    GPUBackendFactory factory;
    switch (backend) {
    case 0:
        // CUDA: filled in by the CUDA back-end.
        break;
    case 1:
        // OpenCL: filled in by the OpenCL back-end.
        break;
    default:
        break;
    }
    return factory;
}
