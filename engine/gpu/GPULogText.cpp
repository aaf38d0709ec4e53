/*
 * Grows a report text up to a fixed byte count: with 10 bytes of room, a 12-byte append loses two.
 */
#include "gpu/GPULogText.h"

#include <cstring>

void GPULogText::Append(const char* add)
{
    if (add == nullptr || text.size() >= capacity)
        return;
    const std::size_t room = capacity - text.size();
    const std::size_t length = std::strlen(add);
    text.append(add, length < room ? length : room);
}

void GPULogText::Clear()
{
    text.clear();
}

std::string GPULogText::Text() const
{
    return text;
}
