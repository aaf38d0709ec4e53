/*
 * Keeps the tags of one image file directory and derives values, strip and tile counts, row sizes
 * and nested directories from them. Tags enter through setTag, which stores a clone and, for
 * pointer tags, creates child directories that know their offset but are still unread. The typed
 * getters look entries up by class and throw TagNotFound, and the geometry methods feed those
 * values through overflow-checked 64-bit arithmetic. Whether the layout is tiled is a flag on the
 * shared TiffIO that setTag raises for tags 322 and 323, so it must be settled before geometry is
 * asked for.
 */
#include "core/tiff/TiffDirectory.h"

#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffStripImage.h"
#include "core/tiff/TiffTileImage.h"

#include <algorithm>

namespace {

// Tags locating the pixel data: copyFrom skips them, and chopSingleStrip rewrites the strip or the
// tile pair.
const uint32_t kStripOffsets = 273;
const uint32_t kStripByteCounts = 279;
const uint32_t kTileOffsets = 324;
const uint32_t kTileByteCounts = 325;

TiffError tagNotFound(uint32_t tag)
{
    return TiffError::format(TiffErrorCode::TagNotFound, "Tag %d not found.", static_cast<int>(tag));
}

TiffError geometryError(const char* text)
{
    return TiffError(TiffErrorCode::General, text);
}

// Geometry is worked out in 64 bits and must come back into 32: a hostile
// width times bits per sample must not wrap into a small row size.
uint64_t multiply(uint64_t a, uint64_t b)
{
    uint64_t result = 0;
    // The builtin returns true when the product does not fit 64 bits; a plain multiplication would
    // wrap silently.
    if (__builtin_mul_overflow(a, b, &result))
        throw geometryError("Image geometry out of range");
    return result;
}

// Refuses instead of truncating: 0x100000000 cast directly would become 0.
uint32_t narrow(uint64_t value)
{
    if (value > 0xFFFFFFFFu)
        throw geometryError("Image geometry out of range");
    return static_cast<uint32_t>(value);
}

// Rounds up through the remainder, since adding b - 1 first could overflow. ceilDiv(100, 32) is 3
// + 1 = 4. b must not be zero; the callers rule that out beforehand.
uint64_t ceilDiv(uint64_t a, uint64_t b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

} // namespace

TiffDirectory::TiffDirectory(TiffIO* io, uint16_t index, int64_t offset, uint32_t parentTag)
    : io(io), entryPosition(0), dataPosition(0), offset(offset), nextOffset(0), parentTag(parentTag), index(index),
      makerNoteOffset(0)
{
    InitTiffTagDefaults();
}

TiffDirectory::~TiffDirectory()
{
    clearDirectory();
}

// The directory keeps ownership, so the pointer dies when the tag is replaced or removed.
TiffTagEntry* TiffDirectory::getTag(uint32_t tag) const
{
    const auto it = tags.find(tag);
    return it == tags.end() ? nullptr : it->second.get();
}

// An own entry wins even if its class is not the one the caller wants; the default steps in when
// the tag is absent.
const TiffTagEntry* TiffDirectory::getTagOrDefault(uint32_t tag) const
{
    if (const TiffTagEntry* own = getTag(tag))
        return own;
    const TiffTagMap& defaults = TiffTagDefaults();
    const auto it = defaults.find(tag);
    return it == defaults.end() ? nullptr : it->second.get();
}

// Clones before removing, because entry may be the very object stored under this tag. The removal
// also drops children made from the old value, so a replaced pointer tag keeps none from its
// previous offsets.
void TiffDirectory::setTag(const TiffTagEntry& entry)
{
    std::unique_ptr<TiffTagEntry> copy = entry.clone();
    const uint32_t tag = entry.tag;
    removeTag(tag);
    if ((tag == 322 || tag == 323) && io)
        io->flags |= TiffIOFlag::Tiled;
    // Moving the unique_ptr into the map does not move the entry itself, so this reference stays
    // good for createSubDirectories.
    TiffTagEntry& stored = *copy;
    tags[tag] = std::move(copy);
    if (isTiffIfdPointerTag(tag))
        createSubDirectories(stored);
}

// Destroys the children under the tag as well, so pointers obtained for it from getSubDirectory or
// getSubDirectories dangle afterwards.
bool TiffDirectory::removeTag(uint32_t tag)
{
    const auto it = tags.find(tag);
    if (it == tags.end())
        return false;
    tags.erase(it);
    subDirectories.erase(tag);
    return true;
}

void TiffDirectory::clearDirectory()
{
    // The image was given a pointer to this directory, so it goes before the tags.
    image.reset();
    tags.clear();
    subDirectories.clear();
}

void TiffDirectory::createSubDirectories(const TiffTagEntry& entry)
{
    // Only LONG offsets lead anywhere; a pointer tag of another class stays
    // a plain tag without sub-directories.
    if (const auto* single = dynamic_cast<const TiffLongEntry*>(&entry)) {
        if (entry.count == 1)
            addSubDirectory(new TiffDirectory(io, 0, single->value, entry.tag));
        return;
    }
    if (const auto* list = dynamic_cast<const TiffLongListEntry*>(&entry)) {
        // The list position becomes the child's index: three offsets set through setTag give
        // children 0, 1 and 2, in the order getSubDirectory counts them.
        for (size_t i = 0; i < list->value.size(); ++i)
            addSubDirectory(new TiffDirectory(io, static_cast<uint16_t>(i), list->value[i], entry.tag));
    }
}

void TiffDirectory::addSubDirectory(TiffDirectory* subDirectory)
{
    // parentTag is the map key, so it must be right before the child is handed over.
    subDirectories[subDirectory->parentTag].emplace_back(subDirectory);
}

// The list is emptied first, so a false result leaves no stale pointers in it. The pointers are
// borrowed.
bool TiffDirectory::getSubDirectories(uint32_t tag, std::vector<TiffDirectory*>& list) const
{
    list.clear();
    const auto it = subDirectories.find(tag);
    if (it == subDirectories.end())
        return false;
    for (const auto& sub : it->second)
        list.push_back(sub.get());
    return true;
}

TiffDirectory* TiffDirectory::getSubDirectory(uint32_t tag, size_t index) const
{
    const auto it = subDirectories.find(tag);
    if (it == subDirectories.end() || index >= it->second.size())
        return nullptr;
    return it->second[index].get();
}

// Works in two passes: setTag copies the tags and makes unread children for pointer tags, then
// those children are paired by position with the other tree's and filled recursively.
void TiffDirectory::copyFrom(const TiffDirectory& other)
{
    // Copying onto itself would make setTag erase entries from the map being iterated.
    if (&other == this)
        return;
    for (const auto& item : other.tags) {
        const uint32_t tag = item.first;
        // These values describe where the other directory's pixels lie, and the pixels are not
        // copied along.
        if (tag == kStripOffsets || tag == kStripByteCounts || tag == kTileOffsets || tag == kTileByteCounts)
            continue;
        setTag(*item.second);
    }
    for (const auto& item : other.subDirectories) {
        const auto mine = subDirectories.find(item.first);
        if (mine == subDirectories.end())
            continue;
        // The lists can differ in length, because addSubDirectory can add children that the tag's
        // value does not mention. Any surplus is left alone.
        const size_t n = std::min(mine->second.size(), item.second.size());
        for (size_t i = 0; i < n; ++i)
            mine->second[i]->copyFrom(*item.second[i]);
    }
}

// ---- typed getters

uint32_t TiffDirectory::getOwnLong(uint32_t tag) const
{
    // dynamic_cast of null gives null, so a missing tag and one of another class reach the same
    // throw. A SHORT entry is not widened here.
    if (const auto* entry = dynamic_cast<const TiffLongEntry*>(getTag(tag)))
        return entry->value;
    throw tagNotFound(tag);
}

uint32_t TiffDirectory::getDefaultLong(uint32_t tag) const
{
    if (const auto* entry = dynamic_cast<const TiffLongEntry*>(getTagOrDefault(tag)))
        return entry->value;
    throw tagNotFound(tag);
}

uint16_t TiffDirectory::getOwnShort(uint32_t tag) const
{
    if (const auto* entry = dynamic_cast<const TiffShortEntry*>(getTag(tag)))
        return entry->value;
    throw tagNotFound(tag);
}

uint16_t TiffDirectory::getDefaultShort(uint32_t tag) const
{
    if (const auto* entry = dynamic_cast<const TiffShortEntry*>(getTagOrDefault(tag)))
        return entry->value;
    throw tagNotFound(tag);
}

float TiffDirectory::getOwnFloat(uint32_t tag) const
{
    if (const auto* entry = dynamic_cast<const TiffFloatEntry*>(getTag(tag)))
        return entry->value;
    throw tagNotFound(tag);
}

// Hides the difference between the two stored forms: a scalar comes back as a one-element vector.
std::vector<uint32_t> TiffDirectory::getLongList(uint32_t tag) const
{
    const TiffTagEntry* entry = getTag(tag);
    if (const auto* single = dynamic_cast<const TiffLongEntry*>(entry))
        return {single->value};
    if (const auto* list = dynamic_cast<const TiffLongListEntry*>(entry))
        return list->value;
    throw tagNotFound(tag);
}

// Avoids the copy getLongList makes. A scalar counts as a list of length one, and value is
// untouched when the result is false.
bool TiffDirectory::getLongAt(uint32_t tag, size_t index, uint32_t& value) const
{
    const TiffTagEntry* entry = getTag(tag);
    if (const auto* single = dynamic_cast<const TiffLongEntry*>(entry)) {
        if (index != 0)
            return false;
        value = single->value;
        return true;
    }
    if (const auto* list = dynamic_cast<const TiffLongListEntry*>(entry)) {
        if (index >= list->value.size())
            return false;
        value = list->value[index];
        return true;
    }
    return false;
}

// Looking for LONG also works when a file stores the sizes as SHORT, because the directory reader
// widens these tags while loading.
uint32_t TiffDirectory::getImageWidth() const { return getOwnLong(256); }
uint32_t TiffDirectory::getImageLength() const { return getOwnLong(257); }

std::vector<uint16_t> TiffDirectory::getBitsPerSample() const
{
    const TiffTagEntry* entry = getTag(258);
    if (const auto* single = dynamic_cast<const TiffShortEntry*>(entry))
        return {single->value};
    if (const auto* list = dynamic_cast<const TiffShortListEntry*>(entry))
        return list->value;
    throw tagNotFound(258);
}

uint16_t TiffDirectory::firstBitsPerSample() const
{
    const TiffTagEntry* entry = getTag(258);
    if (const auto* single = dynamic_cast<const TiffShortEntry*>(entry))
        return single->value;
    // An empty list falls through to the throw, so value[0] is not touched.
    if (const auto* list = dynamic_cast<const TiffShortListEntry*>(entry))
        if (!list->value.empty())
            return list->value[0];
    throw tagNotFound(258);
}

uint16_t TiffDirectory::getCompression() const { return getDefaultShort(259); }
uint16_t TiffDirectory::getPhotometric() const { return getOwnShort(262); }
uint16_t TiffDirectory::getFillOrder() const { return getDefaultShort(266); }
std::vector<uint32_t> TiffDirectory::getStripOffsets() const { return getLongList(kStripOffsets); }
uint16_t TiffDirectory::getSamplesPerPixel() const { return getDefaultShort(277); }
uint32_t TiffDirectory::getRowsPerStrip() const { return getDefaultLong(278); }
std::vector<uint32_t> TiffDirectory::getStripByteCounts() const { return getLongList(kStripByteCounts); }
float TiffDirectory::getXResolution() const { return getOwnFloat(282); }
float TiffDirectory::getYResolution() const { return getOwnFloat(283); }

uint16_t TiffDirectory::getPlanarConfiguration() const
{
    const TiffTagEntry* entry = getTagOrDefault(284);
    if (const auto* s = dynamic_cast<const TiffShortEntry*>(entry))
        return s->value;
    // A signed LONG is accepted too and cut to its low 16 bits, so a stored 2 reads as 2.
    if (const auto* l = dynamic_cast<const TiffSLongEntry*>(entry))
        return static_cast<uint16_t>(l->value & 0xFFFF);
    throw tagNotFound(284);
}

uint16_t TiffDirectory::getResolutionUnit() const { return getOwnShort(296); }
uint32_t TiffDirectory::getTileWidth() const { return getOwnLong(322); }
uint32_t TiffDirectory::getTileLength() const { return getOwnLong(323); }
std::vector<uint32_t> TiffDirectory::getTileOffsets() const { return getLongList(kTileOffsets); }
std::vector<uint32_t> TiffDirectory::getTileByteCounts() const { return getLongList(kTileByteCounts); }
uint32_t TiffDirectory::getImageDepth() const { return getDefaultLong(32997); }
uint32_t TiffDirectory::getTileDepth() const { return getDefaultLong(32998); }

// ---- geometry

bool TiffDirectory::isTiled() const
{
    return io && (io->flags & TiffIOFlag::Tiled);
}

// Partial tiles at the edges count as whole ones: a 100 x 50 image with 32 x 32 tiles and depth 1
// has 4 across and 2 down, so 8.
uint32_t TiffDirectory::numberOfTiles() const
{
    if (!isTiled())
        throw geometryError("No number of tiles for strip image");
    const uint32_t tileWidth = getTileWidth();
    const uint32_t tileLength = getTileLength();
    const uint32_t tileDepth = getTileDepth();
    // Protects the divisions below. A zero tile size yields 0 tiles, while numberOfStrips throws
    // on zero rows per strip.
    if (tileWidth == 0 || tileLength == 0 || tileDepth == 0)
        return 0;
    const uint64_t across = ceilDiv(getImageWidth(), tileWidth);
    const uint64_t down = ceilDiv(getImageLength(), tileLength);
    const uint64_t deep = ceilDiv(getImageDepth(), tileDepth);
    uint64_t tiles = multiply(multiply(across, down), deep);
    // In configuration 2 the samples lie in separate planes with their own tiles: 8 tiles and 3
    // samples make 24.
    if (getPlanarConfiguration() == 2)
        tiles = multiply(tiles, getSamplesPerPixel());
    return narrow(tiles);
}

uint32_t TiffDirectory::numberOfStrips() const
{
    if (isTiled())
        throw geometryError("No number of strips for tile image");
    const uint32_t rowsPerStrip = getRowsPerStrip();
    const uint32_t length = getImageLength();
    uint64_t strips = 0;
    // The largest 32-bit value means one strip for the whole image. Otherwise 100 rows at 30 per
    // strip give 4 strips, the last with 10 rows.
    if (rowsPerStrip == 0xFFFFFFFFu)
        strips = length != 0 ? 1 : 0;
    else if (rowsPerStrip == 0)
        throw geometryError("Zero rows per strip");
    else
        strips = ceilDiv(length, rowsPerStrip);
    if (getPlanarConfiguration() == 2)
        strips = multiply(strips, getSamplesPerPixel());
    return narrow(strips);
}

// Rows end on a byte boundary: 64 pixels with 3 interleaved 8-bit samples are 1536 bits, or 192
// bytes, and 10 one-bit pixels take 2 bytes. The first sample's depth is applied to the other
// samples too.
uint32_t TiffDirectory::tileRowSize() const
{
    if (!isTiled())
        throw geometryError("No tile row size for strip image");
    const uint32_t tileLength = getTileLength();
    const uint32_t tileWidth = getTileWidth();
    if (tileLength == 0 || tileWidth == 0)
        return 0;
    uint64_t bits = multiply(tileWidth, firstBitsPerSample());
    // Configuration 1 stores the samples of a pixel side by side, so a row carries them together;
    // otherwise it carries one sample.
    if (getPlanarConfiguration() == 1)
        bits = multiply(bits, getSamplesPerPixel());
    return narrow(bits / 8 + (bits % 8 != 0 ? 1 : 0));
}

// Covers the tile's full depth: 16 rows of 192 bytes at depth 1 are 3072 bytes.
uint32_t TiffDirectory::vTileSize(uint32_t rows) const
{
    if (!isTiled())
        throw geometryError("vTileSize for strip image");
    return narrow(multiply(multiply(rows, tileRowSize()), getTileDepth()));
}

// Rounds like tileRowSize, but over the image width: 100 one-bit pixels with one sample need 13
// bytes.
uint32_t TiffDirectory::scanlineSize() const
{
    if (isTiled())
        throw geometryError("No scanline size for tile image");
    uint64_t bits = multiply(firstBitsPerSample(), getImageWidth());
    if (getPlanarConfiguration() == 1)
        bits = multiply(bits, getSamplesPerPixel());
    return narrow(bits / 8 + (bits % 8 != 0 ? 1 : 0));
}

uint32_t TiffDirectory::vStripSize(uint32_t rows) const
{
    if (isTiled())
        throw geometryError("No vStripsize for tile image");
    // The same whole-image marker that numberOfStrips recognises, replaced by the real row count.
    if (rows == 0xFFFFFFFFu)
        rows = getImageLength();
    return narrow(multiply(rows, scanlineSize()));
}

// Looks at index 0 of the offsets and byte counts, so the caller must ensure there is a single
// uncompressed strip or tile; cutting by byte count hits row boundaries because the rows have a
// fixed size. With 300-byte rows a piece holds 27 rows, or 8100 bytes. A 20000-byte strip at 1000
// becomes offsets 1000, 9100 and 17200 with sizes 8100, 8100 and 3800.
void TiffDirectory::chopSingleStrip()
{
    const bool tiled = isTiled();
    const uint32_t offsetsTag = tiled ? kTileOffsets : kStripOffsets;
    const uint32_t countsTag = tiled ? kTileByteCounts : kStripByteCounts;
    const uint32_t rowSize = tiled ? vTileSize(1) : vStripSize(1);
    if (!getTag(offsetsTag))
        throw tagNotFound(offsetsTag);
    if (!getTag(countsTag))
        throw tagNotFound(countsTag);
    uint32_t byteCount = 0;
    uint32_t start = 0;
    if (!getLongAt(countsTag, 0, byteCount) || !getLongAt(offsetsTag, 0, start))
        return;
    if (rowSize == 0)
        return;
    // Rows longer than 8192 bytes are not split, so such a row gets a piece of its own.
    uint32_t rowsPerStrip = 1;
    uint32_t stripBytes = rowSize;
    if (rowSize <= 8192) {
        rowsPerStrip = 8192 / rowSize;
        stripBytes = rowSize * rowsPerStrip;
    }
    // The strip already has no more rows than a piece would hold.
    if (rowsPerStrip >= getRowsPerStrip())
        return;
    // A strip that does not lie inside the stream is left whole for the
    // strip reader to refuse, rather than cut into a long list of pieces.
    const uint64_t stripEnd = static_cast<uint64_t>(start) + byteCount;
    if (stripEnd > 0xFFFFFFFFu || (io && io->handle && stripEnd > io->handle->readLimit()))
        return;
    const uint64_t strips = ceilDiv(byteCount, stripBytes);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    offsets.reserve(strips);
    counts.reserve(strips);
    uint64_t position = start;
    uint64_t left = byteCount;
    for (uint64_t i = 0; i < strips; ++i) {
        const uint64_t bytes = std::min<uint64_t>(stripBytes, left);
        // Fits 32 bits, as position does not pass stripEnd, which was checked above.
        offsets.push_back(static_cast<uint32_t>(position));
        counts.push_back(static_cast<uint32_t>(bytes));
        position += bytes;
        left -= bytes;
    }
    const auto n = static_cast<uint32_t>(strips);
    // The tags change after both lists are complete, so the early returns above leave the
    // directory as it was.
    setTag(TiffLongListEntry(offsetsTag, TiffFieldType::Long, n, std::move(offsets)));
    setTag(TiffLongListEntry(countsTag, TiffFieldType::Long, n, std::move(counts)));
    setTag(TiffLongEntry(278, TiffFieldType::Long, 1, rowsPerStrip));
}

TiffImage* TiffDirectory::getImage()
{
    if (image)
        return image.get();
    if (!io)
        return nullptr;
    std::unique_ptr<TiffImage> made;
    if (isTiled()) {
        made = std::make_unique<TiffTileImage>(this, io);
    } else {
        auto strip = std::make_unique<TiffStripImage>(this, io);
        strip->stripCount = numberOfStrips();
        // Clamped so that a huge row size does not turn negative in the signed field.
        strip->unitSize = static_cast<int32_t>(std::min<uint32_t>(scanlineSize(), INT32_MAX));
        strip->currentStrip = -1;
        made = std::move(strip);
    }
    try {
        made->initImage();
    } catch (const std::exception&) {
        return nullptr;
    }
    // Stored after initImage succeeds; a failed attempt leaves image empty, and the next call
    // tries again.
    image = std::move(made);
    return image.get();
}
