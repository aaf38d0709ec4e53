/*
 * Joins the shared kernel set operations to two concrete states, one for the filter kernels and
 * one for the temporal kernels. Registering puts a set's callbacks in the module table, from which
 * the back-end calls them as contexts come and go, and publishes the set object in entry 0 of its
 * kernel set table. Both the callbacks and the set object work on the same state, so a launch
 * finds the records that the callbacks bound.
 */
#include "gpu/cuda/CUDAKernelSets.h"

#include "gpu/cuda/CUDAKernelModules.h"
#include "gpu/cuda/GPUCUDAFilterKernels.h"
#include "gpu/cuda/GPUCUDATemporalKernels.h"

namespace {

CUDAKernelSetState FilterState{GPUFilterKernelTable, GPUFilterKernelCount, GPUConstantAreaCount,
                               &CUDAFilterKernelProgram};
// With zero constant areas, binding looks up kernels only.
CUDAKernelSetState TemporalState{GPUTemporalKernelTable, GPUTemporalKernelCount, 0, &CUDATemporalKernelProgram};

// The module table takes plain functions: one instance per set.
template <CUDAKernelSetState& S>
struct Callbacks {
    static bool GetModule(const void** image, std::size_t* size)
    {
        return CUDAKernelSetOps::GetModule(S, image, size);
    }
    static bool BindKernels(int device, CUmodule module) { return CUDAKernelSetOps::BindKernels(S, device, module); }
    static void ReleaseThread() { CUDAKernelSetOps::ReleaseThread(S); }
    static void Attach(CUcontext context) { CUDAKernelSetOps::Attach(S, context); }
    static void Detach(CUcontext context) { CUDAKernelSetOps::Detach(S, context); }
    // Each state has its own instances of these functions, so their addresses tell the sets apart.
    // Entry gives equal values on every call, which lets unregistering find the entry by
    // comparison.
    static CUDAKernelModule Entry() { return CUDAKernelModule{&GetModule, &BindKernels, &ReleaseThread, &Attach, &Detach}; }
};

// The set objects live until the process ends, as steps may hold them.
GPUCUDAFilterKernels* FilterSet()
{
    // Made on the first call and shared by later ones.
    static GPUCUDAFilterKernels* set = new GPUCUDAFilterKernels(FilterState);
    return set;
}

GPUCUDATemporalKernels* TemporalSet()
{
    static GPUCUDATemporalKernels* set = new GPUCUDATemporalKernels(TemporalState);
    return set;
}

}  // namespace

void RegisterCUDAFilterKernels()
{
    RegisterCUDAKernelModule(Callbacks<FilterState>::Entry());
    FilterKernelSets[0] = FilterSet();
}

void RegisterCUDATemporalKernels()
{
    RegisterCUDAKernelModule(Callbacks<TemporalState>::Entry());
    TemporalKernelSets[0] = TemporalSet();
}

void UnregisterCUDAFilterKernels()
{
    // Contexts must be gone by now, as the cache owns the image bytes that GetModule hands out.
    CUDAKernelSetOps::FreeProgram(FilterState);
    UnregisterCUDAKernelModule(Callbacks<FilterState>::Entry());
}

void UnregisterCUDATemporalKernels()
{
    CUDAKernelSetOps::FreeProgram(TemporalState);
    UnregisterCUDAKernelModule(Callbacks<TemporalState>::Entry());
}

void SetCUDAKernelProgramsForTesting(const PackedGPUProgram* filter, const PackedGPUProgram* temporal)
{
    FilterState.programForTesting = filter;
    TemporalState.programForTesting = temporal;
}

std::uint64_t CUDAKernelProgramUnpackings()
{
    return FilterState.cache.Unpackings() + TemporalState.cache.Unpackings();
}

int CUDAKernelRecordCount(bool filter)
{
    return (filter ? FilterState : TemporalState).table.Count();
}
