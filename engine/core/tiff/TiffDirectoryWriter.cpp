/*
 * Serializes directory trees to the end of a stream. Children are written before their parent,
 * because the parent's pointer entries need the offsets that the children get only when they are
 * placed. For each directory the place of its entry table is fixed first; entryPosition then walks
 * through the fixed-size records while dataPosition walks through the larger values behind them.
 * Both cursors live in the directory, while the link to the next main directory is kept in the
 * TiffIO across calls. Values are swapped to the stream's byte order before they are written, and
 * refusals arrive as TiffError.
 */
#include "core/tiff/TiffDirectoryWriter.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffRational.h"

#include <cmath>
#include <cstring>

namespace {

const double kRationalTolerance = 3e-10;

TiffError mismatch(const TiffTagEntry& entry)
{
    return TiffError::format(TiffErrorCode::DirectoryError, "Tag %u: values do not match type %u and count %u.",
        entry.tag, entry.type, entry.count);
}

// The entry's values as a list of E, whether it holds one or several; the
// list must hold exactly count values, which the writer relies on.
template <class E>
bool valuesOf(const TiffTagEntry& entry, std::vector<E>& out)
{
    // The class of the entry decides here, not its type number. False means that it holds another
    // element type, while a wrong number of values raises.
    if (const auto* single = dynamic_cast<const TiffTagEntryT<E>*>(&entry))
        out.assign(1, single->value);
    else if (const auto* list = dynamic_cast<const TiffTagEntryT<std::vector<E>>*>(&entry))
        out = list->value;
    else
        return false;
    // The byte-swapping calls below run over entry.count elements of the copied bytes, so a larger
    // count would take them past the end of the vector.
    if (out.size() != entry.count)
        throw mismatch(entry);
    return true;
}

// Copies the values in host byte order; swapping is left to the caller.
template <class E>
std::vector<uint8_t> rawBytes(const TiffTagEntry& entry)
{
    std::vector<E> values;
    if (!valuesOf(entry, values))
        throw mismatch(entry);
    std::vector<uint8_t> bytes(values.size() * sizeof(E));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Narrows a position to the 32 bits an offset field holds. Some callers drop the result and use it
// just as a range check.
uint32_t toOffset(uint64_t position)
{
    if (position > 0xFFFFFFFFu)
        throw TiffError(TiffErrorCode::WriteError, "Structure too large for 32-bit offsets");
    return static_cast<uint32_t>(position);
}

} // namespace

TiffDirectoryWriter::TiffDirectoryWriter(TiffIO* io) : io(io) {}

void TiffDirectoryWriter::writeDirectoryTree(TiffDirectory& directory)
{
    for (auto& item : directory.subDirectories)
        for (auto& sub : item.second)
            writeDirectoryTree(*sub);
    writeDirectory(directory);
}

void TiffDirectoryWriter::writeDirectory(TiffDirectory& directory)
{
    const size_t n = directory.tags.size();
    // An empty directory takes no space; its offset of 0 is what a parent's pointer entry then
    // stores.
    if (n == 0) {
        directory.offset = 0;
        return;
    }
    // The entry count is stored in 16 bits.
    if (n > 0xFFFF)
        throw TiffError(TiffErrorCode::DirectoryError, "Too many entries for one directory.");
    if (!io || !io->handle)
        throw TiffError(TiffErrorCode::OpenError, "No stream to write the directory to");
    // The table takes 2 bytes of count, 12 per entry and 4 for the next offset. With 10 entries at
    // offset 1000, the records start at 1002, the next offset lies at 1122 and the values start at
    // 1126.
    const uint64_t start = io->handle->seek(0, 2);
    const uint32_t a = toOffset(start);
    // Checks the end of the table before anything is written, so a directory that cannot fit
    // leaves the stream's contents as they were.
    toOffset(start + 12 * n + 6);
    directory.entryPosition = a;
    directory.offset = a;
    directory.dataPosition = static_cast<int64_t>(a + 12 * n + 6);

    uint16_t count = static_cast<uint16_t>(n);
    io->swabShort(count);
    io->seekTo(a);
    io->writeExact(&count, 2);
    directory.entryPosition += 2;

    for (auto& item : directory.tags) {
        TiffTagEntry& entry = *item.second;
        const auto subs = directory.subDirectories.find(item.first);
        if (subs != directory.subDirectories.end() && !subs->second.empty()) {
            // Pointer entries carry where their sub-directories were just
            // written (0 for an empty one).
            if (auto* single = dynamic_cast<TiffLongEntry*>(&entry)) {
                single->value = toOffset(static_cast<uint64_t>(subs->second[0]->offset));
            } else if (auto* list = dynamic_cast<TiffLongListEntry*>(&entry)) {
                // The lists may differ in length; pointers beyond the shorter one keep the value
                // they had.
                for (size_t i = 0; i < list->value.size() && i < subs->second.size(); ++i)
                    list->value[i] = toOffset(static_cast<uint64_t>(subs->second[i]->offset));
            }
        }
        writeTagEntry(directory, entry);
    }

    // Only directories without a parent tag join the main chain. The previous link is patched
    // after the entries are out, so an entry that raises leaves the chain ending where it did.
    // linkPosition then moves to this directory's own next field, ready for the following one.
    if (directory.parentTag == 0) {
        uint32_t link = a;
        io->swabLong(link);
        io->seekTo(static_cast<uint64_t>(io->linkPosition));
        io->writeExact(&link, 4);
        io->linkPosition = static_cast<int64_t>(a + 12 * n + 2);
    }
    // Zero ends the chain and reads the same in both byte orders, so it needs no swap.
    const uint32_t next = 0;
    io->seekTo(a + 12 * n + 2);
    io->writeExact(&next, 4);
}

// Builds the 12-byte record of tag, type, count and value field, writes it at entryPosition and
// advances that cursor. A value too large for the record goes to dataPosition first, and the
// record then carries its offset.
void TiffDirectoryWriter::writeTagEntry(TiffDirectory& directory, TiffTagEntry& entry)
{
    // Starting from zeros keeps the unused bytes of a short inline value at 0.
    uint8_t record[12] = {};
    uint16_t tag = static_cast<uint16_t>(entry.tag);
    uint16_t type = entry.type;
    uint32_t count = entry.count;
    io->swabShort(tag);
    io->swabShort(type);
    io->swabLong(count);
    std::memcpy(record, &tag, 2);
    std::memcpy(record + 2, &type, 2);
    std::memcpy(record + 4, &count, 4);

    std::vector<uint8_t> bytes;
    bool known = true;
    switch (entry.type) {
    case TiffFieldType::Byte:
        bytes = rawBytes<uint8_t>(entry);
        break;
    case TiffFieldType::SByte:
    case TiffFieldType::Undefined:
        bytes = rawBytes<int8_t>(entry);
        break;
    case TiffFieldType::Ascii: {
        const auto* text = dynamic_cast<const TiffStringEntry*>(&entry);
        if (!text)
            throw mismatch(entry);
        // The count rules the stored length, with the last byte kept as terminator. For a count of
        // 4, "abcdef" is stored as "abc" and a zero, and "a" is padded with three zeros.
        bytes.assign(entry.count, 0);
        const size_t keep = entry.count ? std::min<size_t>(text->value.size(), entry.count - 1) : 0;
        std::memcpy(bytes.data(), text->value.data(), keep);
        break;
    }
    case TiffFieldType::Short:
        bytes = rawBytes<uint16_t>(entry);
        io->swabShortArray(bytes.data(), entry.count);
        break;
    case TiffFieldType::SShort:
        bytes = rawBytes<int16_t>(entry);
        io->swabShortArray(bytes.data(), entry.count);
        break;
    case TiffFieldType::Long:
        bytes = rawBytes<uint32_t>(entry);
        io->swabLongArray(bytes.data(), entry.count);
        break;
    case TiffFieldType::SLong:
        bytes = rawBytes<int32_t>(entry);
        io->swabLongArray(bytes.data(), entry.count);
        break;
    case TiffFieldType::Float:
        bytes = rawBytes<float>(entry);
        // A float is swapped as a 4-byte pattern, in the byte buffer, so no swapped value is ever
        // handled as a float.
        io->swabLongArray(bytes.data(), entry.count);
        break;
    case TiffFieldType::Double:
        bytes = rawBytes<double>(entry);
        io->swabDoubleArray(bytes.data(), entry.count);
        break;
    case TiffFieldType::Rational:
    case TiffFieldType::SRational: {
        std::vector<float> values;
        if (!valuesOf(entry, values))
            throw mismatch(entry);
        std::vector<uint32_t> pairs(values.size() * 2);
        for (size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            uint32_t numerator = 0;
            uint32_t denominator = 1;
            if (entry.type == TiffFieldType::Rational) {
                doubleToRational(v, numerator, denominator, kRationalTolerance);
            } else {
                // The magnitude is converted and the sign goes into the numerator as two's
                // complement: a numerator of 1 becomes 0xFFFFFFFF, which reads back as -1.
                doubleToRational(std::fabs(v), numerator, denominator, kRationalTolerance);
                if (v < 0)
                    numerator = 0u - numerator;
            }
            pairs[2 * i] = numerator;
            pairs[2 * i + 1] = denominator;
        }
        bytes.resize(pairs.size() * 4);
        if (!bytes.empty())
            std::memcpy(bytes.data(), pairs.data(), bytes.size());
        // Each value is two longs, hence the length of pairs and not entry.count.
        io->swabLongArray(bytes.data(), pairs.size());
        break;
    }
    default:
        // A type without an encoding still gets its record, with tag, type and count and a zero
        // value field.
        known = false;
        break;
    }

    if (known) {
        const uint32_t size = TiffFieldType::size(entry.type);
        // Two Shorts fill the 4 bytes and stay inline; three need 6 and go out of line. The size
        // test matters only for an empty list of an 8-byte type, which gets an offset although it
        // has no bytes.
        const bool inlineValue = size < 8 && bytes.size() <= 4;
        if (inlineValue) {
            if (!bytes.empty())
                std::memcpy(record + 8, bytes.data(), bytes.size());
        } else {
            uint32_t at = toOffset(static_cast<uint64_t>(directory.dataPosition));
            // The end of the value must be addressable too, not just its start.
            toOffset(static_cast<uint64_t>(directory.dataPosition) + bytes.size());
            if (!bytes.empty()) {
                io->seekTo(at);
                io->writeExact(bytes.data(), bytes.size());
                directory.dataPosition = static_cast<int64_t>(io->handle->seek(0, 1));
            }
            io->swabLong(at);
            std::memcpy(record + 8, &at, 4);
        }
    }
    // Writing a value moved the stream away from the table, so each record seeks to its own place.
    io->seekTo(static_cast<uint64_t>(directory.entryPosition));
    io->writeExact(record, 12);
    directory.entryPosition += 12;
}
