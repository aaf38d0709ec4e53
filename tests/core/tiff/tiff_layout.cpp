// The bytes the writer produces: header, entry table, next pointer and
// out-of-line values, in both byte orders.
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffImageFile.h"
#include "core/tiff/support/TiffBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes small TIFF structures into memory buffers and compares them with byte positions worked
// out by hand, or reads them back. writeStructure opens a buffer, lets a callback add tags, closes
// the file, which is when the directories are written, and cuts the buffer to the reported size. A
// TiffBlock then reads numbers at fixed offsets in the wanted byte order. The round-trip tests
// open the written part again with its exact size. Further tests cover writes that must be refused
// and strip data placed before the directory.
struct Written {
    std::vector<uint8_t> bytes;
};

// Opens a 1000-byte buffer with mode, lets fill add tags to one directory,
// closes and returns exactly the bytes written.
template <class Fill>
std::vector<uint8_t> writeStructure(const char* mode, Fill fill, size_t capacity = 1000)
{
    // Filled with 0xEE so that a gap the writer skipped stands out and does not pass for a written
    // zero.
    std::vector<uint8_t> buffer(capacity, 0xEE);
    TiffImageFile file;
    file.openMemory(buffer.data(), static_cast<int64_t>(buffer.size()), mode);
    fill(file);
    uint64_t size = 0;
    file.closeFile(&size);
    // Drops the unused tail, so the length of the result is the written length that the tests
    // compare.
    buffer.resize(size);
    return buffer;
}

TEST(TiffLayout, MinimalStructureMatchesHandAssembledBytesInBothOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const std::vector<uint8_t> written = writeStructure(big ? "wb" : "w", [](TiffImageFile& file) {
            file.addDirectory()->setTag(TiffShortEntry(274, TiffFieldType::Short, 1, 1));
        });
        // The same structure assembled without the writer: 8 bytes of header, 2 of count, 12 of
        // entry and 4 of next pointer give 26.
        TiffBlock expected(big);
        expected.header(8);
        expected.appendDirectory({expected.shortEntry(274, 3, 1, 1)});
        EXPECT_EQ(written, expected.bytes);
        EXPECT_EQ(written.size(), 26u);
    }
    // The big-endian value field holds 00 01 00 00.
    const std::vector<uint8_t> mm = writeStructure("wb", [](TiffImageFile& file) {
        file.addDirectory()->setTag(TiffShortEntry(274, TiffFieldType::Short, 1, 1));
    });
    // The value field starts at 8 + 2 + 8 = 18. A SHORT fills its first two bytes in both orders;
    // written as a 32-bit number it would be 00 00 00 01 here.
    EXPECT_EQ(std::vector<uint8_t>(mm.begin() + 18, mm.begin() + 22), (std::vector<uint8_t>{0, 1, 0, 0}));
}

TEST(TiffLayout, MultiTagDirectoryPlacesEntriesNextPointerAndValues)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const std::vector<uint8_t> bytes = writeStructure(big ? "wb" : "w", [](TiffImageFile& file) {
            TiffDirectory* d = file.addDirectory();
            // Added out of order: entries are written in ascending tag order.
            d->setTag(TiffStringEntry(306, TiffFieldType::Ascii, 20, "2026:01:02 03:04:05"));
            d->setTag(TiffFloatEntry(283, TiffFieldType::Rational, 1, 72.0f));
            d->setTag(TiffFloatEntry(282, TiffFieldType::Rational, 1, 0.5f));
        });
        TiffBlock b(big);
        b.bytes = bytes;
        // Three entries end at 46 and the next pointer at 50. The values add 8 + 8 + 20 bytes,
        // which makes 86.
        ASSERT_EQ(bytes.size(), 86u);
        EXPECT_EQ(b.get32(4), 8u);
        EXPECT_EQ(b.get16(8), 3u);
        EXPECT_EQ(b.get16(10), 282u);
        EXPECT_EQ(b.get16(22), 283u);
        EXPECT_EQ(b.get16(34), 306u);
        EXPECT_EQ(b.get32(46), 0u);
        // The value field lies 8 bytes into an entry, so at 18, 30 and 42. The values follow in
        // tag order, not in the order of the setTag calls.
        EXPECT_EQ(b.get32(18), 50u);
        EXPECT_EQ(b.get32(30), 58u);
        EXPECT_EQ(b.get32(42), 66u);
        EXPECT_EQ(b.get32(50), 1u); // 0.5 = 1/2
        EXPECT_EQ(b.get32(54), 2u);
        EXPECT_EQ(b.get32(58), 72u);
        EXPECT_EQ(b.get32(62), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[66])), "2026:01:02 03:04:05");
        // 66 + 19 characters is 85, the place of the terminator that the count of 20 includes.
        EXPECT_EQ(bytes[85], 0);
    }
}

TEST(TiffLayout, OddLengthValuesAreNotPaddedAndAsciiIsTerminated)
{
    const std::vector<uint8_t> bytes = writeStructure("w", [](TiffImageFile& file) {
        TiffDirectory* d = file.addDirectory();
        d->setTag(TiffStringEntry(270, TiffFieldType::Ascii, 6, "abcde"));
        // Two letters and the terminator fit the four-byte value field, so this string takes no
        // room behind the table.
        d->setTag(TiffStringEntry(271, TiffFieldType::Ascii, 3, "AB"));
        d->setTag(TiffByteListEntry(272, TiffFieldType::Byte, 5, {1, 2, 3, 4, 5}));
    });
    TiffBlock b(false);
    b.bytes = bytes;
    // 3 entries: values from 8 + 2 + 36 + 4 = 50.
    EXPECT_EQ(b.get32(10 + 8), 50u);
    // Comparing six bytes includes the terminating zero.
    EXPECT_EQ(std::memcmp(&bytes[50], "abcde", 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 30, bytes.begin() + 34), (std::vector<uint8_t>{'A', 'B', 0, 0}));
    EXPECT_EQ(b.get32(34 + 8), 56u); // right after the 6 bytes, unpadded
    // The five bytes start at 56 and nothing follows them, so the structure ends at the odd length
    // 61.
    EXPECT_EQ(bytes.size(), 61u);
}

TEST(TiffLayout, SubDirectoriesAreWrittenFirstAndPointedAt)
{
    const std::vector<uint8_t> bytes = writeStructure("w", [](TiffImageFile& file) {
        TiffDirectory* d = file.addDirectory();
        // Setting a pointer tag makes its sub-directory available, so getSubDirectory can be used
        // right after it. The 0 is a placeholder that the writer replaces with the real offset.
        d->setTag(TiffLongEntry(34665, TiffFieldType::Long, 1, 0));
        d->setTag(TiffLongEntry(34853, TiffFieldType::Long, 1, 0)); // stays empty
        d->getSubDirectory(34665, 0)->setTag(TiffFloatEntry(33434, TiffFieldType::Rational, 1, 1.0f / 60));
        d->setTag(TiffShortEntry(274, TiffFieldType::Short, 1, 6));
    });
    TiffBlock b(false);
    b.bytes = bytes;
    // EXIF IFD at 8 (18 bytes + 8 of rational), main directory after it.
    EXPECT_EQ(b.get16(8), 1u);
    EXPECT_EQ(b.get16(10), 33434u);
    const uint32_t main = b.get32(4);
    // The offset of a sub-directory must be known when the entry pointing at it is written, so the
    // main directory comes later, at 34.
    EXPECT_EQ(main, 8u + 18 + 8);
    EXPECT_EQ(b.get16(main), 3u);
    // Tag 274 sorts first although it was set last, which puts 34665 at main + 14 and 34853 at
    // main + 26.
    EXPECT_EQ(b.get16(main + 2 + 12), 34665u);
    EXPECT_EQ(b.get32(main + 2 + 12 + 8), 8u);
    EXPECT_EQ(b.get16(main + 2 + 24), 34853u);
    // An empty sub-directory is not written, and its pointer stays 0.
    EXPECT_EQ(b.get32(main + 2 + 24 + 8), 0u);
    EXPECT_EQ(b.get32(8 + 2 + 8), 26u);
    // 1.0f / 60 is not exactly one sixtieth, and the fraction follows the float: 319566 * 60 is
    // 19173960, one more than the denominator.
    EXPECT_EQ(b.get32(26), 319566u);
    EXPECT_EQ(b.get32(30), 19173959u);
}

TEST(TiffLayout, MainDirectoriesAreChainedAndReadBack)
{
    std::vector<uint8_t> buffer(1000);
    uint64_t size = 0;
    {
        TiffImageFile file;
        file.openMemory(buffer.data(), 1000, "wb");
        file.addDirectory()->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 11));
        file.addDirectory(); // empty: skipped in the chain
        file.addDirectory()->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 33));
        file.closeFile(&size);
    }
    TiffImageFile file;
    // Opened with the reported size and not the full 1000 bytes, so reading cannot depend on
    // anything behind the written part.
    file.openMemory(static_cast<const void*>(buffer.data()), static_cast<int64_t>(size), "r");
    ASSERT_EQ(file.directories.size(), 2u);
    EXPECT_EQ(file.getDirectory(0)->getImageWidth(), 11u);
    EXPECT_EQ(file.getDirectory(1)->getImageWidth(), 33u);
    // The index counts the directories found while reading, so the skipped empty one leaves 1 here
    // and not 2.
    EXPECT_EQ(file.getDirectory(1)->index, 1u);
    // An index past the end gives null and does not raise.
    EXPECT_EQ(file.getDirectory(2), nullptr);
    file.closeFile();
}

TEST(TiffLayout, EveryFieldTypeRoundTripsInBothOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        std::vector<uint8_t> buffer(2000);
        uint64_t size = 0;
        TiffImageFile out;
        out.openMemory(buffer.data(), 2000, big ? "wb" : "w");
        TiffDirectory* d = out.addDirectory();
        d->setTag(TiffByteEntry(1000, TiffFieldType::Byte, 1, 200));
        d->setTag(TiffByteListEntry(1001, TiffFieldType::Byte, 3, {1, 2, 255}));
        d->setTag(TiffCharListEntry(1002, TiffFieldType::Undefined, 6, {'a', 'b', 0, -1, 5, 6}));
        // Two SHORTs fill the value field exactly and are stored inline, each in the byte order of
        // the file. The three values of the next tag need six bytes and therefore an offset.
        d->setTag(TiffShortListEntry(1003, TiffFieldType::Short, 2, {1, 2}));
        d->setTag(TiffSShortListEntry(1004, TiffFieldType::SShort, 3, {-1, 2, -300}));
        d->setTag(TiffLongListEntry(1005, TiffFieldType::Long, 2, {70000, 0xFFFFFFFFu}));
        d->setTag(TiffSLongEntry(1006, TiffFieldType::SLong, 1, -5));
        d->setTag(TiffFloatEntry(1007, TiffFieldType::Float, 1, 3.25f));
        // Both numbers are exact fractions, -9/2 and 1/4, so the check below can ask for equality.
        d->setTag(TiffFloatListEntry(1008, TiffFieldType::SRational, 2, {-4.5f, 0.25f}));
        // -2e300 is outside the range of float and 1.0 / 3 would lose digits, so a detour through
        // float would be noticed.
        d->setTag(TiffDoubleListEntry(1009, TiffFieldType::Double, 2, {1.0 / 3, -2e300}));
        d->setTag(TiffShortEntry(256, TiffFieldType::Short, 1, 640)); // read back as LONG
        out.closeFile(&size);

        TiffImageFile in;
        in.openMemory(static_cast<const void*>(buffer.data()), static_cast<int64_t>(size), "r");
        const TiffDirectory* r = in.getDirectory(0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(*r->getValue<uint8_t>(1000), 200);
        EXPECT_EQ(*r->getValue<std::vector<uint8_t>>(1001), (std::vector<uint8_t>{1, 2, 255}));
        EXPECT_EQ(*r->getValue<std::vector<int8_t>>(1002), (std::vector<int8_t>{'a', 'b', 0, -1, 5, 6}));
        EXPECT_EQ(*r->getValue<std::vector<uint16_t>>(1003), (std::vector<uint16_t>{1, 2}));
        EXPECT_EQ(*r->getValue<std::vector<int16_t>>(1004), (std::vector<int16_t>{-1, 2, -300}));
        EXPECT_EQ(*r->getValue<std::vector<uint32_t>>(1005), (std::vector<uint32_t>{70000, 0xFFFFFFFFu}));
        EXPECT_EQ(*r->getValue<int32_t>(1006), -5);
        EXPECT_EQ(*r->getValue<float>(1007), 3.25f);
        EXPECT_EQ(*r->getValue<std::vector<float>>(1008), (std::vector<float>{-4.5f, 0.25f}));
        EXPECT_EQ(*r->getValue<std::vector<double>>(1009), (std::vector<double>{1.0 / 3, -2e300}));
        EXPECT_EQ(r->getImageWidth(), 640u);
        // The value is unchanged but the type is not: code that looks at the type after reading
        // must expect LONG for the width.
        EXPECT_EQ(r->getTag(256)->type, TiffFieldType::Long);
        in.closeFile();
    }
}

TEST(TiffLayout, WriterRefusesValuesThatBreakTheEntryInvariants)
{
    std::vector<uint8_t> buffer(1000);
    TiffImageFile file;
    file.openMemory(buffer.data(), 1000, "w");
    // The count says 5 but two values are given. setTag accepts this; the refusal comes when the
    // file is closed and the entry is written.
    file.addDirectory()->setTag(TiffShortListEntry(300, TiffFieldType::Short, 5, {1, 2}));
    EXPECT_THROW(file.closeFile(), TiffError);
    // A close that raised still empties the directory list.
    EXPECT_TRUE(file.directories.empty());
}

TEST(TiffLayout, TooSmallBufferRaisesWriteError)
{
    std::vector<uint8_t> buffer(30);
    TiffImageFile file;
    file.openMemory(buffer.data(), 30, "w");
    // The directory ends at 8 + 2 + 12 + 4 = 26 and fits into 30 bytes, but the 20 bytes of text
    // would end at 46.
    file.addDirectory()->setTag(TiffStringEntry(270, TiffFieldType::Ascii, 20, "nineteen characters"));
    try {
        file.closeFile();
        FAIL() << "no error";
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code, TiffErrorCode::WriteError);
    }
}

TEST(TiffLayout, AppendedStripDataPrecedesTheDirectoryAndReadsBack)
{
    std::vector<uint8_t> buffer(4000);
    uint64_t size = 0;
    {
        TiffImageFile file;
        file.openMemory(buffer.data(), 4000, "wb");
        std::vector<uint8_t> rows(4 * 3 * 2);
        // The sample at byte i has the value i, so expected numbers can be read off their
        // positions.
        for (size_t i = 0; i < rows.size(); i += 2) {
            rows[i] = static_cast<uint8_t>(i >> 8);
            rows[i + 1] = static_cast<uint8_t>(i); // big-endian 16-bit samples
        }
        // Strip data goes right behind the header while no directory exists yet. The returned
        // offset has to be kept for tag 273, as the reader finds the pixels through it.
        const uint32_t at = file.appendStripData(rows.data(), static_cast<uint32_t>(rows.size()));
        EXPECT_EQ(at, 8u);
        TiffDirectory* d = file.addDirectory();
        d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 4));
        d->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 3));
        d->setTag(TiffShortEntry(258, TiffFieldType::Short, 1, 16));
        d->setTag(TiffLongEntry(273, TiffFieldType::Long, 1, at));
        d->setTag(TiffLongEntry(279, TiffFieldType::Long, 1, static_cast<uint32_t>(rows.size())));
        file.closeFile(&size);
    }
    // Header, strip, then a directory of five entries: 98 bytes in all.
    EXPECT_EQ(size, 8u + 24 + 2 + 5 * 12 + 4);
    TiffImageFile file;
    file.openMemory(static_cast<const void*>(buffer.data()), static_cast<int64_t>(size), "r");
    TiffImage* image = file.getDirectory(0)->getImage();
    ASSERT_NE(image, nullptr);
    uint16_t row[4];
    ASSERT_EQ(image->readScanline(row, 2), 1);
    // Row 2 starts at byte 2 * 8 = 16 and holds 16, 18, 20 and 22. Comparing them as uint16_t
    // shows that the reader turned big-endian samples into host order.
    EXPECT_EQ(row[0], 16);
    EXPECT_EQ(row[3], 22);
    file.closeFile();
}

TEST(TiffLayout, AppendStripDataNeedsAWritableStream)
{
    const std::vector<uint8_t> block = makeSampleStructure(false, false);
    TiffImageFile file;
    file.openMemory(static_cast<const void*>(block.data()), static_cast<int64_t>(block.size()), "r");
    const uint8_t data[2] = {1, 2};
    // Mode "r" works on const memory, so the call must raise before it stores a byte.
    EXPECT_THROW(file.appendStripData(data, 2), TiffError);
    file.closeFile();
}

} // namespace
