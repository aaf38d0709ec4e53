/*
 * Reads numbers out of raw maker-note bytes in either byte order. MakerNoteDirectory locates
 * 12-byte entries and fetches their fields through MakerNote, whose reads all depend on Holds for
 * their bounds. A failed read returns false and leaves its output unchanged.
 */
#include "core/exif/MakerNote.h"

#include <cstring>

namespace Dovrin {

bool MakerNote::StartsWith(const char* bytes, uint64_t count) const {
    // Holds must come first, since memcmp would otherwise read past a short note.
    return Holds(0, count) && std::memcmp(data_, bytes, count) == 0;
}

bool MakerNote::Holds(uint64_t index, uint64_t count) const {
    // Comparing with length_ - index avoids the overflow index + count could have. With length 10,
    // index 8 and count 4, the test is 4 <= 2 and fails.
    return data_ != nullptr && index <= length_ && count <= length_ - index;
}

bool MakerNote::Byte(uint64_t index, uint8_t& value) const {
    if (!Holds(index, 1)) return false;
    value = data_[index];
    return true;
}

bool MakerNote::U16In(uint64_t index, bool bigEndian, uint16_t& value) const {
    if (!Holds(index, 2)) return false;
    const uint8_t* p = data_ + index;
    value = bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
    return true;
}

bool MakerNote::U32In(uint64_t index, bool bigEndian, uint32_t& value) const {
    if (!Holds(index, 4)) return false;
    const uint8_t* p = data_ + index;
    if (bigEndian)
        value = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    else
        value = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    return true;
}

bool MakerNote::U16(uint64_t index, uint16_t& value) const { return U16In(index, bigEndian_, value); }
bool MakerNote::U32(uint64_t index, uint32_t& value) const { return U32In(index, bigEndian_, value); }

bool MakerNote::ResolveOffset(uint32_t offset, uint64_t& index) const {
    // With the note at file offset 1000, a stored 1020 names index 20.
    const int64_t relative = int64_t(offset) - fileOffset_;
    if (relative <= 0 || uint64_t(relative) >= length_) return false;
    index = uint64_t(relative);
    return true;
}

bool MakerNoteDirectory::Entry(uint32_t i, MakerNoteEntry& entry) const {
    if (i >= count_) return false;
    // Skips the 2-byte entry count: with start 8, entry 1 lies at 8 + 2 + 12 = 22.
    const uint64_t at = start_ + 2 + 12 * uint64_t(i);
    // This one check covers all four reads below, so their results need no test.
    if (!note_.Holds(at, 12)) return false;
    uint32_t count = 0, value = 0;
    note_.U16(at, entry.tag);
    note_.U16(at + 2, entry.type);
    note_.U32(at + 4, count);
    note_.U32(at + 8, value);
    entry.count = count;
    entry.value = value;
    entry.valueIndex = at + 8;
    return true;
}

bool MakerNoteDirectory::InlineShort(const MakerNoteEntry& entry, int which, uint16_t& value) const {
    // Reads from the bytes rather than from entry.value, where the position of the first short
    // would depend on the byte order.
    return note_.U16(entry.valueIndex + (which ? 2 : 0), value);
}

}  // namespace Dovrin
