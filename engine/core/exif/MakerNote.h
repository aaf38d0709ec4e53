#pragma once

#include <cstdint>

namespace Dovrin {

// The raw bytes of an EXIF maker note with the byte order and the file
// offset they came from. Maker notes are written by camera firmware in
// layouts of their own and are often damaged by editing programs, so every
// read here is checked against the note's length in 64-bit arithmetic and a
// read that would leave the note simply fails.
class MakerNote {
public:
    MakerNote(const uint8_t* data, uint64_t length, int64_t fileOffset, bool bigEndian)
        : data_(data), length_(length), fileOffset_(fileOffset), bigEndian_(bigEndian) {}

    const uint8_t* Data() const { return data_; }
    uint64_t Length() const { return length_; }
    bool BigEndian() const { return bigEndian_; }
    void SetBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }

    // True when the note's bytes start with these bytes.
    bool StartsWith(const char* bytes, uint64_t count) const;

    bool Byte(uint64_t index, uint8_t& value) const;
    bool U16(uint64_t index, uint16_t& value) const;
    bool U32(uint64_t index, uint32_t& value) const;
    bool U16In(uint64_t index, bool bigEndian, uint16_t& value) const;
    bool U32In(uint64_t index, bool bigEndian, uint32_t& value) const;

    // A file offset stored inside the note names the byte at
    // offset - fileOffset; it is valid when that index lies strictly inside
    // the note (index 0 is the note's own start, never a value).
    bool ResolveOffset(uint32_t offset, uint64_t& index) const;
    // True when bytes [index, index + count) lie inside the note.
    bool Holds(uint64_t index, uint64_t count) const;

private:
    const uint8_t* data_;
    uint64_t length_;
    int64_t fileOffset_;
    bool bigEndian_;
};

// One 12-byte directory entry of a maker note.
struct MakerNoteEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;          // value or offset, in host order
    uint64_t valueIndex;     // index of the value field inside the note
};

// Walks a maker-note directory: a 16-bit entry count at `start`, then the
// entries. Entries that would run past the note's end are not visited.
class MakerNoteDirectory {
public:
    MakerNoteDirectory(const MakerNote& note, uint64_t start, uint32_t count)
        : note_(note), start_(start), count_(count) {}

    uint32_t Count() const { return count_; }
    // Entry i; false when it does not lie inside the note.
    bool Entry(uint32_t i, MakerNoteEntry& entry) const;
    // The first or second 16-bit value held in an entry's value field, in
    // the note's byte order.
    bool InlineShort(const MakerNoteEntry& entry, int which, uint16_t& value) const;

private:
    const MakerNote& note_;
    uint64_t start_;
    uint32_t count_;
};

// Results of the Nikon maker note (start values: no ISO, sharpening -2 for
// "not found", noise reduction -1 for "unknown").
struct NikonMakerNoteFacts {
    int32_t iso = 0;
    int32_t sharpening = -2;
    int32_t noiseReduction = -1;
};

// Maker-note readers. Each gives 0 (or leaves the facts at their start
// values) when the note is malformed; none of them raises.
int32_t ReadCanonIso(MakerNote note);
bool ReadNikonMakerNote(MakerNote note, const char* model, NikonMakerNoteFacts& facts);
int32_t ReadCasioIso(MakerNote note);
int32_t ReadPentaxIso(MakerNote note);

// The Nikon note kinds, decided from the model and the note's header.
enum NikonMakerNoteKind { NikonKindNone = 0, NikonKindPlain = 15, NikonKindTiff = 16, NikonKindOffset8 = 17 };
int NikonMakerNoteKindFor(const char* model, const MakerNote& note);

}  // namespace Dovrin
