#pragma once

#include <cstdint>

// 32-bit checksum of a byte range: the stream trailer, the image fingerprint
// and the profile's change checksum are built on it. Stable across hosts
// (words are read little-endian), so stored values stay valid.
uint32_t ComputeChecksum(const void* bytes, int64_t count);

// 32-bit checksum of a NUL-terminated text; null and "" give the seed.
uint32_t StringChecksum(const char* text);
