#pragma once

#include <cstdint>
#include <mutex>

#include "gpu/PackedGPUProgram.h"

// One cache slot of an unpacked GPU program: the first context that needs
// the program unpacks it under the slot's lock, later contexts share the
// bytes. A failed unpacking leaves the slot empty, so the next request tries
// again. Emptied when its kernel set is unregistered.
class GPUProgramCache {
public:
    GPUProgramCache() = default;
    ~GPUProgramCache() { Free(); }
    GPUProgramCache(const GPUProgramCache&) = delete;
    GPUProgramCache& operator=(const GPUProgramCache&) = delete;

    // The unpacked program and its size (the header's unpacked size); false
    // with null and 0 when it cannot be unpacked.
    bool Get(const PackedGPUProgram& program, const unsigned char*& bytes, std::uint64_t& size);
    // Frees the unpacked bytes; the next Get unpacks again.
    void Free();
    bool Filled();
    // How many times a program was unpacked successfully into this slot.
    std::uint64_t Unpackings();

private:
    std::mutex lock;
    unsigned char* slot = nullptr;
    std::uint64_t slotSize = 0;
    std::uint64_t unpackings = 0;
};
