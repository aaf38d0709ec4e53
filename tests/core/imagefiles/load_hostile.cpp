// Hostile files: EXIF offsets near 2^32, short and overrunning maker notes,
// a bare "Exif" segment, TIFF and PNG headers claiming absurd sizes, and a
// TIFF without samples. Each gives a code and never a large allocation.

#include "core/imagefiles/ImageIO.h"
#include "core/memory/Memory.h"
#include "core/support/ExifBlockBuilder.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

using Dovrin::ImageIO;

namespace {

// The largest single request seen by the engine's memory manager and by
// operator new during a load.
std::atomic<uint64_t> largestRequest{0};
// 200 MiB, or 209,715,200 bytes. It applies to the largest single request, not to the sum of all
// requests.
const uint64_t RequestLimit = 200ull << 20;

// Raises the shared maximum without a lock. A failed exchange reloads seen, so a larger value from
// another thread ends the loop. It runs inside operator new and must therefore never allocate with
// new itself.
void Note(uint64_t bytes) {
    uint64_t seen = largestRequest.load();
    while (bytes > seen && !largestRequest.compare_exchange_weak(seen, bytes)) {
    }
}

void* CountingHeap(size_t bytes) {
    Note(bytes);
    return std::malloc(bytes);
}

// Runs each test with the engine's heap routed through CountingHeap and checks the largest request
// when the test ends, so a test body only has to check codes and facts. Load tries the file twice
// on fresh objects: it returns the code of the full load and leaves that of the header-only load
// in infoCode, which the next call overwrites. The test's own vectors count towards the limit too,
// because operator new is replaced below.
class HostileLoad : public testing::Test {
protected:
    void SetUp() override {
        SetSystemHeap(CountingHeap, nullptr);
        // Drops whatever was noted before this test, such as requests made by an earlier one.
        largestRequest = 0;
    }
    void TearDown() override {
        SetSystemHeap(nullptr, nullptr);
        EXPECT_LT(largestRequest.load(), RequestLimit);
    }
    int Load(const std::string& path) {
        ImageIO image;
        const int code = image.Load(path.c_str(), false, true).code;
        ImageIO info;
        infoCode = info.LoadInfo(path.c_str(), true).code;
        return code;
    }
    ScratchFolder folder;
    int infoCode = -1;
};

std::vector<uint8_t> SmallJpeg(const ScratchFolder& folder) {
    JpegSpec spec;
    spec.width = 16;
    spec.height = 8;
    const std::string path = folder.Path("base.jpg");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(WriteJpegFile(path, spec));
    return ReadBytes(path);
}

}  // namespace

// Every plain form of operator new and delete, so that all of them pair
// with malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
    // A replaced operator new serves the whole program, so allocations outside this fixture pass
    // through here too.
    Note(bytes);
    // malloc(0) may return null, which would be taken for a failure below, while operator new must
    // give a valid pointer even for zero bytes.
    void* p = std::malloc(bytes ? bytes : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// Forwards to the single-object form, so each request is noted once.
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    Note(bytes);
    // This form reports failure by returning null and must not throw.
    return std::malloc(bytes ? bytes : 1);
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST_F(HostileLoad, ExifOffsetsNearTheTopOfTheAddressRange) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    std::vector<std::vector<uint8_t>> blocks;
    // First directory offset near 2^32.
    blocks.push_back({'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF});
    // The same in big-endian order, with offset 0xFFFFFFF8. In 32 bits, adding the 14 bytes of an
    // entry count and one entry wraps to 6, which a bounds check on the sum would let through.
    blocks.push_back({'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF8});
    {
        // Values and the EXIF pointer near 2^32.
        ExifBlockBuilder b;
        // Forty characters do not fit into the four value bytes of a directory entry, so the
        // reader has to follow the offset, here forced to 0xFFFFFFF0.
        ExifBlockBuilder::Entry text = b.AsciiEntry(271, std::string(40, 'x'));
        text.fixedOffset = 0xFFFFFFF0;
        text.bytes.clear();
        b.Raw(text);
        // Tag 34665 points to the EXIF directory, here four bytes below 2^32.
        b.Long(34665, 0xFFFFFFFC);
        blocks.push_back(b.Build());
    }
    {
        // A maker note whose recorded offset and inner offsets point
        // far away.
        MakerNoteBuilder note(false, 0);
        // Forty shorts take 80 bytes, so the four value bytes are an offset: 0xFFFFFFF0 here and
        // 0xFFFFFFFE in the next entry.
        note.Inline(1, 3, 40, {0xF0, 0xFF, 0xFF, 0xFF});
        note.Inline(4, 3, 40, {0xFE, 0xFF, 0xFF, 0xFF});
        ExifBlockBuilder b;
        b.Ascii(271, "Canon").MakerNote(note.Build());
        blocks.push_back(b.Build());
    }
    for (const auto& block : blocks) {
        const std::string path = folder.Path("far.jpg");
        ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, block)));
        // Unreadable metadata must not cost the image: both loads still succeed.
        EXPECT_EQ(Load(path), 0);
        EXPECT_EQ(infoCode, 0);
    }
}

TEST_F(HostileLoad, BareExifPayloadAndTruncatedBlock) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    const std::string path = folder.Path("bare.jpg");
    // "Exif" and its NUL alone: five bytes of payload.
    std::vector<uint8_t> withBare = JpegWithExif(jpeg, {'E', 'x', 'i', 'f', 0}, false);
    ASSERT_TRUE(WriteBytes(path, withBare));
    ImageIO image;
    EXPECT_EQ(image.Load(path.c_str(), false, true).code, 0);
    EXPECT_EQ(image.exif.present, 0);
    // The segment is kept as it came, although it is one byte short of the six-byte EXIF header.
    ASSERT_NE(image.markers.Find(0xE1), nullptr);
    EXPECT_EQ(image.markers.Find(0xE1)->length, 5u);
    // Cuts of 0, 1 and 7 end inside the 8-byte TIFF header. 9 and 20 leave the header whole but
    // lose directory data: the make and model entries alone need 8 + 2 + 24 = 34 bytes.
    for (size_t cut : {0, 1, 7, 9, 20}) {
        ExifBlockBuilder b;
        b.Ascii(271, "Maker").Ascii(272, "Model").ExifShort(34855, {200});
        std::vector<uint8_t> block = b.Build();
        // The minimum keeps resize from lengthening a block with zeros.
        block.resize(std::min(cut, block.size()));
        ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, block)));
        EXPECT_EQ(Load(path), 0) << cut;
    }
}

// An EXIF block that is there but cannot be read loads the image and says
// so through the result's message; a sound block says nothing.
TEST_F(HostileLoad, UnreadableExifIsReportedWithTheLoadedImage) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    const std::string path = folder.Path("damaged.jpg");
    ExifBlockBuilder good;
    good.Ascii(271, "Maker").Ascii(272, "Model").ExifShort(34855, {200});
    const std::vector<uint8_t> block = good.Build();
    // Longer than a TIFF header but without the II or MM mark, so it is the content and not the
    // length that makes it unreadable.
    const std::vector<uint8_t> garbage = {'X', 'X', 'X', 'X', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const struct {
        std::vector<uint8_t> payload;
        bool exifHeader;
        bool damaged;
    } cases[] = {
        {{'E', 'x', 'i', 'f', 0}, false, true},
        {garbage, true, true},
        {std::vector<uint8_t>(block.begin(), block.begin() + 4), true, true},
        {block, true, false},
    };
    // Code and pixels are the same for all four cases; only the message tells a damaged block from
    // a sound one.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, c.payload, c.exifHeader)));
        ImageIO image;
        const Dovrin::ImageIOResult r = image.Load(path.c_str(), false, true);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(image.HoldsPixels());
        if (c.damaged)
            EXPECT_STREQ(r.message, Dovrin::DamagedExifMessage);
        else
            EXPECT_EQ(r.message, nullptr);
    }
}

TEST_F(HostileLoad, ShortNikonNotesLoadWithTheOtherFacts) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    // Six bytes of name, four that follow it, then the start of an embedded TIFF header at byte
    // 10. Of the lengths tried, 10 ends just before that header, 11 splits its byte order mark,
    // and 14 has the mark and the 42 but no directory offset.
    const std::vector<uint8_t> header = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'I', 'I', 42, 0};
    for (size_t length : {7, 9, 10, 11, 14}) {
        std::vector<uint8_t> note(header.begin(), header.begin() + long(std::min(length, header.size())));
        ExifBlockBuilder b;
        b.Ascii(271, "NIKON CORPORATION").Ascii(272, "NIKON D300").ExifShort(34855, {640}).MakerNote(note);
        const std::string path = folder.Path("nikon.jpg");
        ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, b.Build())));
        ImageIO image;
        ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0) << length;
        EXPECT_EQ(std::string(image.exif.model), "NIKON D300");
        // This ISO comes from tag 34855 in the EXIF directory, so a cut maker note must not take
        // it away.
        EXPECT_EQ(image.exif.iso, 640) << length;
        EXPECT_EQ(image.exif.sharpnessPresent, 0);
    }
}

TEST_F(HostileLoad, NikonNestedTagsWithShortCounts) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    ExifBlockBuilder inner(true);
    inner.Raw(inner.UndefinedEntry(0x02, {0, 0}));                 // ISO bytes: two, not four
    inner.Raw(inner.UndefinedEntry(0x23, std::vector<uint8_t>(50, 0x84)));  // no byte 50
    inner.Raw(inner.UndefinedEntry(0x25, {}));                     // ISO information without bytes
    // A sound entry after three short ones: its value 4 must still arrive, which shows that a bad
    // entry does not end the reading of the note.
    inner.Short(0xB1, 4);
    std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    const std::vector<uint8_t> tiff = inner.Build();
    // The inner block is a complete TIFF structure of its own, starting at byte 10 of the note.
    note.insert(note.end(), tiff.begin(), tiff.end());
    ExifBlockBuilder b;
    b.Ascii(271, "NIKON").Ascii(272, "NIKON D300").MakerNote(note);
    const std::string path = folder.Path("nested.jpg");
    ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, b.Build())));
    ImageIO image;
    ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
    EXPECT_EQ(image.exif.isoPresent, 0);
    EXPECT_EQ(image.exif.sharpnessPresent, 0);
    EXPECT_EQ(image.exif.highIsoNoiseReduction, 4);
}

TEST_F(HostileLoad, CanonArrayAtAndPastTheNoteEnd) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    for (int overrun : {0, 2}) {
        // Offsets in a Canon note count from the start of the EXIF block, so the builder has to
        // know where the note will lie.
        MakerNoteBuilder note(false, ExifBlockBuilder::MakerNoteOffset);
        // With 17 values, index 16 is the last, so cutting two bytes from the note removes exactly
        // the value the test looks at.
        std::vector<uint16_t> settings(17, 0);
        settings[16] = 19;
        note.ShortArray(1, settings);
        std::vector<uint8_t> bytes = note.Build();
        // The array is the note's last data: cut the note so that it ends
        // exactly at the array's end, or two bytes before it.
        bytes.resize(bytes.size() - size_t(overrun));
        ExifBlockBuilder b;
        b.Ascii(271, "Canon").Ascii(272, "Canon EOS").MakerNote(bytes);
        const std::string path = folder.Path("canon.jpg");
        ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, b.Build())));
        ImageIO image;
        ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
        EXPECT_EQ(std::string(image.exif.model), "Canon EOS");
        // No other ISO is written to the block. With the array whole, the stored 19 gives 400;
        // with its last short past the note's end, the ISO stays 0.
        EXPECT_EQ(image.exif.iso, overrun == 0 ? 400 : 0) << overrun;
    }
}

TEST_F(HostileLoad, MakerNoteWithEntriesPastItsEnd) {
    const std::vector<uint8_t> jpeg = SmallJpeg(folder);
    for (const char* make : {"Canon", "PENTAX", "CASIO", "NIKON"}) {
        MakerNoteBuilder note(false, ExifBlockBuilder::MakerNoteOffset);
        // Only one entry is written but 170 are claimed, which would need 170 * 12 = 2040 bytes.
        // The entry itself claims 1000 shorts, or 2000 bytes, at offset 8.
        note.Inline(1, 3, 1000, {8, 0, 0, 0}).CountOverride(170);
        ExifBlockBuilder b;
        b.Ascii(271, make).Ascii(272, "E5000").MakerNote(note.Build());
        const std::string path = folder.Path("count.jpg");
        ASSERT_TRUE(WriteBytes(path, JpegWithExif(jpeg, b.Build())));
        EXPECT_EQ(Load(path), 0) << make;
    }
}

TEST_F(HostileLoad, TiffClaimingHugeSizeOrNoSamples) {
    TiffSpec spec;
    const std::string path = folder.Path("t.tif");
    ASSERT_TRUE(WriteTiffFile(path, spec));
    const std::vector<uint8_t> good = ReadBytes(path);

    std::vector<uint8_t> huge = good;
    // Tags 256 and 257 are width and height. 2^31 does not fit a signed 32-bit integer, and the
    // product of 2^62 pixels leaves a 64-bit range as soon as it is multiplied by four.
    ASSERT_TRUE(PatchTiffTag(huge, 256, 0x80000000u));
    ASSERT_TRUE(PatchTiffTag(huge, 257, 0x80000000u));
    ASSERT_TRUE(WriteBytes(path, huge));
    EXPECT_EQ(Load(path), 5);

    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        spec.compression = compression;
        for (uint16_t photometric : {1, 2}) {
            spec.photometric = photometric;
            spec.samples = photometric == 2 ? 3 : 1;
            ASSERT_TRUE(WriteTiffFile(path, spec));
            std::vector<uint8_t> none = ReadBytes(path);
            // The file is written with a valid sample count first, and tag 277 is then set to zero
            // in its bytes.
            ASSERT_TRUE(PatchTiffTag(none, 277, 0));
            ASSERT_TRUE(WriteBytes(path, none));
            EXPECT_EQ(Load(path), photometric == 2 ? 9 : 5);
            // The header-only load gives the same code, so the refusal does not depend on reading
            // any strip.
            EXPECT_EQ(infoCode, photometric == 2 ? 9 : 5);
        }
    }
}

TEST_F(HostileLoad, TiffStripsThatDoNotMatchTheImage) {
    TiffSpec spec;
    spec.width = 64;
    spec.height = 64;
    // Puts the whole image into a single strip, so there is one byte count to patch.
    spec.rowsPerStrip = 64;
    const std::string path = folder.Path("s.tif");
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW}) {
        spec.compression = compression;
        ASSERT_TRUE(WriteTiffFile(path, spec));
        std::vector<uint8_t> bytes = ReadBytes(path);
        // Strip byte counts far beyond the file; then a width that the
        // strips cannot fill.
        std::vector<uint8_t> counts = bytes;
        ASSERT_TRUE(PatchTiffTag(counts, 279, 0xFFFFFF00u));
        ASSERT_TRUE(WriteBytes(path, counts));
        EXPECT_EQ(Load(path), 5) << compression;
        std::vector<uint8_t> wide = bytes;
        // The strip holds rows of 64 pixels while the header now claims 4000.
        ASSERT_TRUE(PatchTiffTag(wide, 256, 4000));
        ASSERT_TRUE(WriteBytes(path, wide));
        EXPECT_EQ(Load(path), 5) << compression;
    }
}

namespace {

// A PNG's IHDR rewritten with another size and a fresh CRC.
void PatchPngSize(std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
    auto put = [&](size_t at, uint32_t v) {
        // Writes the highest byte first, as PNG requires: 3000 is 0x0BB8 and becomes 00 00 0B B8.
        for (int k = 0; k < 4; ++k) png[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
    };
    // The 8-byte signature, the chunk length and the chunk type put the width at 16 and the height
    // at 20. IHDR has 13 data bytes, so its CRC follows at 29.
    put(16, w);
    put(20, h);
    // Has to come after both sizes are written, as the CRC covers the four type bytes and the 13
    // data bytes. With a stale CRC the header would be refused before its size is looked at.
    put(29, uint32_t(crc32(0, png.data() + 12, 17)));
}

}  // namespace

TEST_F(HostileLoad, PngClaimingAMillionByAMillion) {
    for (int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB_ALPHA}) {
        PngSpec spec;
        spec.width = 4;
        spec.height = 4;
        spec.colourType = colourType;
        // Four pixels of one grey byte or of four RGBA bytes.
        const size_t rowBytes = colourType == PNG_COLOR_TYPE_GRAY ? 4 : 16;
        for (int y = 0; y < 4; ++y) spec.rows.push_back(std::vector<uint8_t>(rowBytes, 9));
        const std::string path = folder.Path("big.png");
        ASSERT_TRUE(WritePngFile(path, spec));
        std::vector<uint8_t> bytes = ReadBytes(path);
        PatchPngSize(bytes, 1000000, 1000000);
        ASSERT_TRUE(WriteBytes(path, bytes));
        EXPECT_EQ(Load(path), 11);
        // The header is well formed, so reading it alone succeeds; only the full load would need
        // 10^12 pixels.
        EXPECT_EQ(infoCode, 0);
        // A size the planes could hold but the data cannot fill.
        PatchPngSize(bytes, 3000, 3000);
        ASSERT_TRUE(WriteBytes(path, bytes));
        EXPECT_EQ(Load(path), 11);
    }
}

TEST_F(HostileLoad, JpegClaimingTheLargestSize) {
    std::vector<uint8_t> jpeg = SmallJpeg(folder);
    // The SOF0 marker's height and width fields.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Marker, length and precision take five bytes, so the height is at i + 5 and the
            // width at i + 7. Both become 0xFFDC = 65500, the largest side libjpeg accepts.
            jpeg[i + 5] = jpeg[i + 7] = 0xFF;
            jpeg[i + 6] = jpeg[i + 8] = 0xDC;
            // Only the first match is the frame header; patching on could alter later data that
            // happens to hold the same two bytes.
            break;
        }
    }
    const std::string path = folder.Path("wide.jpg");
    ASSERT_TRUE(WriteBytes(path, jpeg));
    // The file has data for 16 x 8 pixels but claims over four billion. The full load is refused,
    // while the header alone still reads.
    EXPECT_EQ(Load(path), 3);
    EXPECT_EQ(infoCode, 0);
}
