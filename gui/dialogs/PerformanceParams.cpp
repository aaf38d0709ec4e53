/*
 * Reads the worker count once, so later changes to it do not reach the object.
 */
#include "dialogs/PerformanceParams.h"

#include "core/threads/ProcessorCount.h"
#include "dialogs/GPUAccess.h"

PerformanceParams::PerformanceParams()
    : mode(pmCPUOnly), threads(WorkerThreadCount.load()), gpu(GPUAccess::current()->currentSettings())
{
}
