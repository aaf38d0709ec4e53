#pragma once

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffIO.h"

#include <cstdint>
#include <string>
#include <vector>

// A TIFF structure in a file or in a caller's memory buffer: the header,
// the chain of main directories read at open, and, for streams open for
// writing, every directory written back at closeFile.
//
// Directories belong to the file until closeFile frees them; the destructor
// releases the stream but leaves the directories alone, so that a directory
// added to a never-opened file object can be kept on its own.
class TiffImageFile {
public:
    TiffImageFile();
    virtual ~TiffImageFile();
    TiffImageFile(const TiffImageFile&) = delete;
    TiffImageFile& operator=(const TiffImageFile&) = delete;

    // Mode: r, r+, w, a, then any of B H L (fill order), C c (strip
    // chopping), M m (mapping), b (write big-endian).
    void open(const std::string& path, const char* mode);
    void open(const std::string& path, const char* mode, int ignored);
    // Reads the structure on a descriptor the caller opened; the file object
    // owns `fd` from the call on (see openTiffDescriptor) and reads it from
    // its start. Only modes that read are accepted.
    void openDescriptor(int fd, const std::string& fileName, const char* mode);
    void openMemory(void* buffer, int64_t capacity, const char* mode);
    // Constant data can only be read: any mode that writes is refused.
    void openMemory(const void* buffer, int64_t capacity, const char* mode);

    TiffDirectory* getDirectory(uint16_t index) const;
    TiffDirectory* addDirectory();

    // Writes every directory when the stream is open for writing, frees the
    // directories and releases the stream; size receives the stream's size
    // (for a memory stream the length of the structure written).
    void closeFile(uint64_t* size = nullptr);

    // Writes n bytes of image data at the end of a stream open for writing
    // and returns where they start, for StripOffsets or TileOffsets. The
    // directories, written at closeFile, follow the data.
    uint32_t appendStripData(const void* data, uint32_t n);

    uint16_t byteOrder;
    uint16_t magic;
    uint32_t firstOffset;
    TiffIO* io;
    std::vector<TiffDirectory*> directories;
    std::string name;
    std::vector<int64_t> visited;

private:
    void openCommon(const char* mode);
    void readHeader();
    void writeHeader();
    void setByteOrder();
    void checkMagic();
    void readDirectoryChain();
    void freeDirectories();
    void releaseStream();
};
