#pragma once

#include <cstdint>

class BaseStorage;
class MemFile;
struct FilterPreset;

// The filter preset file (.dfp): a 14-byte header (version code of the
// profile version table, a 0 byte, magic 0x2DFA little-endian, 8 zero
// bytes) and the 88-byte FilterPreset record. Files of the "20q" and "20r"
// formats carry only the first 84 bytes. No checksum, nothing scrambled.

// 0 written, 1 the file cannot be created, 2 writing failed. The old file
// stays as it was unless the new one was written completely.
int32_t SaveFilterPreset(const FilterPreset& preset, const char* path);
// 1 when there is no stream, otherwise 0 after writing header and record.
int32_t WriteFilterPreset(const FilterPreset& preset, MemFile* stream);
// 1 the file cannot be read whole, otherwise the code of ReadFilterPreset
// (a file longer than any preset gives 2 without being read).
int32_t LoadFilterPreset(FilterPreset& preset, const char* path);
// 0 loaded, 2 read error or damaged record (a field outside the bounds of
// FilterPreset::IsPlausible), 3 not a preset file, 4 older than
// supported, 5 unknown (newer) version. The preset changes only on 0.
int32_t ReadFilterPreset(FilterPreset& preset, BaseStorage* stream);
