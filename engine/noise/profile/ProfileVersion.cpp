/*
 * Finds a file's format version by comparing its first three bytes with a code table; the row
 * index is the version, so row order matters.
 */
#include "noise/profile/ProfileVersion.h"

#include <cstring>

const uint8_t ProfileVersionCode[ProfileVersionCount][3] = {
    {0x40, 0x20, 0x2E},
    {0x40, 0x20, 0x3B},
    {'1', '0', 'h'},
    {'1', '1', 'h'},
    {'2', '0', 'p'},
    {'2', '0', 'q'},
    {'2', '0', 'r'},
    {'3', '0', '1'},
    {'5', '0', '2'},
};

int32_t ProfileVersionIndex(const uint8_t* bytes)
{
    for (int32_t i = 0; i < ProfileVersionCount; ++i)
        if (std::memcmp(bytes, ProfileVersionCode[i], 3) == 0)
            return i;
    return -1;
}
