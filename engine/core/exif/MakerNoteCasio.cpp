#include "core/exif/MakerNote.h"

namespace Dovrin {

// Casio maker notes are big-endian directories: the first layout starts at
// the note's first byte with ISO under tag 0x0014, the second ("QVC" header)
// at byte 6 with ISO under tag 0x3014.

namespace {

const uint16_t TypeShort = 3;

struct CasioLayout {
    const char* header;      // null: the first layout (no header)
    uint64_t headerLength;
    uint64_t directoryStart;
    uint16_t isoTag;
};
const CasioLayout CasioLayouts[] = {{"QVC\0", 4, 6, 0x3014}, {nullptr, 0, 0, 0x0014}};

}  // namespace

int32_t ReadCasioIso(MakerNote note) {
    if (note.Data() == nullptr || note.Length() <= 8) return 0;
    note.SetBigEndian(true);
    const CasioLayout* layout = &CasioLayouts[1];
    if (note.StartsWith(CasioLayouts[0].header, CasioLayouts[0].headerLength)) layout = &CasioLayouts[0];
    uint16_t n = 0;
    if (!note.U16(layout->directoryStart, n)) return 0;
    MakerNoteDirectory dir(note, layout->directoryStart, n);
    MakerNoteEntry e;
    for (uint32_t i = 0; dir.Entry(i, e); ++i) {
        if (e.tag != layout->isoTag || e.type != TypeShort) continue;
        // The value field is read as two 16-bit values whatever the count
        // says; it lies inside the entry, so this never leaves the note.
        uint16_t first = 0, second = 0;
        if (!dir.InlineShort(e, 0, first) || !dir.InlineShort(e, 1, second)) return 0;
        return first != 0 ? first : second;
    }
    return 0;
}

}  // namespace Dovrin
