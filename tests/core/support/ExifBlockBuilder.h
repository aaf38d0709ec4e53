#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hand-assembles small TIFF structures as EXIF blocks are stored: a header,
// optional maker-note bytes placed right after it (so that their file
// offset, MakerNoteOffset, is known while building them), the main
// directory and an EXIF sub-directory. Values are given in host order and
// written in the block's byte order.
class ExifBlockBuilder {
public:
    static const uint32_t MakerNoteOffset = 8;

    explicit ExifBlockBuilder(bool bigEndian = false) : bigEndian_(bigEndian) {}

    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> bytes;  // values in the block's byte order
        int64_t fixedOffset = -1;    // value field: this offset instead of bytes
    };

    // Main directory (IFD0) entries.
    ExifBlockBuilder& Ascii(uint16_t tag, const std::string& text) { return Add(main_, AsciiEntry(tag, text)); }
    ExifBlockBuilder& Short(uint16_t tag, uint16_t v) { return Add(main_, ShortEntry(tag, {v})); }
    ExifBlockBuilder& Long(uint16_t tag, uint32_t v) { return Add(main_, LongEntry(tag, {v})); }
    ExifBlockBuilder& Rational(uint16_t tag, uint32_t num, uint32_t den) {
        return Add(main_, RationalEntry(tag, 5, num, den));
    }
    ExifBlockBuilder& Raw(const Entry& e) { return Add(main_, e); }

    // EXIF sub-directory entries.
    ExifBlockBuilder& ExifShort(uint16_t tag, std::vector<uint16_t> v) { return Add(exif_, ShortEntry(tag, v)); }
    ExifBlockBuilder& ExifLong(uint16_t tag, uint32_t v) { return Add(exif_, LongEntry(tag, {v})); }
    ExifBlockBuilder& ExifRational(uint16_t tag, uint32_t num, uint32_t den) {
        return Add(exif_, RationalEntry(tag, 5, num, den));
    }
    ExifBlockBuilder& ExifSRational(uint16_t tag, int32_t num, int32_t den) {
        return Add(exif_, RationalEntry(tag, 10, uint32_t(num), uint32_t(den)));
    }
    ExifBlockBuilder& ExifRaw(const Entry& e) { return Add(exif_, e); }
    // The maker note (tag 37500, UNDEFINED), stored at MakerNoteOffset.
    ExifBlockBuilder& MakerNote(const std::vector<uint8_t>& bytes) {
        makerNote_ = bytes;
        hasMakerNote_ = true;
        return *this;
    }
    // An (empty) EXIF sub-directory even without entries.
    ExifBlockBuilder& WithExifDirectory() {
        forceExif_ = true;
        return *this;
    }

    std::vector<uint8_t> Build() const;

    // Value encoders in the block's byte order.
    Entry AsciiEntry(uint16_t tag, const std::string& text) const;
    Entry ShortEntry(uint16_t tag, const std::vector<uint16_t>& values) const;
    Entry LongEntry(uint16_t tag, const std::vector<uint32_t>& values) const;
    Entry RationalEntry(uint16_t tag, uint16_t type, uint32_t num, uint32_t den) const;
    Entry UndefinedEntry(uint16_t tag, const std::vector<uint8_t>& bytes) const;
    void Put16(std::vector<uint8_t>& out, uint16_t v) const;
    void Put32(std::vector<uint8_t>& out, uint32_t v) const;

private:
    ExifBlockBuilder& Add(std::vector<Entry>& list, const Entry& e) {
        list.push_back(e);
        return *this;
    }
    size_t DirectorySize(const std::vector<Entry>& entries) const;
    void WriteDirectory(std::vector<uint8_t>& out, std::vector<Entry> entries) const;

    bool bigEndian_;
    std::vector<Entry> main_;
    std::vector<Entry> exif_;
    std::vector<uint8_t> makerNote_;
    bool hasMakerNote_ = false;
    bool forceExif_ = false;
};

// Little helper for maker notes: a directory of 12-byte entries in a given
// byte order, with a data area behind it whose offsets are file offsets
// (the note's own start at `noteFileOffset`).
class MakerNoteBuilder {
public:
    MakerNoteBuilder(bool bigEndian, uint32_t noteFileOffset, std::vector<uint8_t> header = {})
        : bigEndian_(bigEndian), noteOffset_(noteFileOffset), header_(std::move(header)) {}
    // An entry whose 4-byte value field holds `value` as given.
    MakerNoteBuilder& Inline(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> valueField);
    // A SHORT array stored in the data area.
    MakerNoteBuilder& ShortArray(uint16_t tag, const std::vector<uint16_t>& values);
    // Overrides the written entry count (hostile notes).
    MakerNoteBuilder& CountOverride(uint16_t count) {
        countOverride_ = count;
        hasCountOverride_ = true;
        return *this;
    }
    std::vector<uint8_t> Build() const;
    std::vector<uint8_t> Short2(uint16_t a, uint16_t b) const;

private:
    struct Item {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> field;
        std::vector<uint8_t> data;  // out of line
    };
    void Put16(std::vector<uint8_t>& out, uint16_t v) const;
    void Put32(std::vector<uint8_t>& out, uint32_t v) const;
    bool bigEndian_;
    uint32_t noteOffset_;
    std::vector<uint8_t> header_;
    std::vector<Item> items_;
    uint16_t countOverride_ = 0;
    bool hasCountOverride_ = false;
};
