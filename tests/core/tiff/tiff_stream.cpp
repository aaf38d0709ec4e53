// Byte streams, open modes, byte swapping and tag entries.
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffFileIO.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffMemoryIO.h"
#include "core/tiff/TiffSwap.h"
#include "core/tiff/TiffTagDefaults.h"
#include "core/tiff/TiffTagEntryT.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace {

// Checks the byte-stream layer: mode strings become open flags, and memory, file and descriptor
// streams are then used through a TiffIO and its handle. Bounds, sizes and descriptor ownership
// are judged by what a later read, write, release or fcntl reports. The remaining tests cover byte
// swapping, which TiffIO makes depend on a flag, and tag entries, which print themselves, clone
// deeply and fill the default tables.
TEST(TiffStream, OpenModesByFirstCharacter)
{
    EXPECT_EQ(parseOpenMode("r"), O_RDONLY);
    EXPECT_EQ(parseOpenMode("rb"), O_RDONLY);
    // The plus sign does count after r: it turns read-only into read-write.
    EXPECT_EQ(parseOpenMode("r+"), O_RDWR);
    EXPECT_EQ(parseOpenMode("wbC"), O_RDWR | O_CREAT | O_TRUNC);
    // Unlike w, this mode has no O_TRUNC, so the bytes of an existing file survive the open.
    EXPECT_EQ(parseOpenMode("a"), O_RDWR | O_CREAT);
    try {
        parseOpenMode("xr");
        FAIL();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code, TiffErrorCode::OpenError);
        EXPECT_STREQ(e.what(), "Invalid file mode specification: x");
    }
}

TEST(TiffStream, MemoryStreamBoundsSizeAndSeek)
{
    std::vector<uint8_t> buffer(200, 0);
    std::unique_ptr<TiffIO> io = openTiffMemory(buffer.data(), 200, O_RDWR, false);
    TiffHandleIO& h = *io->handle;
    uint8_t four[4] = {1, 2, 3, 4};
    // 196 + 4 ends exactly at the buffer's 200 bytes and is allowed; 197 + 4 = 201 must throw and
    // not return a short count.
    h.seek(196, 0);
    EXPECT_EQ(h.read(four, 4), 4);
    h.seek(197, 0);
    try {
        h.read(four, 4);
        FAIL();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code, TiffErrorCode::ReadError);
        EXPECT_EQ(e.message(),
            "TiffMemoryIO::read - can't read beyond image buffer, current offset: 197, size: 4, buffer size: 200");
    }
    // Size follows what was written, not the capacity: the reads leave it at 0, and four bytes
    // written at 100 raise it to 104.
    EXPECT_EQ(h.size(), 0u);
    h.seek(100, 0);
    EXPECT_EQ(h.write(four, 4), 4);
    EXPECT_EQ(h.size(), 104u);
    // Origin 2 goes to the end of the written data and ignores the offset, so 12345 still gives
    // 104. Origin 1 adds to the current position, 104 + 6 = 110, which may lie past the written
    // size.
    EXPECT_EQ(h.seek(12345, 2), 104u);
    EXPECT_EQ(h.seek(6, 1), 110u);
    h.seek(198, 0);
    try {
        h.write(four, 4);
        FAIL();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code, TiffErrorCode::WriteError);
    }
    // The read limit is the capacity of 200, not the size of 104 seen above.
    EXPECT_EQ(h.readLimit(), 200u);
}

TEST(TiffStream, FileStreamClosesItsDescriptorOnce)
{
    char path[] = "/tmp/tiff_stream_XXXXXX";
    // mkstemp writes the unique name into the array, so the path can't be a string literal. The
    // descriptor is closed at once because openTiffFile opens the file by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::unique_ptr<TiffIO> io = openTiffFile(path, "w");
    EXPECT_EQ(io->name, path);
    EXPECT_EQ(io->linkPosition, 4);
    // A closed stream has fd 0, so an open one has to be above 0 to be told apart.
    EXPECT_GT(io->fd, 0);
    const uint8_t bytes[3] = {9, 8, 7};
    EXPECT_EQ(io->handle->write(bytes, 3), 3);
    EXPECT_EQ(io->handle->size(), 3u);
    io->handle->close();
    EXPECT_EQ(io->fd, 0);
    io->handle->close(); // nothing left to close
    // Release must cope with a handle that is already closed, and it also drops the handle object.
    io->release();
    EXPECT_EQ(io->handle, nullptr);
    std::remove(path);
    try {
        openTiffFile("/nonexistent/dir/x.tif", "r");
        FAIL();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.message(), "Could not open file: /nonexistent/dir/x.tif");
    }
}

// A descriptor handed to the library is the library's: read from where it
// stands, closed on release, and closed also when the open is refused.
TEST(TiffStream, DescriptorStreamReadsAndOwnsItsDescriptor)
{
    char path[] = "/tmp/tiff_stream_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(write(fd, bytes, 5), 5);
    // The write left the file position at 5. Without going back to 0 the stream would start at the
    // end and read nothing.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    std::unique_ptr<TiffIO> io = openTiffDescriptor(fd, "named.tif", "r");
    EXPECT_EQ(io->name, "named.tif");
    EXPECT_TRUE(io->readOnly());
    EXPECT_EQ(io->fd, fd);
    uint8_t back[5] = {};
    EXPECT_EQ(io->handle->read(back, 5), 5);
    EXPECT_EQ(back[4], 5);
    EXPECT_EQ(io->handle->readLimit(), 5u);
    io->release();
    // F_GETFD changes nothing and fails on a number that is not open. No other file may be opened
    // in between, or the number could be in use again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // closed with the stream

    // Each round opens a new descriptor, because the refused call closes the one it was given.
    for (const char* mode : {"r+", "w", "a"}) {
        const int other = open(path, O_RDONLY | O_CLOEXEC);
        ASSERT_GT(other, 0);
        try {
            openTiffDescriptor(other, "named.tif", mode);
            FAIL() << mode;
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code, TiffErrorCode::OpenError) << mode;
        }
        EXPECT_EQ(fcntl(other, F_GETFD), -1) << mode;
    }
    EXPECT_THROW(openTiffDescriptor(-1, "named.tif", "r"), TiffError);
    std::remove(path);
}

TEST(TiffStream, SwappingConditionalAndUnconditional)
{
    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in elements, not bytes: 1 reverses eight bytes here, and 3 in swapArray16 below
    // covers six.
    swapArray64(eight, 1);
    EXPECT_EQ(std::vector<uint8_t>(eight, eight + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    uint16_t s = 0x1234;
    swapBytes16(s);
    EXPECT_EQ(s, 0x3412);
    uint32_t l = 0x12345678;
    swapBytes32(l);
    EXPECT_EQ(l, 0x78563412u);
    uint8_t odd[7] = {0, 1, 2, 3, 4, 5, 6}; // unaligned arrays
    // Index 0 lies before the swapped range and must keep its value, while the pairs at 1-2, 3-4
    // and 5-6 change places.
    swapArray16(odd + 1, 3);
    EXPECT_EQ(std::vector<uint8_t>(odd, odd + 7), (std::vector<uint8_t>{0, 2, 1, 4, 3, 6, 5}));

    TiffIO io;
    uint16_t value = 0x0102;
    io.swabShort(value);
    EXPECT_EQ(value, 0x0102);
    // The flag is looked at when swabShort is called, so setting it on an existing object takes
    // effect with the next value.
    io.flags |= TiffIOFlag::Swab;
    io.swabShort(value);
    EXPECT_EQ(value, 0x0201);
}

TEST(TiffStream, EntriesPrintCloneAndKeepTheirClass)
{
    std::ostringstream out;
    TiffByteListEntry bytes(700, TiffFieldType::Byte, 3, {1, 2, 255});
    bytes.print(out);
    TiffShortEntry(274, TiffFieldType::Short, 1, 6).print(out);
    TiffStringEntry(306, TiffFieldType::Ascii, 3, "AB").print(out);
    TiffCharEntry(1, TiffFieldType::SByte, 1, -3).print(out);
    // An entry prints tag, type number, count and value. Byte and signed char values must come out
    // as numbers, not as characters.
    EXPECT_EQ(out.str(), "{700,1,3,([1,2,255])}{274,3,1,(6)}{306,2,3,(AB)}{1,6,1,(-3)}");

    std::unique_ptr<TiffTagEntry> copy = bytes.clone();
    // The cast proves that clone kept the derived class; a sliced copy would give null here.
    auto* list = dynamic_cast<TiffByteListEntry*>(copy.get());
    ASSERT_NE(list, nullptr);
    list->value[0] = 99;
    EXPECT_EQ(bytes.value[0], 1);
    EXPECT_EQ(copy->tag, 700u);
}

TEST(TiffStream, DefaultTagsAndPointerTags)
{
    InitTiffTagDefaults();
    // Repeating the set-up must be harmless: the tables keep their sizes and gain no duplicates.
    InitTiffTagDefaults();
    EXPECT_EQ(TiffTagDefaults().size(), 13u);
    EXPECT_EQ(TiffIfdPointerTags().size(), 6u);
    const auto* rows = dynamic_cast<const TiffLongEntry*>(TiffTagDefaults().at(278).get());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->value, 4294967295u);
    for (uint32_t tag : {330u, 33426u, 34665u, 40965u, 34853u, 33424u})
        EXPECT_TRUE(isTiffIfdPointerTag(tag)) << tag;
    EXPECT_FALSE(isTiffIfdPointerTag(37500));
}

} // namespace
