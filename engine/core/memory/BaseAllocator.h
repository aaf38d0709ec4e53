#pragma once

#include <cstdint>

// Where a stream or table gets its memory, so that a caller may substitute
// its own source.
class BaseAllocator {
public:
    virtual void* Allocate(std::int64_t size, std::uint32_t tag) = 0;
    virtual void Free(void* block) = 0;
    virtual ~BaseAllocator() = default;
};
