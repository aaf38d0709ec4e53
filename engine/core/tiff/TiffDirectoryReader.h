#pragma once

#include "core/tiff/TiffDirEntry.h"

#include <cstdint>
#include <memory>
#include <vector>

class TiffDirectory;
class TiffIO;
class TiffTagEntry;

// What one structure may cost its reader. Hostile structures point
// directories at each other, nest them without end or repeat one large value
// under many tags; these bounds keep the work and memory of a read
// proportional to the size of the structure.
struct TiffReadLimits {
    // Sub-directory levels below a main directory. Readers run on worker
    // threads with small stacks; EXIF needs three levels.
    static constexpr int maxDepth = 16;
    // Directories of all kinds in one structure, counted when they are made.
    static constexpr uint32_t maxDirectories = 4096;
    // Main directories in the chain.
    static constexpr uint32_t maxMainDirectories = 1024;
    // Budget units one entry costs, about what it occupies in memory.
    static constexpr uint64_t entryCost = 64;

    explicit TiffReadLimits(uint64_t streamSize);

    // Takes units from the budget; raises DirectoryError when it runs out.
    void charge(uint64_t units);

    uint64_t budget;
    uint32_t directories = 0;
};

// Turns the bytes of directories into TiffDirectory trees.
class TiffDirectoryReader {
public:
    TiffDirectoryReader(TiffIO* io, std::vector<int64_t>& visited, TiffReadLimits& limits);

    // Reads the count, the entries and the next offset (into nextOffset).
    uint16_t readDirectoryEntries(TiffDirectory& directory, int64_t offset, std::vector<TiffDirEntry>& entries);
    // A new tag entry for a stored entry, or null for an unknown type or an
    // empty ASCII value. Raises for values outside the stream.
    std::unique_ptr<TiffTagEntry> readTagEntry(TiffDirectory& directory, const TiffDirEntry& entry);
    // Reads one directory and, below it, its sub-directories.
    void readDirectory(TiffDirectory& directory, int depth = 0);

private:
    std::vector<uint8_t> readValueBytes(const TiffDirEntry& entry, uint32_t valueSize);

    TiffIO* io;
    std::vector<int64_t>& visited;
    TiffReadLimits& limits;
};
