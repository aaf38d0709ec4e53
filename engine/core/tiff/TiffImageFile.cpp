/*
 * Opens a TIFF structure from a path, a descriptor or a memory buffer as a list of directories,
 * which closeFile writes back if the stream allows it and then frees. The open calls each replace
 * the current stream and end in openCommon, which applies the mode letters and then either writes
 * a fresh header or reads the existing one, settles the byte order, checks the magic and walks the
 * directory chain. The directories are built on the same io pointer this object owns, so they are
 * written before the stream is released. Image data is appended before closeFile, because the
 * directories need its offsets.
 */
#include "core/tiff/TiffImageFile.h"

#include "core/tiff/TiffDirectoryReader.h"
#include "core/tiff/TiffDirectoryWriter.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffMemoryIO.h"
#include "core/tiff/TiffSwap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace {

// Both bytes of each mark are equal, so a value copied raw from the header compares correctly on a
// host of either byte order.
const uint16_t kLittleEndian = 0x4949; // "II"
const uint16_t kBigEndian = 0x4D4D;    // "MM"

} // namespace

TiffImageFile::TiffImageFile() : byteOrder(0), magic(0), firstOffset(0), io(nullptr)
{
    // The shared tag defaults must exist before directories are built; once they do, this call is
    // a single atomic load.
    InitTiffTagDefaults();
}

TiffImageFile::~TiffImageFile()
{
    releaseStream();
}

// Drops only the stream, not the directories list. Clearing io means that an open call failing
// before it has a new stream leaves no dangling pointer.
void TiffImageFile::releaseStream()
{
    delete io; // closes and deletes the handle; close errors are dropped
    io = nullptr;
}

void TiffImageFile::open(const std::string& path, const char* mode)
{
    releaseStream();
    std::unique_ptr<TiffIO> stream = openTiffFile(path, mode);
    if (!stream)
        throw TiffError(TiffErrorCode::OpenError,
            "Problem opening file, " + path + ", TiffIO instance returned as NULL; possible memory allocation failure");
    io = stream.release();
    name = path;
    openCommon(mode);
}

void TiffImageFile::open(const std::string& path, const char* mode, int)
{
    open(path, mode);
}

void TiffImageFile::openDescriptor(int fd, const std::string& fileName, const char* mode)
{
    releaseStream();
    io = openTiffDescriptor(fd, fileName, mode).release();
    name = fileName;
    openCommon(mode);
}

void TiffImageFile::openMemory(void* buffer, int64_t capacity, const char* mode)
{
    // Mapping means nothing for memory.
    char local[40] = {};
    // At most 39 characters go into the zeroed 40, so the copy stays terminated; a null mode
    // becomes the empty string.
    if (mode)
        std::strncpy(local, mode, sizeof(local) - 1);
    for (char& c : local)
        if (c == 'M')
            c = 'm';
    releaseStream();
    io = openTiffMemory(static_cast<uint8_t*>(buffer), capacity, parseOpenMode(local), false).release();
    name.clear();
    openCommon(local);
}

void TiffImageFile::openMemory(const void* buffer, int64_t capacity, const char* mode)
{
    // Checked before releaseStream, so a refused mode leaves the current stream open.
    const int32_t flags = parseOpenMode(mode);
    if (flags & (O_RDWR | O_WRONLY | O_CREAT))
        throw TiffError(TiffErrorCode::OpenError, "Constant memory can only be opened for reading");
    char local[40] = {};
    std::strncpy(local, mode, sizeof(local) - 1);
    for (char& c : local)
        if (c == 'M')
            c = 'm';
    releaseStream();
    io = openTiffMemory(static_cast<uint8_t*>(const_cast<void*>(buffer)), capacity, flags, true).release();
    name.clear();
    openCommon(local);
}

void TiffImageFile::openCommon(const char* mode)
{
    const bool readOnly = io->readOnly();
    io->flags = TiffIOFlag::FillOrderMsbToLsb;
    if (readOnly)
        io->flags |= TiffIOFlag::StripChop;
    // Letters apply from left to right and the last of two opposites wins: rLB ends with
    // FillOrderMsbToLsb.
    for (const char* c = mode; *c; ++c) {
        switch (*c) {
        case 'B':
        case 'H':
            io->flags = (io->flags & ~TiffIOFlag::FillOrderMask) | TiffIOFlag::FillOrderMsbToLsb;
            break;
        case 'L':
            io->flags = (io->flags & ~TiffIOFlag::FillOrderMask) | TiffIOFlag::FillOrderLsbToMsb;
            break;
        case 'C':
            if (readOnly)
                io->flags |= TiffIOFlag::StripChop;
            break;
        case 'c':
            if (readOnly)
                io->flags &= ~TiffIOFlag::StripChop;
            break;
        case 'M':
            io->flags |= TiffIOFlag::Mapped;
            break;
        case 'm':
            io->flags &= ~TiffIOFlag::Mapped;
            break;
        // Counts only where the stream may be created. If a header is then found, setByteOrder
        // replaces this choice with the order the header names.
        case 'b':
            if (io->mode & O_CREAT)
                io->flags |= TiffIOFlag::Swab;
            break;
        default:
            break;
        }
    }

    if (io->mode & (O_RDWR | O_CREAT)) {
        bool existing = false;
        // Without O_TRUNC the stream may already hold a structure. A header that cannot be read in
        // full leads to a new one, but a complete header with an unknown byte-order mark still
        // raises from setByteOrder below.
        if (!(io->mode & O_TRUNC)) {
            try {
                readHeader();
                existing = true;
            } catch (const TiffError&) {
                existing = false;
            }
        }
        if (!existing) {
            byteOrder = (io->flags & TiffIOFlag::Swab) ? kBigEndian : kLittleEndian;
            magic = 42;
            firstOffset = 0;
            // Puts magic and firstOffset into file order, since writeHeader copies the fields as
            // they stand.
            setByteOrder();
            // The attempt to read a header may have moved the position.
            io->handle->seek(0, 0);
            writeHeader();
            return;
        }
        // An existing structure in memory: its length is unknown, so the
        // directories written at closeFile go after the whole buffer (and do
        // not fit) rather than over the header at position 0.
        if (auto* memory = dynamic_cast<TiffMemoryIO*>(io->handle.get()))
            memory->end = memory->capacity;
    } else {
        readHeader();
    }
    setByteOrder();
    checkMagic();
    io->flags |= TiffIOFlag::OwnsRawBuffer;
    readDirectoryChain();
}

void TiffImageFile::readHeader()
{
    io->handle->seek(0, 0);
    uint8_t header[8];
    if (io->handle->read(header, 2) != 2 || io->handle->read(header + 2, 2) != 2 ||
        io->handle->read(header + 4, 4) != 4)
        throw TiffError(TiffErrorCode::HeaderError, "Could not read TIFF header from file: " + name);
    // The fields hold raw file order here; magic and firstOffset mean nothing until setByteOrder
    // has run.
    std::memcpy(&byteOrder, header, 2);
    std::memcpy(&magic, header + 2, 2);
    std::memcpy(&firstOffset, header + 4, 4);
}

void TiffImageFile::writeHeader()
{
    uint8_t header[8];
    std::memcpy(header, &byteOrder, 2);
    std::memcpy(header + 2, &magic, 2);
    std::memcpy(header + 4, &firstOffset, 4);
    if (io->handle->write(header, 8) != 8)
        throw TiffError(TiffErrorCode::HeaderError, "Could not write TIFF header to file: " + name);
}

void TiffImageFile::setByteOrder()
{
    if (byteOrder == kBigEndian) {
        io->bigEndian = 1;
        io->flags |= TiffIOFlag::Swab;
    } else if (byteOrder == kLittleEndian) {
        io->bigEndian = 0;
        io->flags &= ~TiffIOFlag::Swab;
    } else {
        throw TiffError(TiffErrorCode::HeaderError, "Tiff magic number not found: " + name);
    }
    // These calls are given no byte order, so the stream's flag has to be settled first.
    io->swabShort(magic);
    io->swabLong(firstOffset);
}

void TiffImageFile::checkMagic()
{
    // Relies on setByteOrder having run: 42 read in the opposite order would be 0x2A00, or 10752.
    if (magic != 42)
        throw TiffError(TiffErrorCode::HeaderError, "Not a TIFF file: " + name);
}

void TiffImageFile::readDirectoryChain()
{
    TiffReadLimits limits(io->handle->readLimit());
    std::set<uint32_t> chain;
    uint32_t offset = firstOffset;
    for (uint32_t i = 0; offset != 0; ++i) {
        // A chain that returns to a directory already read ends there.
        if (!chain.insert(offset).second || i >= TiffReadLimits::maxMainDirectories ||
            limits.directories >= TiffReadLimits::maxDirectories)
            break;
        try {
            io->seekTo(offset);
            const uint16_t count = io->readShort();
            // The link to the next directory follows the 2-byte count and 12 bytes per entry: at
            // offset 8 with 10 entries it lies at 8 + 2 + 120 = 130. The sum is in 64 bits, so an
            // offset near the 32-bit limit does not wrap.
            io->seekTo(static_cast<uint64_t>(offset) + 2 + 12ull * count);
            const uint32_t next = io->readLong();
            ++limits.directories;
            // Listed before its entries are parsed, so a directory whose parsing raises stays in
            // the list. If the count or the link cannot be read, nothing is added.
            directories.push_back(new TiffDirectory(io, static_cast<uint16_t>(i), offset, 0));
            // Starts empty for each main directory; repeats along the main chain are caught by the
            // local set instead.
            visited.clear();
            TiffDirectoryReader reader(io, visited, limits);
            reader.readDirectory(*directories.back(), 0);
            offset = next;
        } catch (...) {
            // The directories read so far stay; opening still succeeds.
            break;
        }
    }
}

TiffDirectory* TiffImageFile::getDirectory(uint16_t index) const
{
    return index < directories.size() ? directories[index] : nullptr;
}

TiffDirectory* TiffImageFile::addDirectory()
{
    // The index is the current count and the offset is 0. io may be null here, for a file object
    // that was never opened.
    auto* directory = new TiffDirectory(io, static_cast<uint16_t>(directories.size()), 0, 0);
    directories.push_back(directory);
    return directory;
}

void TiffImageFile::freeDirectories()
{
    for (TiffDirectory* directory : directories) {
        directory->clearDirectory();
        delete directory;
    }
    directories.clear();
}

// Writes the directories, frees them, then releases the stream. If writing raises, the directories
// are gone but io stays set until the destructor or another open releases it. With no stream, size
// is left unchanged.
void TiffImageFile::closeFile(uint64_t* size)
{
    if (io && (io->mode & (O_RDWR | O_CREAT))) {
        try {
            TiffDirectoryWriter writer(io);
            for (TiffDirectory* directory : directories)
                writer.writeDirectoryTree(*directory);
        } catch (...) {
            // Nothing else would ever free them: the caller only learns of
            // the failure and deletes this object, which keeps no directories.
            freeDirectories();
            throw;
        }
    }
    freeDirectories();
    if (io) {
        // Has to be asked before the stream is released.
        if (size)
            *size = io->handle ? io->handle->size() : 0;
        std::unique_ptr<TiffIO> stream(io);
        // Cleared first, so that if release raises, the local owner deletes the stream and no
        // member still points to it.
        io = nullptr;
        stream->release();
    }
}

uint32_t TiffImageFile::appendStripData(const void* data, uint32_t n)
{
    if (!io || !io->handle || !io->writable())
        throw TiffError(TiffErrorCode::WriteError, name + ": Not open for writing");
    const uint64_t position = io->handle->seek(0, 2);
    // The end must fit as well as the start: position 0xFFFFFFF0 with n = 16 gives 0x100000000 and
    // is refused. The 64-bit sum cannot wrap.
    if (position + n > 0xFFFFFFFFu)
        throw TiffError(TiffErrorCode::WriteError, name + ": Structure too large for 32-bit offsets");
    io->seekTo(position);
    io->writeExact(data, n);
    io->flags |= TiffIOFlag::BeenWriting;
    return static_cast<uint32_t>(position);
}
