#pragma once

#include "core/tiff/TiffTagDefaults.h"
#include "core/tiff/TiffTagEntryT.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TiffIO;
class TiffImage;

// One image file directory held in memory: its tag entries in ascending tag
// order, the sub-directories under its pointer tags (EXIF, GPS,
// interoperability, SubIFDs) and, on demand, the image that reads its pixels.
class TiffDirectory {
public:
    TiffDirectory(TiffIO* io, uint16_t index, int64_t offset = 0, uint32_t parentTag = 0);
    ~TiffDirectory();
    TiffDirectory(const TiffDirectory&) = delete;
    TiffDirectory& operator=(const TiffDirectory&) = delete;

    // Tag access.
    TiffTagEntry* getTag(uint32_t tag) const;
    const TiffTagEntry* getTagOrDefault(uint32_t tag) const;
    // Stores a clone; the caller keeps its own entry.
    void setTag(const TiffTagEntry& entry);
    bool removeTag(uint32_t tag);
    void clearDirectory();

    // The value of an own entry of class TiffTagEntryT<T>, or null.
    template <class T>
    const T* getValue(uint32_t tag) const
    {
        const auto* entry = dynamic_cast<const TiffTagEntryT<T>*>(getTag(tag));
        return entry ? &entry->value : nullptr;
    }

    // Sub-directories.
    void createSubDirectories(const TiffTagEntry& entry);
    // Takes ownership and appends to the list of its parentTag.
    void addSubDirectory(TiffDirectory* subDirectory);
    bool getSubDirectories(uint32_t tag, std::vector<TiffDirectory*>& list) const;
    TiffDirectory* getSubDirectory(uint32_t tag, size_t index) const;
    // Deep copy of another tree into this one, without pixel-data locations.
    void copyFrom(const TiffDirectory& other);

    // Typed getters; a missing entry or one of another class raises
    // TagNotFound ("Tag %d not found.").
    uint32_t getImageWidth() const;
    uint32_t getImageLength() const;
    std::vector<uint16_t> getBitsPerSample() const;
    uint16_t getCompression() const;
    uint16_t getPhotometric() const;
    uint16_t getFillOrder() const;
    std::vector<uint32_t> getStripOffsets() const;
    uint16_t getSamplesPerPixel() const;
    uint32_t getRowsPerStrip() const;
    std::vector<uint32_t> getStripByteCounts() const;
    float getXResolution() const;
    float getYResolution() const;
    uint16_t getPlanarConfiguration() const;
    uint16_t getResolutionUnit() const;
    uint32_t getTileWidth() const;
    uint32_t getTileLength() const;
    std::vector<uint32_t> getTileOffsets() const;
    std::vector<uint32_t> getTileByteCounts() const;
    uint32_t getImageDepth() const;
    uint32_t getTileDepth() const;

    // Strip and tile geometry. Computed wide and refused (General) when a
    // result leaves 32 bits, so hostile sizes cannot wrap into small ones.
    bool isTiled() const;
    uint32_t numberOfTiles() const;
    uint32_t numberOfStrips() const;
    uint32_t tileRowSize() const;
    uint32_t vTileSize(uint32_t rows) const;
    uint32_t scanlineSize() const;
    uint32_t vStripSize(uint32_t rows) const;
    // Splits one large uncompressed strip (or tile) into pieces of about
    // 8192 bytes.
    void chopSingleStrip();

    // The value at index of a LONG scalar or list entry; false when there
    // is no such entry or index.
    bool getLongAt(uint32_t tag, size_t index, uint32_t& value) const;
    // The first bits-per-sample value; TagNotFound when there is none.
    uint16_t firstBitsPerSample() const;

    // The directory's image, made on first use; null when it cannot be
    // read (unsupported compression, say).
    TiffImage* getImage();

    std::unique_ptr<TiffImage> image;
    TiffIO* io;
    int64_t entryPosition;
    int64_t dataPosition;
    int64_t offset;
    uint32_t nextOffset;
    uint32_t parentTag;
    uint16_t index;
    TiffTagMap tags;
    std::map<uint32_t, std::vector<std::unique_ptr<TiffDirectory>>> subDirectories;
    int64_t makerNoteOffset;

private:
    std::vector<uint32_t> getLongList(uint32_t tag) const;
    uint32_t getOwnLong(uint32_t tag) const;
    uint32_t getDefaultLong(uint32_t tag) const;
    uint16_t getOwnShort(uint32_t tag) const;
    uint16_t getDefaultShort(uint32_t tag) const;
    float getOwnFloat(uint32_t tag) const;
};
