/*
 * Forwards both calls to the memory manager; without the ::, Free would call itself.
 */
#include "core/memory/StandardAllocator.h"

#include "core/memory/Memory.h"

StandardAllocator DefaultStandardAllocator;

void* StandardAllocator::Allocate(std::int64_t size, std::uint32_t tag)
{
    return ::Malloc(size, tag);
}

void StandardAllocator::Free(void* block)
{
    ::Free(block);
}
