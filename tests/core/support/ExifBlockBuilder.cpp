/*
 * Turns lists of tagged values into the bytes of a TIFF-style block, or of a maker note to be
 * placed in one. The encoders produce entries already in the target byte order, and Build lays
 * them out. Offsets are absolute, so the output buffer must hold the block from its first byte
 * when a directory is appended. Build fixes the EXIF directory's position before writing anything
 * after the note, which works only while DirectorySize and WriteDirectory agree on every byte.
 */
#include "core/support/ExifBlockBuilder.h"

#include <algorithm>

namespace {
void PutOrder16(std::vector<uint8_t>& out, uint16_t v, bool big) {
    if (big) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    } else {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
}
void PutOrder32(std::vector<uint8_t>& out, uint32_t v, bool big) {
    if (big) {
        PutOrder16(out, uint16_t(v >> 16), true);
        PutOrder16(out, uint16_t(v), true);
    } else {
        PutOrder16(out, uint16_t(v), false);
        PutOrder16(out, uint16_t(v >> 16), false);
    }
}
const uint16_t TagExifIfd = 34665;
const uint16_t TagMakerNote = 37500;
}  // namespace

void ExifBlockBuilder::Put16(std::vector<uint8_t>& out, uint16_t v) const { PutOrder16(out, v, bigEndian_); }
void ExifBlockBuilder::Put32(std::vector<uint8_t>& out, uint32_t v) const { PutOrder32(out, v, bigEndian_); }

// The count includes the terminating NUL, as TIFF requires: "abc" has count 4 and still fits in
// the value field.
ExifBlockBuilder::Entry ExifBlockBuilder::AsciiEntry(uint16_t tag, const std::string& text) const {
    Entry e{tag, 2, uint32_t(text.size() + 1), {}};
    e.bytes.assign(text.begin(), text.end());
    e.bytes.push_back(0);
    return e;
}

ExifBlockBuilder::Entry ExifBlockBuilder::ShortEntry(uint16_t tag, const std::vector<uint16_t>& values) const {
    Entry e{tag, 3, uint32_t(values.size()), {}};
    for (uint16_t v : values) Put16(e.bytes, v);
    return e;
}

ExifBlockBuilder::Entry ExifBlockBuilder::LongEntry(uint16_t tag, const std::vector<uint32_t>& values) const {
    Entry e{tag, 4, uint32_t(values.size()), {}};
    for (uint32_t v : values) Put32(e.bytes, v);
    return e;
}

// A numerator and denominator together count as one value of eight bytes, so a rational goes out
// of line. Signed values arrive as their bit pattern: -1 is stored as FFFFFFFF.
ExifBlockBuilder::Entry ExifBlockBuilder::RationalEntry(uint16_t tag, uint16_t type, uint32_t num,
                                                        uint32_t den) const {
    Entry e{tag, type, 1, {}};
    Put32(e.bytes, num);
    Put32(e.bytes, den);
    return e;
}

// UNDEFINED data has no byte order, so the bytes are kept as given.
ExifBlockBuilder::Entry ExifBlockBuilder::UndefinedEntry(uint16_t tag, const std::vector<uint8_t>& bytes) const {
    return Entry{tag, 7, uint32_t(bytes.size()), bytes};
}

size_t ExifBlockBuilder::DirectorySize(const std::vector<Entry>& entries) const {
    size_t size = 2 + 12 * entries.size() + 4;
    // Mirrors WriteDirectory: values above four bytes go behind the table, rounded up to even
    // length, so 7 bytes take 8.
    for (const Entry& e : entries)
        if (e.bytes.size() > 4) size += (e.bytes.size() + 1) & ~size_t(1);
    return size;
}

void ExifBlockBuilder::WriteDirectory(std::vector<uint8_t>& out, std::vector<Entry> entries) const {
    // TIFF wants ascending tags. The stable sort keeps duplicate tags in the order they were
    // added, and the by-value parameter leaves the caller's list alone.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // First byte behind the table. With 8 bytes already in the buffer and one entry this is 8 + 2
    // + 12 + 4 = 26.
    const size_t data = out.size() + 2 + 12 * entries.size() + 4;
    std::vector<uint8_t> area;
    Put16(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.fixedOffset >= 0) {
            Put32(out, uint32_t(e.fixedOffset));
        } else if (e.bytes.size() <= 4) {
            std::vector<uint8_t> field = e.bytes;
            // Short values sit at the start of the field with zeros behind them, in both byte
            // orders: a big-endian SHORT 1 becomes 00 01 00 00.
            field.resize(4, 0);
            out.insert(out.end(), field.begin(), field.end());
        } else {
            Put32(out, uint32_t(data + area.size()));
            area.insert(area.end(), e.bytes.begin(), e.bytes.end());
            if (area.size() & 1) area.push_back(0);
        }
    }
    // No next directory. The EXIF directory is reached through its pointer tag, not through this
    // chain.
    Put32(out, 0);
    out.insert(out.end(), area.begin(), area.end());
}

std::vector<uint8_t> ExifBlockBuilder::Build() const {
    std::vector<uint8_t> out;
    out.push_back(bigEndian_ ? 'M' : 'I');
    out.push_back(bigEndian_ ? 'M' : 'I');
    Put16(out, 42);
    // The main directory starts at an even offset: a 5-byte note puts it at 8 + 6 = 14, and the
    // resize below fills the gap.
    const size_t ifd0 = MakerNoteOffset + ((makerNote_.size() + 1) & ~size_t(1));
    Put32(out, uint32_t(ifd0));
    out.insert(out.end(), makerNote_.begin(), makerNote_.end());
    out.resize(ifd0, 0);

    std::vector<Entry> exif = exif_;
    std::vector<Entry> mainEntries = main_;
    const bool withExif = !exif.empty() || hasMakerNote_ || forceExif_;
    // The placeholder lets DirectorySize count the pointer entry. Its real value has the same
    // size, so the offset stays right once it is filled in.
    if (withExif) mainEntries.push_back(LongEntry(TagExifIfd, {0}));
    const size_t exifOffset = ifd0 + DirectorySize(mainEntries);
    if (withExif) mainEntries.back() = LongEntry(TagExifIfd, {uint32_t(exifOffset)});
    if (hasMakerNote_) {
        // The note's bytes already sit at MakerNoteOffset.
        Entry note{TagMakerNote, 7, uint32_t(makerNote_.size()), {}};
        // Up to four bytes must be stored in the value field itself, because a reader would not
        // treat the field as an offset.
        if (makerNote_.size() <= 4) note.bytes = makerNote_;
        else note.fixedOffset = MakerNoteOffset;
        exif.push_back(note);
    }
    WriteDirectory(out, mainEntries);
    if (withExif) WriteDirectory(out, exif);
    return out;
}

void MakerNoteBuilder::Put16(std::vector<uint8_t>& out, uint16_t v) const { PutOrder16(out, v, bigEndian_); }
void MakerNoteBuilder::Put32(std::vector<uint8_t>& out, uint32_t v) const { PutOrder32(out, v, bigEndian_); }

// Two SHORTs fill the four bytes of a value field exactly, ready to pass to Inline.
std::vector<uint8_t> MakerNoteBuilder::Short2(uint16_t a, uint16_t b) const {
    std::vector<uint8_t> out;
    Put16(out, a);
    Put16(out, b);
    return out;
}

MakerNoteBuilder& MakerNoteBuilder::Inline(uint16_t tag, uint16_t type, uint32_t count,
                                           std::vector<uint8_t> valueField) {
    // Pads a short value with zeros and cuts a longer one to four bytes. The count is not checked
    // against it.
    valueField.resize(4, 0);
    items_.push_back(Item{tag, type, count, valueField, {}});
    return *this;
}

MakerNoteBuilder& MakerNoteBuilder::ShortArray(uint16_t tag, const std::vector<uint16_t>& values) {
    Item item{tag, 3, uint32_t(values.size()), {}, {}};
    for (uint16_t v : values) Put16(item.data, v);
    items_.push_back(item);
    return *this;
}

std::vector<uint8_t> MakerNoteBuilder::Build() const {
    std::vector<uint8_t> out = header_;
    Put16(out, hasCountOverride_ ? countOverride_ : uint16_t(items_.size()));
    // Uses the real number of items even when the written count is overridden, so the offsets stay
    // correct. The header is included, since it is already in the buffer.
    size_t data = out.size() + 12 * items_.size() + 4;
    std::vector<uint8_t> area;
    for (const Item& item : items_) {
        Put16(out, item.tag);
        Put16(out, item.type);
        Put32(out, item.count);
        if (item.data.empty()) {
            out.insert(out.end(), item.field.begin(), item.field.end());
        } else {
            // Converts a position in the note to a file offset: note at 8, 10-byte header, one
            // item gives 8 + 28 = 36.
            Put32(out, uint32_t(noteOffset_ + data + area.size()));
            area.insert(area.end(), item.data.begin(), item.data.end());
        }
    }
    Put32(out, 0);
    out.insert(out.end(), area.begin(), area.end());
    return out;
}
