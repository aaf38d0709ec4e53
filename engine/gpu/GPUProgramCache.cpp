/*
 * Keeps one unpacked buffer behind a mutex that is held through the unpacking itself, so threads
 * asking at once wait for one result.
 */
#include "gpu/GPUProgramCache.h"

bool GPUProgramCache::Get(const PackedGPUProgram& program, const unsigned char*& bytes, std::uint64_t& size)
{
    std::lock_guard<std::mutex> hold(lock);
    // A filled slot is returned whatever program is passed, so a cache serves a single program
    // until Free.
    if (slot == nullptr) {
        UnpackGPUProgram(program, slot);
        if (slot != nullptr) {
            slotSize = PackedGPUProgramUnpackedSize(program);
            ++unpackings;
        }
    }
    bytes = slot;
    size = slot != nullptr ? slotSize : 0;
    return slot != nullptr;
}

void GPUProgramCache::Free()
{
    std::lock_guard<std::mutex> hold(lock);
    delete[] slot;
    slot = nullptr;
    slotSize = 0;
}

bool GPUProgramCache::Filled()
{
    std::lock_guard<std::mutex> hold(lock);
    return slot != nullptr;
}

std::uint64_t GPUProgramCache::Unpackings()
{
    std::lock_guard<std::mutex> hold(lock);
    return unpackings;
}
