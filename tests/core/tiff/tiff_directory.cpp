// Directories: tag access, sub-directories, copies, typed getters and
// geometry; reading entries of every kind; the file object's open rules.
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffImageFile.h"
#include "core/tiff/support/TiffBlock.h"
#include "core/tiff/support/TiffErrorText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

// A file object writing into memory, for directories with a stream.
struct Scratch {
    // The buffer is declared before the file object, so it exists before openMemory is given its
    // address and outlives the file.
    Scratch() : buffer(4096) { file.openMemory(buffer.data(), 4096, "w"); }
    ~Scratch() { file.closeFile(); }
    std::vector<uint8_t> buffer;
    TiffImageFile file;
};

TEST(TiffDirectory, GettersUseDefaultsOnlyWhereAllowed)
{
    Scratch s;
    TiffDirectory* d = s.file.addDirectory();
    // On an empty directory these two getters fall back to a default: compression 1, and the
    // largest 32-bit number for rows per strip. The two after them raise instead.
    EXPECT_EQ(d->getCompression(), 1u);
    EXPECT_EQ(d->getRowsPerStrip(), 0xFFFFFFFFu);
    EXPECT_EQ(errorText([&] { d->getResolutionUnit(); }), "Tag 296 not found.");
    EXPECT_EQ(errorText([&] { d->getImageWidth(); }), "Tag 256 not found.");
    // A tag that is present with no values gives an empty list rather than an error, and a single
    // value is returned as a list of one.
    d->setTag(TiffLongListEntry(273, TiffFieldType::Long, 0, {}));
    EXPECT_TRUE(d->getStripOffsets().empty());
    d->setTag(TiffLongEntry(273, TiffFieldType::Long, 1, 77));
    EXPECT_EQ(d->getStripOffsets(), std::vector<uint32_t>{77});
    d->setTag(TiffSLongEntry(284, TiffFieldType::SLong, 1, 0x10002));
    // The value is cut to its low 16 bits: 0x10002 reads as 2.
    EXPECT_EQ(d->getPlanarConfiguration(), 2u);
    d->setTag(TiffShortEntry(256, TiffFieldType::Short, 1, 5)); // wrong class
    EXPECT_THROW(d->getImageWidth(), TiffError);
    // The result tells whether the tag was there, so a second removal gives false.
    EXPECT_TRUE(d->removeTag(256));
    EXPECT_FALSE(d->removeTag(256));
}

TEST(TiffDirectory, StripGeometry)
{
    Scratch s;
    TiffDirectory* d = s.file.addDirectory();
    d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 3));
    d->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 0));
    d->setTag(TiffShortEntry(258, TiffFieldType::Short, 1, 16));
    d->setTag(TiffShortEntry(277, TiffFieldType::Short, 1, 3));
    // No rows means no strips, even though the rows per strip are not set.
    EXPECT_EQ(d->numberOfStrips(), 0u);
    d->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 1000));
    EXPECT_EQ(d->numberOfStrips(), 1u);
    // 3 pixels of 3 samples at 2 bytes each make 18 bytes.
    EXPECT_EQ(d->scanlineSize(), 18u);
    // A row count beyond the image is limited to its length: 1000 * 18.
    EXPECT_EQ(d->vStripSize(0xFFFFFFFFu), 18000u);
    d->setTag(TiffShortEntry(284, TiffFieldType::Short, 1, 2));
    // Planar configuration 2 stores each sample in strips of its own, so there are three strips
    // and a row holds one sample per pixel, 3 * 2 bytes.
    EXPECT_EQ(d->numberOfStrips(), 3u);
    EXPECT_EQ(d->scanlineSize(), 6u);
    d->setTag(TiffLongEntry(278, TiffFieldType::Long, 1, 64));
    // 1000 / 64 is rounded up to 16 strips for each of the three samples.
    EXPECT_EQ(d->numberOfStrips(), 3u * 16);
    d->setTag(TiffLongEntry(278, TiffFieldType::Long, 1, 0));
    // An explicit zero for rows per strip raises an error instead of dividing by it.
    EXPECT_THROW(d->numberOfStrips(), TiffError);
    EXPECT_EQ(errorText([&] { d->numberOfTiles(); }), "No number of tiles for strip image");
}

TEST(TiffDirectory, TileDimensionMakesTheWholeStreamTiled)
{
    Scratch s;
    TiffDirectory* strips = s.file.addDirectory();
    strips->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 10));
    TiffDirectory* tiles = s.file.addDirectory();
    tiles->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 100));
    tiles->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 40));
    tiles->setTag(TiffShortEntry(258, TiffFieldType::Short, 1, 8));
    tiles->setTag(TiffLongEntry(322, TiffFieldType::Long, 1, 32));
    tiles->setTag(TiffLongEntry(323, TiffFieldType::Long, 1, 16));
    // This directory has no tile tags itself: setting them on the other directory was enough,
    // because the state belongs to the stream they share.
    EXPECT_EQ(errorText([&] { strips->numberOfStrips(); }), "No number of strips for tile image");
    // Partial tiles count as whole ones: 100 / 32 rounds up to 4 across and 40 / 16 to 3 down.
    EXPECT_EQ(tiles->numberOfTiles(), 4u * 3);
    EXPECT_EQ(tiles->tileRowSize(), 32u);
    EXPECT_EQ(tiles->vTileSize(16), 512u);
    tiles->setTag(TiffLongEntry(322, TiffFieldType::Long, 1, 0));
    // A zero tile width gives no tiles, where zero rows per strip raises.
    EXPECT_EQ(tiles->numberOfTiles(), 0u);
}

TEST(TiffDirectory, PointerTagsMakeSubDirectoriesAndCopiesAreDeep)
{
    Scratch s;
    TiffDirectory* d = s.file.addDirectory();
    d->setTag(TiffLongListEntry(330, TiffFieldType::Long, 2, {100, 200}));
    std::vector<TiffDirectory*> subs;
    ASSERT_TRUE(d->getSubDirectories(330, subs));
    // One sub-directory is made per offset in the list, numbered in order and keeping its offset
    // and the tag it came from.
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0]->index, 0u);
    EXPECT_EQ(subs[1]->index, 1u);
    EXPECT_EQ(subs[1]->offset, 200);
    EXPECT_EQ(subs[1]->parentTag, 330u);
    // Setting the tag again replaces the earlier two sub-directories, and the result list is
    // refilled, not added to. Do not use the old pointers after this.
    d->setTag(TiffLongEntry(330, TiffFieldType::Long, 1, 300));
    ASSERT_TRUE(d->getSubDirectories(330, subs));
    EXPECT_EQ(subs.size(), 1u);
    // A tag that is not there gives false and also empties the list passed in.
    EXPECT_FALSE(d->getSubDirectories(34665, subs));
    EXPECT_TRUE(subs.empty());
    d->setTag(TiffShortEntry(34853, TiffFieldType::Short, 1, 8)); // not offsets
    EXPECT_EQ(d->getSubDirectory(34853, 0), nullptr);

    // An offset of zero still makes a sub-directory, which is how a new one is created and then
    // filled.
    d->setTag(TiffLongEntry(34665, TiffFieldType::Long, 1, 0));
    TiffDirectory* exif = d->getSubDirectory(34665, 0);
    for (uint16_t t = 0; t < 30; ++t)
        exif->setTag(TiffShortEntry(0x9000u + t, TiffFieldType::Short, 1, t));
    d->setTag(TiffLongEntry(273, TiffFieldType::Long, 1, 8));
    d->setTag(TiffLongEntry(279, TiffFieldType::Long, 1, 8));
    d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 8));

    TiffImageFile holder; // never opened: holds a directory without stream
    TiffDirectory* copy = holder.addDirectory();
    copy->copyFrom(*d);
    // Strip offsets and byte counts are left out of a copy, while ordinary tags such as the width
    // come along.
    EXPECT_EQ(copy->getTag(273), nullptr);
    EXPECT_EQ(copy->getTag(279), nullptr);
    EXPECT_EQ(copy->getImageWidth(), 8u);
    TiffDirectory* copiedExif = copy->getSubDirectory(34665, 0);
    ASSERT_NE(copiedExif, nullptr);
    EXPECT_EQ(copiedExif->tags.size(), 30u);
    // Changing the source after copying must not show in the copy, which keeps the 0 set by the
    // first pass of the loop.
    exif->setTag(TiffShortEntry(0x9000, TiffFieldType::Short, 1, 999));
    EXPECT_EQ(*copiedExif->getValue<uint16_t>(0x9000), 0u);
    holder.closeFile();
}

// Reads one main directory made of the given entries (values placed by the
// caller) and hands it to check.
void readOne(bool big, const std::function<std::vector<TiffBlock::Entry>(TiffBlock&)>& build,
    const std::function<void(TiffDirectory&)>& check)
{
    TiffBlock b(big);
    b.header(0);
    // Runs after the header is written, so the first value that build appends lands at offset 8
    // and the directory follows the values.
    const std::vector<TiffBlock::Entry> entries = build(b);
    b.put32(4, static_cast<uint32_t>(b.appendDirectory(entries)));
    TiffImageFile file;
    file.openMemory(static_cast<const void*>(b.bytes.data()), static_cast<int64_t>(b.bytes.size()), "r");
    // A failed ASSERT leaves only this function, not the calling test, and check is then never
    // run.
    ASSERT_NE(file.getDirectory(0), nullptr);
    check(*file.getDirectory(0));
    file.closeFile();
}

TEST(TiffDirectory, InlineValuesInBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        // Filled in by the check and compared outside it, so the test fails if the check never
        // ran.
        float readFloat = 0;
        readOne(big,
            [](TiffBlock& b) {
                const uint8_t ab[4] = {'A', 'B', 0, 0};
                const uint8_t nul[4] = {0, 0, 0, 0};
                TiffBlock::Entry f = b.longEntry(1003, 11, 1, 0);
                const float v = 2.5f;
                uint32_t bits;
                // Copies the float's bit pattern into an integer, so that longEntry can put it in
                // the stream's byte order.
                std::memcpy(&bits, &v, 4);
                f = b.longEntry(1003, 11, 1, bits);
                // Text counts include the closing zero: count 3 gives "AB" and count 1 an empty
                // string. An entry with count 0 is dropped altogether. 0xFFFE read as a signed
                // 16-bit number is -2.
                return std::vector<TiffBlock::Entry>{b.shortEntry(1000, 3, 2, 1, 2), b.byteEntry(1001, 2, 3, ab, 4),
                    b.byteEntry(1002, 2, 1, nul, 4), b.byteEntry(1005, 2, 0, nul, 4), f,
                    b.shortEntry(1004, 8, 1, 0xFFFE)};
            },
            [&](TiffDirectory& d) {
                EXPECT_EQ(*d.getValue<std::vector<uint16_t>>(1000), (std::vector<uint16_t>{1, 2}));
                EXPECT_EQ(*d.getValue<std::string>(1001), "AB");
                EXPECT_EQ(*d.getValue<std::string>(1002), "");
                EXPECT_EQ(d.getTag(1005), nullptr);
                EXPECT_EQ(*d.getValue<int16_t>(1004), -2);
                readFloat = *d.getValue<float>(1003);
            });
        EXPECT_EQ(readFloat, 2.5f);
    }
}

TEST(TiffDirectory, RationalsWithAZeroTermReadAsZeroAndUnknownTypesAreSkipped)
{
    readOne(false,
        [](TiffBlock& b) {
            // Three pairs of numerator and denominator from offset 8: 0/5, 5/0 and -3/4. The third
            // starts 16 bytes in.
            const auto at = static_cast<uint32_t>(b.append32(0));
            b.append32(5);
            b.append32(5);
            b.append32(0);
            b.append32(static_cast<uint32_t>(-3));
            b.append32(4);
            return std::vector<TiffBlock::Entry>{b.longEntry(282, 5, 2, at), b.longEntry(283, 10, 1, at + 16),
                b.longEntry(284, 13, 1, 8), b.longEntry(285, 0, 1, 8)};
        },
        [](TiffDirectory& d) {
            // A zero denominator gives 0 rather than infinity or an error.
            EXPECT_EQ(*d.getValue<std::vector<float>>(282), (std::vector<float>{0.0f, 0.0f}));
            EXPECT_EQ(*d.getValue<float>(283), -0.75f);
            // Types 13 and 0 are not read, but their entries do not stop the rest of the directory
            // from loading.
            EXPECT_EQ(d.getTag(284), nullptr);
            EXPECT_EQ(d.getTag(285), nullptr);
        });
}

TEST(TiffDirectory, MakerNoteOffsetAndSelfPointingSubIfdsAreRecorded)
{
    TiffBlock b(true);
    b.header(8);
    // Main at 8: an EXIF pointer to 38 and a SubIFDs entry pointing at itself.
    b.appendDirectory({b.longEntry(330, 4, 1, 8), b.longEntry(34665, 4, 1, 38)});
    // The main directory takes 2 + 2 * 12 + 4 = 30 bytes, so this one starts at 38; with its 18
    // bytes the note lands at 56. Adding an entry moves both offsets.
    b.appendDirectory({b.longEntry(37500, 7, 6, 56)});
    b.append("NOTE!!", 6);
    TiffImageFile file;
    file.openMemory(static_cast<const void*>(b.bytes.data()), static_cast<int64_t>(b.bytes.size()), "r");
    TiffDirectory* d = file.getDirectory(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->offset, 8);
    // The entry pointing back at its own directory is dropped, so following sub-directories cannot
    // loop.
    EXPECT_EQ(d->getTag(330), nullptr);
    TiffDirectory* exif = d->getSubDirectory(34665, 0);
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->makerNoteOffset, 56);
    EXPECT_EQ(*exif->getValue<std::vector<int8_t>>(37500), (std::vector<int8_t>{'N', 'O', 'T', 'E', '!', '!'}));
    file.closeFile();
}

TEST(TiffDirectory, HeaderErrorsAndShortChains)
{
    // Gives either the number of directories or the error text with its code, and closes the file
    // in both cases.
    const auto openBytes = [](std::vector<uint8_t> bytes) {
        TiffImageFile file;
        std::string text;
        try {
            file.openMemory(static_cast<const void*>(bytes.data()), static_cast<int64_t>(bytes.size()), "r");
            text = std::to_string(file.directories.size()) + " directories";
        } catch (const TiffError& e) {
            text = e.message() + "#" + std::to_string(e.code);
        }
        file.closeFile();
        return text;
    };
    EXPECT_EQ(openBytes({'M', 'X', 0, 42, 0, 0, 0, 0}), "Tiff magic number not found: #5001");
    EXPECT_EQ(openBytes({'I', 'I', 43, 0, 0, 0, 0, 0}), "Not a TIFF file: #5001");
    // The file ends inside the version number. Only the first 22 characters are compared, leaving
    // the rest of the message open.
    EXPECT_EQ(openBytes({'I', 'I', 42}).substr(0, 22), "TiffMemoryIO::read - c");
    // A first offset of zero is a valid empty chain, not an error.
    EXPECT_EQ(openBytes({'I', 'I', 42, 0, 0, 0, 0, 0}), "0 directories");

    TiffBlock b(false);
    b.header(8);
    // The next offset, 5000, lies far beyond the 50 bytes there are. The chain ends there and the
    // directory already read is kept. In little-endian order longEntry also suits the 16-bit type
    // 3, since the low bytes come first.
    b.appendDirectory({b.longEntry(256, 4, 1, 1), b.longEntry(257, 4, 1, 1), b.longEntry(258, 3, 1, 8)}, 5000);
    EXPECT_EQ(openBytes(b.bytes), "1 directories");
    TiffImageFile file;
    file.openMemory(static_cast<const void*>(b.bytes.data()), static_cast<int64_t>(b.bytes.size()), "r");
    EXPECT_EQ(file.getDirectory(0)->index, 0u);
    EXPECT_EQ(file.getDirectory(0)->offset, 8);
    EXPECT_EQ(file.getDirectory(1), nullptr);
    file.closeFile();

    std::vector<uint8_t> buffer(8);
    TiffImageFile readOnly;
    // Memory passed as const can be read but not opened for writing.
    EXPECT_THROW(readOnly.openMemory(static_cast<const void*>(buffer.data()), 8, "w"), TiffError);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TiffDirectory, FilesWrittenReadAndUpdatedOnDisk)
{
    char path[] = "/tmp/tiff_directory_XXXXXX";
    // mkstemp fills in the X characters and creates the file; only the name is needed, so the
    // descriptor is closed at once.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        TiffImageFile file;
        file.open(path, "w");
        file.addDirectory()->setTag(TiffShortEntry(274, TiffFieldType::Short, 1, 1));
        uint64_t size = 0;
        file.closeFile(&size);
        // 8 bytes of header plus 2 + 12 + 4 for a directory with one entry.
        EXPECT_EQ(size, 26u);
    }
    const std::vector<uint8_t> written = fileBytes(path);
    {
        TiffImageFile file;
        file.open(path, "r");
        ASSERT_EQ(file.directories.size(), 1u);
        file.closeFile();
    }
    // Opening for reading and closing again must leave the file byte for byte the same.
    EXPECT_EQ(fileBytes(path), written);
    {
        // An update appends the directories anew and repoints the header.
        TiffImageFile file;
        file.open(path, "r+");
        ASSERT_EQ(file.directories.size(), 1u);
        file.getDirectory(0)->setTag(TiffShortEntry(274, TiffFieldType::Short, 1, 6));
        file.closeFile();
    }
    const std::vector<uint8_t> updated = fileBytes(path);
    // The 26 old bytes plus a new 18-byte directory. This is an ASSERT because the ranges taken
    // next need that size.
    ASSERT_EQ(updated.size(), 44u);
    EXPECT_EQ(std::vector<uint8_t>(updated.begin() + 8, updated.begin() + 26),
        std::vector<uint8_t>(written.begin() + 8, written.end()));
    // The low byte of the header's first offset, which now points to the directory appended at 26.
    // Byte 4 is the low one only in a little-endian file.
    EXPECT_EQ(updated[4], 26);
    {
        TiffImageFile file;
        file.open(path, "r");
        EXPECT_EQ(*file.getDirectory(0)->getValue<uint16_t>(274), 6);
        file.closeFile();
    }
    std::remove(path);
}

TEST(TiffDirectory, UpdatingAMemoryStructureNeverOverwritesIt)
{
    TiffBlock b(false);
    b.header(8);
    b.appendDirectory({b.longEntry(256, 4, 1, 1)});
    std::vector<uint8_t> bytes = b.bytes;
    const std::vector<uint8_t> before = bytes;
    TiffImageFile file;
    file.openMemory(bytes.data(), static_cast<int64_t>(bytes.size()), "r+");
    ASSERT_EQ(file.directories.size(), 1u);
    // The structure fills its memory exactly, leaving no room to append a directory, so closing
    // raises even though no tag was changed. The header must not be repointed either, as the
    // comparison below checks.
    EXPECT_THROW(file.closeFile(), TiffError);
    EXPECT_EQ(bytes, before);
}

} // namespace
