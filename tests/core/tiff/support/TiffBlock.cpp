/*
 * Builds a TIFF byte stream in memory and reads numbers back from it. The put methods write at a
 * given offset and grow the buffer when needed, while the append methods write at its end and
 * return where the data starts, which is how later entries learn the offsets they must hold. Every
 * number goes through the byte order fixed at construction. The sample builder at the end works
 * from the leaves up: data first, then the directories that point to it, and the header's offset
 * last.
 */
#include "core/tiff/support/TiffBlock.h"

#include <cstring>

TiffBlock::TiffBlock(bool bigEndian) : bigEndian(bigEndian) {}

void TiffBlock::header(uint32_t firstOffset)
{
    // Only ever grows the buffer, so a later call rewrites the first 8 bytes and keeps what
    // follows.
    if (bytes.size() < 8)
        bytes.resize(8);
    bytes[0] = bytes[1] = bigEndian ? 'M' : 'I';
    put16(2, 42);
    put32(4, firstOffset);
}

void TiffBlock::put16(size_t at, uint16_t value)
{
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    // The low byte goes last in big-endian order: 42 becomes 00 2A there and 2A 00 otherwise.
    bytes[at + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(value);
    bytes[at + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(value >> 8);
}

void TiffBlock::put32(size_t at, uint32_t value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Unlike put16, this does not grow the buffer: at + 1 must already lie inside it.
uint16_t TiffBlock::get16(size_t at) const
{
    return bigEndian ? static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1])
                     : static_cast<uint16_t>(bytes[at + 1] << 8 | bytes[at]);
}

uint32_t TiffBlock::get32(size_t at) const
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + (bigEndian ? 3 - i : i)]) << (8 * i);
    return value;
}

// The number fills all four bytes, so a big-endian 8 gives 00 00 00 08. The type is stored as
// given and does not alter this layout.
TiffBlock::Entry TiffBlock::longEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) const
{
    Entry e{tag, type, count, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i)
        e.field[bigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
    return e;
}

// Each number is ordered within its own two bytes and the first one stays in front: a big-endian 5
// gives 00 05 00 00, where longEntry would give 00 00 00 05.
TiffBlock::Entry TiffBlock::shortEntry(uint16_t tag, uint16_t type, uint32_t count, uint16_t first, uint16_t second) const
{
    Entry e{tag, type, count, {0, 0, 0, 0}};
    const uint16_t values[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        e.field[2 * k + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(values[k]);
        e.field[2 * k + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(values[k] >> 8);
    }
    return e;
}

TiffBlock::Entry TiffBlock::byteEntry(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* values, size_t n) const
{
    Entry e{tag, type, count, {0, 0, 0, 0}};
    // At most four bytes are taken and the rest stay zero. The entry's count is independent of n,
    // so the two may disagree on purpose.
    std::memcpy(e.field, values, n < 4 ? n : 4);
    return e;
}

size_t TiffBlock::append(const void* data, size_t n)
{
    const size_t at = bytes.size();
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return at;
}

size_t TiffBlock::append16(uint16_t value)
{
    const size_t at = bytes.size();
    put16(at, value);
    return at;
}

size_t TiffBlock::append32(uint32_t value)
{
    const size_t at = bytes.size();
    put32(at, value);
    return at;
}

size_t TiffBlock::appendDirectory(const std::vector<Entry>& entries, uint32_t next)
{
    const size_t at = bytes.size();
    append16(static_cast<uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        append16(e.tag);
        append16(e.type);
        append32(e.count);
        // The field is already in stream order, so it is copied raw; passing it through put32
        // would order it twice.
        append(e.field, 4);
    }
    append32(next);
    return at;
}

std::vector<uint8_t> makeSampleStructure(bool bigEndian, bool packBits)
{
    TiffBlock b(bigEndian);
    b.header(0);

    // Pixel data: 6 rows of 24 bytes, two strips of 3 rows.
    std::vector<uint8_t> strips[2];
    for (int s = 0; s < 2; ++s) {
        for (int r = 0; r < 3; ++r) {
            std::vector<uint8_t> row(24);
            // The first half of a row is constant (35 in the last row) and the second half climbs
            // by 3, which gives PackBits one run and one literal per row: 15 bytes instead of 24.
            for (int i = 0; i < 24; ++i)
                row[i] = static_cast<uint8_t>(i < 12 ? 7 * (s * 3 + r) : i * 3 + r);
            if (packBits) {
                strips[s].push_back(static_cast<uint8_t>(-11)); // 12 copies
                strips[s].push_back(row[0]);
                strips[s].push_back(11); // 12 literal bytes
                strips[s].insert(strips[s].end(), row.begin() + 12, row.end());
            } else {
                strips[s].insert(strips[s].end(), row.begin(), row.end());
            }
        }
    }
    const auto strip0 = static_cast<uint32_t>(b.append(strips[0].data(), strips[0].size()));
    const auto strip1 = static_cast<uint32_t>(b.append(strips[1].data(), strips[1].size()));

    // Both strip offsets are stored side by side, because two 32-bit numbers do not fit an entry's
    // 4-byte field.
    const auto offsets = static_cast<uint32_t>(b.append32(strip0));
    b.append32(strip1);
    const auto counts = static_cast<uint32_t>(b.append32(static_cast<uint32_t>(strips[0].size())));
    b.append32(static_cast<uint32_t>(strips[1].size()));
    const auto bps = static_cast<uint32_t>(b.append16(8));
    b.append16(8);
    b.append16(8);
    const auto xres = static_cast<uint32_t>(b.append32(300));
    b.append32(1);
    const char date[20] = "2026:12:17 10:00:00";
    const auto dateAt = static_cast<uint32_t>(b.append(date, 20));

    // Interoperability IFD.
    const uint8_t r98[4] = {'R', '9', '8', 0};
    const auto interop = static_cast<uint32_t>(b.appendDirectory({b.byteEntry(1, 2, 4, r98, 4)}));
    // GPS IFD.
    const uint8_t version[4] = {2, 2, 0, 0};
    const auto gps = static_cast<uint32_t>(b.appendDirectory({b.byteEntry(0, 1, 4, version, 4)}));
    // Maker note laid out as a little IFD of its own, with file offsets.
    const auto makerNote = static_cast<uint32_t>(b.bytes.size());
    b.appendDirectory({b.shortEntry(1, 3, 1, 5), b.longEntry(2, 4, 1, 77)});
    // Two entries make 2 + 2 * 12 + 4 = 30 bytes.
    const auto makerNoteSize = static_cast<uint32_t>(b.bytes.size()) - makerNote;
    const auto exposure = static_cast<uint32_t>(b.append32(1));
    b.append32(60);
    const auto exif = static_cast<uint32_t>(b.appendDirectory({
        b.longEntry(33434, 5, 1, exposure),
        b.longEntry(37500, 7, makerNoteSize, makerNote),
        b.longEntry(40965, 4, 1, interop),
    }));

    // Appended before the main directory so that its offset can be passed there as the next one.
    const auto second = static_cast<uint32_t>(b.appendDirectory({b.longEntry(256, 4, 1, 1), b.longEntry(257, 4, 1, 1)}));
    const auto first = static_cast<uint32_t>(b.appendDirectory({
        b.longEntry(256, 4, 1, 8),
        b.shortEntry(257, 3, 1, 6),
        b.longEntry(258, 3, 3, bps),
        b.shortEntry(259, 3, 1, packBits ? 32773 : 1),
        b.shortEntry(262, 3, 1, 2),
        b.longEntry(273, 4, 2, offsets),
        b.shortEntry(277, 3, 1, 3),
        b.shortEntry(278, 3, 1, 3),
        b.longEntry(279, 4, 2, counts),
        b.longEntry(282, 5, 1, xres),
        b.longEntry(306, 2, 20, dateAt),
        b.longEntry(34665, 4, 1, exif),
        b.longEntry(34853, 4, 1, gps),
    }, second));
    // Replaces the zero written at the start. Uncompressed, the first directory lands at 348.
    b.put32(4, first);
    return b.bytes;
}
