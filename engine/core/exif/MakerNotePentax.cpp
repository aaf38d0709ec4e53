#include "core/exif/MakerNote.h"

namespace Dovrin {

// Pentax maker notes: either an "AOC" header with its own byte-order mark
// and the directory at byte 6, or a bare directory at the note's start.
// The ISO entry holds a code that maps to a sensitivity by the table below.

namespace {

const uint16_t TypeShort = 3;
const uint32_t PentaxMaxEntries = 180;

struct PentaxIsoCode {
    uint16_t code;
    int32_t iso;
};
const PentaxIsoCode PentaxIsoCodes[] = {
    {3, 50},      {4, 64},      {5, 80},      {6, 100},     {7, 125},     {8, 160},
    {9, 200},     {10, 250},    {11, 320},    {12, 400},    {13, 500},    {14, 640},
    {15, 800},    {16, 1000},   {17, 1250},   {18, 1600},   {21, 3200},   {22, 4000},
    {23, 5000},   {24, 6400},   {50, 50},     {100, 100},   {125, 125},   {160, 160},
    {200, 200},   {250, 250},   {320, 320},   {400, 400},   {800, 800},   {1600, 1600},
    {3200, 3200}, {258, 50},    {259, 70},    {260, 100},   {261, 140},   {262, 200},
    {263, 280},   {264, 400},   {265, 560},   {266, 800},   {267, 1100},  {268, 1600},
    {269, 2200},  {270, 3200}};

const uint16_t PentaxIsoTags[] = {20, 0x3014};

}  // namespace

int32_t ReadPentaxIso(MakerNote note) {
    if (note.Data() == nullptr || note.Length() < 9) return 0;
    uint64_t start = 0;
    if (note.StartsWith("AOC\0", 4)) {
        if (note.Data()[4] == 'M' && note.Data()[5] == 'M') note.SetBigEndian(true);
        else if (note.Data()[4] == 'I' && note.Data()[5] == 'I') note.SetBigEndian(false);
        start = 6;
    }
    uint16_t n = 0;
    if (!note.U16(start, n)) return 0;
    if (n > PentaxMaxEntries) {
        note.SetBigEndian(!note.BigEndian());
        note.U16(start, n);
        if (n > PentaxMaxEntries) return 0;
    }
    MakerNoteDirectory dir(note, start, n);
    MakerNoteEntry e;
    for (uint32_t i = 0; dir.Entry(i, e); ++i) {
        if ((e.tag != PentaxIsoTags[0] && e.tag != PentaxIsoTags[1]) || e.type != TypeShort) continue;
        // The code is the first 16 bits of the entry's value field whatever
        // the count says; the field lies inside the entry.
        uint16_t code = 0;
        if (!dir.InlineShort(e, 0, code)) return 0;
        for (const PentaxIsoCode& c : PentaxIsoCodes)
            if (c.code == code) return c.iso;
        return 0;
    }
    return 0;
}

}  // namespace Dovrin
