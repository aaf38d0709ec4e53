/*
 * Loads a directory and its sub-directories from a stream into TiffDirectory objects.
 * readDirectory fetches the entry table, turns entries into typed tags through readTagEntry and
 * readValueBytes, stores them with setTag, and then recurses into the children that setTag
 * created. The visited offsets and the limits are shared across the recursion, which bounds loops,
 * nesting and memory. A bad entry costs just that entry, while a sub-directory that fails costs
 * its parent the whole pointer tag.
 */
#include "core/tiff/TiffDirectoryReader.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffIO.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const uint32_t kExifPointer = 34665;
const uint32_t kMakerNote = 37500;

// Raised when an EXIF directory turns out to hold a baseline TIFF tag: such
// a directory is not EXIF data, and its parent drops it whole.
struct AbandonDirectory {};

// SHORT values of these tags are widened to LONG, because the getters of TiffDirectory look for
// LONG entries.
bool storedAsLong(uint32_t tag)
{
    switch (tag) {
    case 256: case 257: case 273: case 278: case 279: case 322: case 323: case 325:
        return true;
    default:
        return false;
    }
}

// bytes must hold at least count values, already in host order. memcpy avoids alignment trouble,
// and count 0 skips it because data() may then be null.
template <class T>
std::vector<T> decodeValues(const std::vector<uint8_t>& bytes, uint32_t count)
{
    std::vector<T> values(count);
    if (count)
        std::memcpy(values.data(), bytes.data(), sizeof(T) * count);
    return values;
}

// One value becomes a scalar entry; zero or several become a list entry. Getters for tags that
// allow both have to try both classes.
template <class T>
std::unique_ptr<TiffTagEntry> makeEntry(const TiffDirEntry& e, uint16_t type, std::vector<T> values)
{
    if (e.count == 1)
        return std::make_unique<TiffTagEntryT<T>>(e.tag, type, 1, values[0]);
    return std::make_unique<TiffTagEntryT<std::vector<T>>>(e.tag, type, e.count, std::move(values));
}

} // namespace

// A 1000-byte stream gets 4000 + 1048576 = 1052576 units, so small files with many entries still
// have room.
TiffReadLimits::TiffReadLimits(uint64_t streamSize) : budget(streamSize * 4 + (1u << 20)) {}

// A refused charge also empties the budget, so later nonzero charges fail too, even small ones
// that would have fitted.
void TiffReadLimits::charge(uint64_t units)
{
    if (units > budget) {
        budget = 0;
        throw TiffError(TiffErrorCode::DirectoryError, "Directory data exceeds the size of the structure.");
    }
    budget -= units;
}

// Keeps references to visited and limits, so both must outlive the reader.
TiffDirectoryReader::TiffDirectoryReader(TiffIO* io, std::vector<int64_t>& visited, TiffReadLimits& limits)
    : io(io), visited(visited), limits(limits)
{
}

// A table is a 2-byte count, 12 bytes per entry and a 4-byte next offset: 10 entries take 126
// bytes. The whole span is checked against the stream and charged before memory is allocated.
uint16_t TiffDirectoryReader::readDirectoryEntries(TiffDirectory& directory, int64_t offset,
    std::vector<TiffDirEntry>& entries)
{
    const uint64_t limit = io->handle->readLimit();
    if (offset < 0 || static_cast<uint64_t>(offset) + 2 > limit)
        throw TiffError(TiffErrorCode::DirectoryError, "Read of directory entries from file failed.");
    io->seekTo(static_cast<uint64_t>(offset));
    const uint16_t n = io->readShort();
    const uint64_t tableBytes = 12ull * n;
    if (static_cast<uint64_t>(offset) + 2 + tableBytes + 4 > limit)
        throw TiffError(TiffErrorCode::DirectoryError, "Read of directory entries from file failed.");
    limits.charge(6 + TiffReadLimits::entryCost * n);
    std::vector<uint8_t> table;
    try {
        table.resize(tableBytes);
        entries.assign(n, TiffDirEntry());
    } catch (const std::bad_alloc&) {
        throw TiffError(TiffErrorCode::DirectoryError, "Failed to allocate memory for directory entries.");
    }
    io->readExact(table.data(), tableBytes);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* p = table.data() + 12u * i;
        TiffDirEntry& e = entries[i];
        std::memcpy(&e.tag, p, 2);
        std::memcpy(&e.type, p + 2, 2);
        std::memcpy(&e.count, p + 4, 4);
        std::memcpy(&e.valueOrOffset, p + 8, 4);
        // Kept in stream order because the swap depends on the value's width: two inline SHORTs
        // swapped as one 32-bit number would trade places.
        std::memcpy(e.valueBytes, p + 8, 4);
        io->swabShort(e.tag);
        io->swabShort(e.type);
        io->swabLong(e.count);
        io->swabLong(e.valueOrOffset);
    }
    // Reading the table left the stream just behind it, where the next offset is stored.
    directory.nextOffset = io->readLong();
    return n;
}

// Returns bytes in stream order, leaving the swap to the caller. Two SHORTs fit in the entry
// itself; three need 6 bytes and are fetched from the offset.
std::vector<uint8_t> TiffDirectoryReader::readValueBytes(const TiffDirEntry& e, uint32_t valueSize)
{
    const uint64_t bytes = static_cast<uint64_t>(e.count) * valueSize;
    std::vector<uint8_t> data;
    if (bytes <= 4 && valueSize < 8) {
        data.assign(e.valueBytes, e.valueBytes + bytes);
        return data;
    }
    // Counted against what the stream holds before anything is allocated.
    const uint64_t limit = io->handle->readLimit();
    // Comparing with limit - bytes, after checking bytes alone, avoids a sum or difference that
    // could wrap.
    if (bytes > limit || e.valueOrOffset > limit - bytes)
        throw TiffError::format(TiffErrorCode::ReadError, "Values of tag %u lie outside the structure.", e.tag);
    limits.charge(bytes);
    data.resize(bytes);
    if (bytes) {
        io->seekTo(e.valueOrOffset);
        io->readExact(data.data(), bytes);
    }
    return data;
}

// Null means the entry is skipped: an empty string or a type not handled here.
std::unique_ptr<TiffTagEntry> TiffDirectoryReader::readTagEntry(TiffDirectory&, const TiffDirEntry& e)
{
    switch (e.type) {
    case TiffFieldType::Byte:
        return makeEntry<uint8_t>(e, e.type, decodeValues<uint8_t>(readValueBytes(e, 1), e.count));
    case TiffFieldType::Ascii: {
        // Must come before the end() - 1 below, which drops the final byte, the NUL that an ASCII
        // count includes.
        if (e.count == 0)
            return nullptr;
        const std::vector<uint8_t> bytes = readValueBytes(e, 1);
        std::string text(bytes.begin(), bytes.end() - 1);
        return std::make_unique<TiffStringEntry>(e.tag, e.type, e.count, std::move(text));
    }
    case TiffFieldType::SByte:
    case TiffFieldType::Undefined:
        return makeEntry<int8_t>(e, e.type, decodeValues<int8_t>(readValueBytes(e, 1), e.count));
    case TiffFieldType::Short:
    case TiffFieldType::SShort: {
        std::vector<uint8_t> bytes = readValueBytes(e, 2);
        io->swabShortArray(bytes.data(), e.count);
        if (e.type == TiffFieldType::SShort)
            return makeEntry<int16_t>(e, e.type, decodeValues<int16_t>(bytes, e.count));
        std::vector<uint16_t> values = decodeValues<uint16_t>(bytes, e.count);
        if (!storedAsLong(e.tag))
            return makeEntry<uint16_t>(e, e.type, std::move(values));
        // The type is changed along with the class, so the entry describes itself consistently as
        // LONG.
        return makeEntry<uint32_t>(e, TiffFieldType::Long, std::vector<uint32_t>(values.begin(), values.end()));
    }
    case TiffFieldType::Long:
    case TiffFieldType::SLong:
    case TiffFieldType::Float: {
        std::vector<uint8_t> bytes;
        // A single value is taken from valueOrOffset, which is already in host order and must not
        // be swapped again.
        if (e.count == 1) {
            bytes.resize(4);
            std::memcpy(bytes.data(), &e.valueOrOffset, 4);
        } else {
            bytes = readValueBytes(e, 4);
            io->swabLongArray(bytes.data(), e.count);
        }
        if (e.type == TiffFieldType::Long)
            return makeEntry<uint32_t>(e, e.type, decodeValues<uint32_t>(bytes, e.count));
        if (e.type == TiffFieldType::SLong)
            return makeEntry<int32_t>(e, e.type, decodeValues<int32_t>(bytes, e.count));
        return makeEntry<float>(e, e.type, decodeValues<float>(bytes, e.count));
    }
    case TiffFieldType::Rational:
    case TiffFieldType::SRational: {
        std::vector<uint8_t> bytes = readValueBytes(e, 8);
        io->swabLongArray(bytes.data(), static_cast<size_t>(e.count) * 2);
        std::vector<float> values(e.count);
        for (uint32_t i = 0; i < e.count; ++i) {
            uint32_t pair[2];
            std::memcpy(pair, bytes.data() + 8ull * i, 8);
            // A zero in either half gives 0.0, which also prevents a division by zero. 300/2 gives
            // 150.0, and a signed pair of 0xFFFFFFFF and 2 gives -0.5.
            if (pair[0] == 0 || pair[1] == 0)
                values[i] = 0.0f;
            else if (e.type == TiffFieldType::Rational)
                values[i] = static_cast<float>(pair[0]) / static_cast<float>(pair[1]);
            else
                values[i] = static_cast<float>(static_cast<int32_t>(pair[0])) /
                            static_cast<float>(static_cast<int32_t>(pair[1]));
        }
        return makeEntry<float>(e, e.type, std::move(values));
    }
    case TiffFieldType::Double: {
        std::vector<uint8_t> bytes = readValueBytes(e, 8);
        io->swabDoubleArray(bytes.data(), e.count);
        return makeEntry<double>(e, e.type, decodeValues<double>(bytes, e.count));
    }
    default:
        return nullptr;
    }
}

void TiffDirectoryReader::readDirectory(TiffDirectory& directory, int depth)
{
    io->flags &= ~TiffIOFlag::BeenWriting;
    if (directory.offset == 0)
        return;
    if (depth > TiffReadLimits::maxDepth)
        throw TiffError(TiffErrorCode::DirectoryError, "Sub-directories nested too deeply.");
    // Recorded before the entries are examined, so a pointer back to this directory or to one of
    // its ancestors is recognised.
    visited.push_back(directory.offset);
    std::vector<TiffDirEntry> entries;
    readDirectoryEntries(directory, directory.offset, entries);

    for (const TiffDirEntry& e : entries) {
        try {
            std::unique_ptr<TiffTagEntry> entry = readTagEntry(directory, e);
            if (!entry)
                continue;
            // Not a TiffError, so the catch below lets it pass. It ends this whole call and is
            // caught in the parent's sub-directory loop.
            if (directory.parentTag == kExifPointer && entry->tag < 0x8000)
                throw AbandonDirectory();
            if (isTiffIfdPointerTag(entry->tag)) {
                std::vector<uint32_t> offsets;
                if (const auto* single = dynamic_cast<const TiffLongEntry*>(entry.get()))
                    offsets.push_back(single->value);
                else if (const auto* list = dynamic_cast<const TiffLongListEntry*>(entry.get()))
                    offsets = list->value;
                else
                    continue; // not offsets: not followed, dropped
                if (entry->tag == kExifPointer && !(entry->type == TiffFieldType::Long && entry->count == 1))
                    continue;
                // Every sub-directory object counts from the moment it is
                // made, read or not.
                const uint32_t made = std::min(limits.directories, TiffReadLimits::maxDirectories);
                if (offsets.size() > TiffReadLimits::maxDirectories - made)
                    continue;
                // One known offset drops the whole pointer tag, including any new offsets in its
                // list.
                const bool seen = std::any_of(offsets.begin(), offsets.end(), [this](uint32_t o) {
                    return std::find(visited.begin(), visited.end(), static_cast<int64_t>(o)) != visited.end();
                });
                if (seen)
                    continue;
                limits.directories += static_cast<uint32_t>(offsets.size());
            }
            if (entry->tag == kMakerNote)
                directory.makerNoteOffset = e.valueOrOffset;
            // For pointer tags this also creates the children, which are read after this
            // directory's own entries. A repeated tag replaces the earlier one.
            directory.setTag(*entry);
        } catch (const TiffError&) {
            // The entry is dropped; the rest of the directory still counts.
        }
    }

    // Outside the per-entry try, so a TiffError from the geometry ends this directory. Chopping is
    // limited to compression 1, since compressed data cannot be cut into rows by byte count.
    if (directory.getTag(256) && directory.getTag(257) && (directory.getTag(273) || directory.getTag(324))) {
        const uint32_t count = directory.isTiled() ? directory.numberOfTiles() : directory.numberOfStrips();
        if ((io->flags & TiffIOFlag::StripChop) && count == 1 && directory.getCompression() == 1)
            directory.chopSingleStrip();
    }

    // The keys are copied because removeTag below erases from subDirectories, which would
    // invalidate an iterator over it.
    std::vector<uint32_t> pointerTags;
    for (const auto& item : directory.subDirectories)
        pointerTags.push_back(item.first);
    for (uint32_t tag : pointerTags) {
        std::vector<TiffDirectory*> list;
        directory.getSubDirectories(tag, list);
        for (TiffDirectory* sub : list) {
            bool failed = false;
            try {
                readDirectory(*sub, depth + 1);
            } catch (const TiffError&) {
                failed = true;
            } catch (const AbandonDirectory&) {
                failed = true;
            }
            // removeTag destroys the siblings too, so list now holds dangling pointers and the
            // loop must stop. If the second of three children fails, none of the three remains.
            if (failed) {
                directory.removeTag(tag);
                break;
            }
        }
    }
}
