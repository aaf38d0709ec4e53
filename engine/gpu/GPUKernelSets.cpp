/*
 * Defines both set tables, null before any static constructor runs.
 */
#include "gpu/GPUFilterKernels.h"
#include "gpu/GPUTemporalKernels.h"

GPUFilterKernels* FilterKernelSets[2] = {};
GPUTemporalKernels* TemporalKernelSets[2] = {};
