#include "core/exif/MakerNote.h"

#include "core/exif/ExifSummary.h"
#include "core/exif/ExifTagValue.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffImageFile.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Dovrin {

// Nikon maker notes come in three layouts: a plain directory at the note's
// start (kind 15), a plain directory after an 8-byte header (kind 17), and a
// TIFF structure of its own after a 10-byte "Nikon" header (kind 16), whose
// offsets count from that inner header.

namespace {

const uint16_t TypeShort = 3;
const uint16_t TypeUndefined = 7;
const uint32_t NikonMaxPlainEntries = 50;

// Models whose notes are the nested TIFF kind, tested in this order.
const char* const NikonTiffKindModels[] = {
    "D100", "D200", "D300", "D2H", "D2X", "D3", "D4", "D5", "D60", "D7", "D80", "D90",
    "E2000", "E2100", "E2200", "E3100", "E3200", "E3500", "E3700", "E4100", "E4200",
    "E4300", "E4500", "E4600", "E4800", "E5200", "E5400", "E5600", "E5700", "E5900",
    "E7600", "E7900", "E8400", "E8700", "E8800", "AW1",
    "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8",
    "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9",
    "SQ", "S01", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"};
// Models with a plain directory at the note's start.
const char* const NikonPlainKindModels[] = {"D1X", "D1H", "D1 ", "E5000", "E995", "E990",
                                            "E885", "E880", "E775"};
// Models with a plain directory after an 8-byte header.
const char* const NikonOffset8KindModels[] = {"E950", "E900", "E800", "E700"};

// Kind 17: the ISO code of tag 6.
struct NikonIsoCode {
    uint16_t code;
    int32_t iso;
};
const NikonIsoCode NikonOffset8IsoCodes[] = {{0, 80}, {2, 160}, {4, 320}, {5, 100}};

// Kind 16, tag 6: the sharpening texts (six characters, padded).
struct NikonSharpeningText {
    const char* text;
    int32_t sharpening;
};
const NikonSharpeningText NikonSharpeningTexts[] = {
    {"AUTO  ", -1}, {"NONE  ", 3}, {"LOW   ", 1}, {"NORMAL", 0}, {"HIGH  ", 2}};

// Kind 16 tags.
const uint32_t NikonTagIso = 0x02;
const uint32_t NikonTagSharpening = 0x06;
const uint32_t NikonTagPictureControl = 0x23;
const uint32_t NikonTagIsoInfo = 0x25;
const uint32_t NikonTagHighIsoNoiseReduction = 0xB1;
const uint64_t NikonPictureControlSharpeningByte = 50;
const uint16_t NikonNoiseReductionValues[] = {0, 2, 4, 6};

template <size_t N>
bool ContainsAny(const std::string& text, const char* const (&list)[N]) {
    for (const char* item : list)
        if (text.find(item) != std::string::npos) return true;
    return false;
}

std::string UpperModel(const char* model) {
    std::string m;
    for (size_t i = 0; model && i < 39 && model[i]; ++i)
        m += char(std::toupper(static_cast<unsigned char>(model[i])));
    return m;
}

bool ReadPlainDirectory(MakerNote note, int kind, NikonMakerNoteFacts& facts) {
    const uint64_t start = kind == NikonKindOffset8 ? 8 : 0;
    uint16_t n = 0;
    if (!note.U16(start, n)) return false;
    if (n > NikonMaxPlainEntries) {
        note.SetBigEndian(!note.BigEndian());
        note.U16(start, n);
        if (n > NikonMaxPlainEntries) return false;
    }
    MakerNoteDirectory dir(note, start, n);
    MakerNoteEntry e;
    // The ISO entry is the first of its tag with type SHORT, whatever its
    // count, and it ends the walk. Its values are read from the entry's own
    // 4-byte value field, which these cameras fill as two 16-bit values
    // even when the count says one.
    for (uint32_t i = 0; dir.Entry(i, e); ++i) {
        if (e.type != TypeShort) continue;
        if (kind == NikonKindOffset8 && e.tag == 6) {
            uint16_t code = 0;
            if (!dir.InlineShort(e, 0, code)) return true;
            for (const NikonIsoCode& c : NikonOffset8IsoCodes)
                if (c.code == code) facts.iso = c.iso;
            return true;
        }
        if (kind == NikonKindPlain && e.tag == 2) {
            uint16_t first = 0, second = 0;
            if (dir.InlineShort(e, 0, first) && dir.InlineShort(e, 1, second) && first <= 1) facts.iso = second;
            return true;
        }
    }
    return true;
}

void ReadNestedDirectory(TiffDirectory* d, const std::string& model, NikonMakerNoteFacts& facts) {
    std::vector<uint32_t> isoList;
    std::vector<uint8_t> bytes;
    if (ExifTagUnsignedList(d, NikonTagIso, TypeShort, isoList)) {
        if (!isoList.empty() && isoList[0] != 0 && isoList[0] != 1)
            facts.iso = int32_t(isoList[0]);
        else if (isoList.size() > 1 && isoList[1] != 0 && isoList[1] != 1)
            facts.iso = int32_t(isoList[1]);
    } else if (ExifTagType(d, NikonTagIso) == TypeUndefined && ExifTagBytes(d, NikonTagIso, bytes)) {
        if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0)
            facts.iso = model.find("D300") != std::string::npos ? 100 : 0;
    }
    if (facts.iso == 0 && ExifTagType(d, NikonTagIsoInfo) == TypeUndefined &&
        ExifTagBytes(d, NikonTagIsoInfo, bytes) && !bytes.empty()) {
        const double v = 100.0 * std::pow(2.0, double(bytes[0]) / 12.0 - 5.0);
        facts.iso = int32_t(v + 0.5);
    }
    std::string text;
    if (ExifTagText(d, NikonTagSharpening, text)) {
        facts.sharpening = -1;
        for (const NikonSharpeningText& s : NikonSharpeningTexts)
            if (text == s.text) facts.sharpening = s.sharpening;
    }
    if (ExifTagType(d, NikonTagPictureControl) == TypeUndefined &&
        ExifTagBytes(d, NikonTagPictureControl, bytes) && bytes.size() > NikonPictureControlSharpeningByte) {
        const uint8_t b = bytes[NikonPictureControlSharpeningByte];
        if (b >= 0x80 && b <= 0x89) facts.sharpening = b;
    }
    uint16_t nr = 0;
    if (ExifTagShort(d, NikonTagHighIsoNoiseReduction, nr)) {
        for (uint16_t v : NikonNoiseReductionValues)
            if (v == nr) facts.noiseReduction = nr;
    }
}

bool ReadNestedTiff(const MakerNote& note, const std::string& model, NikonMakerNoteFacts& facts) {
    // The nested structure needs at least its 8-byte header after the
    // 10-byte "Nikon" prefix; shorter notes are malformed.
    const uint64_t prefix = 10;
    if (note.Length() < prefix + 8 || note.Length() - prefix > uint64_t(INT32_MAX)) return false;
    TiffImageFile file;
    bool ok = true;
    try {
        file.openMemory(static_cast<const void*>(note.Data() + prefix), int64_t(note.Length() - prefix), "r");
        TiffDirectory* d = file.getDirectory(0);
        if (d) ReadNestedDirectory(d, model, facts);
    } catch (...) {
        facts = NikonMakerNoteFacts();
        ok = false;
    }
    CloseQuietly(file);
    return ok;
}

}  // namespace

int NikonMakerNoteKindFor(const char* model, const MakerNote& note) {
    const std::string m = UpperModel(model);
    int kind = NikonKindNone;
    if (ContainsAny(m, NikonTiffKindModels)) return NikonKindTiff;
    if (ContainsAny(m, NikonPlainKindModels)) kind = NikonKindPlain;
    else if (ContainsAny(m, NikonOffset8KindModels)) return NikonKindOffset8;
    if (m.find("COOLSCAN") == std::string::npos && note.StartsWith("Nikon\0", 6)) kind = NikonKindTiff;
    return kind;
}

bool ReadNikonMakerNote(MakerNote note, const char* model, NikonMakerNoteFacts& facts) {
    facts = NikonMakerNoteFacts();
    if (note.Data() == nullptr || note.Length() <= 8) return false;
    const int kind = NikonMakerNoteKindFor(model, note);
    if (kind == NikonKindNone) return false;
    NikonMakerNoteFacts found;
    bool ok = kind == NikonKindTiff ? ReadNestedTiff(note, UpperModel(model), found)
                                    : ReadPlainDirectory(note, kind, found);
    if (ok) facts = found;
    return ok;
}

}  // namespace Dovrin
