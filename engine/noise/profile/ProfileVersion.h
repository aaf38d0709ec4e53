#pragma once

#include <cstdint>

// The format version table shared by the .dnp and .dfp files: each row a
// three-character code at the start of the file; the last row is the
// current format, the one both writers write.
constexpr int ProfileVersionCount = 9;
constexpr int ProfileCurrentVersion = 8;
extern const uint8_t ProfileVersionCode[ProfileVersionCount][3];

// Index of the first row whose code equals the three bytes, or -1.
int32_t ProfileVersionIndex(const uint8_t* bytes);
