/*
 * Builds two higher-level reads, unscrambling and NUL-terminated text, on the virtual Read, so
 * they advance the stream position through it.
 */
#include "core/streams/BaseStorage.h"

BaseStorage::~BaseStorage() = default;

bool BaseStorage::ReadScrambled(void* buffer, int64_t count, uint8_t key)
{
    if (!Read(buffer, count))
        return false;
    if (key != 0) {
        uint8_t* p = static_cast<uint8_t*>(buffer);
        uint8_t k = key;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t plain = uint8_t(k ^ p[i]);
            p[i] = plain;
            // The key advances by the restored byte, so decoding must run from the first byte; key
            // 1 and plain 2 give 0x60 next.
            k = uint8_t(k + plain + ScrambleAddend);
        }
    }
    return true;
}

bool BaseStorage::ReadCString(char* buffer, int64_t capacity)
{
    for (int64_t stored = 0; stored < capacity; ++stored) {
        char c;
        if (!Read(&c, 1))
            return false;
        buffer[stored] = c;
        if (c == '\0')
            return true;
    }
    return false;
}
