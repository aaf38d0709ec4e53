#pragma once

#include "core/memory/BaseAllocator.h"

// The memory manager as a BaseAllocator: Allocate is Malloc, Free is Free.
class StandardAllocator : public BaseAllocator {
public:
    constexpr StandardAllocator() = default;
    void* Allocate(std::int64_t size, std::uint32_t tag) override;
    void Free(void* block) override;
};

// The process's instance, usable from before main until exit.
extern StandardAllocator DefaultStandardAllocator;
