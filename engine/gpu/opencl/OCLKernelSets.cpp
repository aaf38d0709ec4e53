/*
 * Ties the filter and temporal kernel sets to the OpenCL back-end. Each set has one static state,
 * shared by the callbacks that the back-end calls through the library table and by the set object
 * that launches its kernels. Registering publishes both; unregistering frees the unpacked program
 * and removes the table entry, while the set object stays.
 */
#include "gpu/opencl/OCLKernelSets.h"

#include "gpu/opencl/GPUOCLFilterKernels.h"
#include "gpu/opencl/GPUOCLTemporalKernels.h"
#include "gpu/opencl/OCLKernelLibrary.h"

namespace {

OCLKernelSetState FilterState{GPUFilterKernelTable, GPUFilterKernelCount, GPUConstantAreaCount,
                              &OCLFilterKernelProgram};
// With an area count of 0, constant uploads to this set are refused and its launches get no extra
// buffer arguments.
OCLKernelSetState TemporalState{GPUTemporalKernelTable, GPUTemporalKernelCount, 0, &OCLTemporalKernelProgram};

// The library table takes plain functions: one instance per set.
template <OCLKernelSetState& S>
struct Callbacks {
    static bool Supports(std::uint8_t) { return OCLKernelSetOps::Supports(S); }
    static bool GetProgram(const unsigned char** bytes, std::uint64_t* size)
    {
        return OCLKernelSetOps::GetProgram(S, bytes, size);
    }
    static bool CreateKernels(std::int32_t device, cl_device_id id, cl_program program)
    {
        return OCLKernelSetOps::CreateKernels(S, device, id, program);
    }
    static void ReleaseThread() { OCLKernelSetOps::ReleaseThread(S); }
    static void Attach(GPUContextHandle token) { OCLKernelSetOps::Attach(S, token); }
    static void Detach(GPUContextHandle token) { OCLKernelSetOps::Detach(S, token); }
    // Each state has its own instance and so its own function addresses. Entry returns the same
    // pointers on every call, which lets unregistering find its entry by comparison without
    // touching the other set's.
    static OCLKernelLibrary Entry()
    {
        return OCLKernelLibrary{&Supports, &GetProgram, &CreateKernels, &ReleaseThread, &Attach, &Detach};
    }
};

// The set objects live until the process ends, as steps may hold them.
GPUOCLFilterKernels* FilterSet()
{
    // Made on the first call and reused afterwards, so registering again publishes the same
    // object.
    static GPUOCLFilterKernels* set = new GPUOCLFilterKernels(FilterState);
    return set;
}

GPUOCLTemporalKernels* TemporalSet()
{
    static GPUOCLTemporalKernels* set = new GPUOCLTemporalKernels(TemporalState);
    return set;
}

}  // namespace

void RegisterOCLFilterKernels()
{
    RegisterOCLKernelLibrary(Callbacks<FilterState>::Entry());
    FilterKernelSets[1] = FilterSet();
}

void RegisterOCLTemporalKernels()
{
    RegisterOCLKernelLibrary(Callbacks<TemporalState>::Entry());
    TemporalKernelSets[1] = TemporalSet();
}

void UnregisterOCLFilterKernels()
{
    OCLKernelSetOps::FreeProgram(FilterState);
    UnregisterOCLKernelLibrary(Callbacks<FilterState>::Entry());
}

void UnregisterOCLTemporalKernels()
{
    OCLKernelSetOps::FreeProgram(TemporalState);
    UnregisterOCLKernelLibrary(Callbacks<TemporalState>::Entry());
}

void SetOCLKernelProgramsForTesting(const PackedGPUProgram* filter, const PackedGPUProgram* temporal)
{
    FilterState.programForTesting = filter;
    TemporalState.programForTesting = temporal;
}

std::uint64_t OCLKernelProgramUnpackings()
{
    return FilterState.cache.Unpackings() + TemporalState.cache.Unpackings();
}

int OCLKernelRecordCount(bool filter)
{
    // Both operands are lvalues of one type, so the choice refers to the state itself and copies
    // nothing.
    return (filter ? FilterState : TemporalState).table.Count();
}
