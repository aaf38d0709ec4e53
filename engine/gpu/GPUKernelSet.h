#pragma once

#include <cstdint>

#include "gpu/GPUKernelArgs.h"
#include "gpu/GPUKernelInfo.h"

// What the two kernel sets (GPUFilterKernels, GPUTemporalKernels) have in
// common: a back-end implementation launches kernel k of the set with an
// argument list already laid out in kernel words, on the calling thread's
// context. GPU steps call the typed launchers of the sets instead, which lay
// the words out from the kernel table.
class GPUKernelSet {
public:
    GPUKernelSet() = default;
    virtual ~GPUKernelSet() = default;
    GPUKernelSet(const GPUKernelSet&) = delete;
    GPUKernelSet& operator=(const GPUKernelSet&) = delete;

    // Queues kernel `kernel` on the calling thread's stream or queue without
    // waiting; `count` must be the kernel's word count. Throws GPUError
    // (logged under the kernel's name) on failure.
    virtual void launch(int kernel, const std::int32_t* grid, const std::int32_t* block, const GPUKernelWord* words,
                        int count) = 0;
    // The calling thread's per-kernel maximum work-group sizes, in kernel
    // order; valid while the thread's record lives. Throws
    // gekThreadIsNotInitialized without a record.
    virtual const std::uint64_t* maxWorkGroupSize() = 0;
};

// A typed launcher of one kernel: takes the grid (work groups along x, y,
// z), the block (work-group size along x, y, z; under OpenCL the global size
// is grid x block) and exactly the kernel's arguments (GPUBufferRef,
// GPUDeviceHandle, int32, float by kind). Holds no state but its set.
template <int Kernel, GPUKernelArgKind... Kinds>
class GPUKernelLauncher {
public:
    explicit GPUKernelLauncher(GPUKernelSet* set) : set(set) {}
    GPUKernelLauncher(const GPUKernelLauncher&) = delete;
    GPUKernelLauncher& operator=(const GPUKernelLauncher&) = delete;

    static constexpr int WordCount = (0 + ... + GPUKernelWordCount(Kinds));

    void operator()(const std::int32_t* grid, const std::int32_t* block,
                    typename GPUKernelArgType<Kinds>::Type... args) const
    {
        GPUKernelWord words[WordCount];
        GPUKernelWord* at = words;
        (PutGPUKernelArg(at, args), ...);
        set->launch(Kernel, grid, block, words, WordCount);
    }

private:
    GPUKernelSet* set;
};
