// Reading scanlines: uncompressed and PackBits strips, row order rules,
// fill order, byte order of samples and the splitting of single strips.
#include "core/tiff/TiffCodecPackBits.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffImageFile.h"
#include "core/tiff/support/TiffBlock.h"
#include "core/tiff/support/TiffErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parameters of a one-strip test image; the defaults describe a single row of six 8-bit samples.
struct Image {
    uint32_t width = 6;
    uint32_t length = 1;
    uint16_t bits = 8;
    uint16_t compression = 1;
    uint16_t fillOrder = 1;
    uint32_t rowsPerStrip = 0; // 0: tag absent
    bool big = false;
    size_t pad = 0;            // bytes of padding before the strip
};

// Lays out header, padding, strip and directory in that order. The strip is stored exactly as
// given, so tests can pass encoded, short or oversized data, and its byte count is always the real
// size.
std::vector<uint8_t> makeImage(const Image& im, const std::vector<uint8_t>& strip)
{
    TiffBlock b(im.big);
    b.header(0);
    b.bytes.resize(8 + im.pad);
    const auto at = static_cast<uint32_t>(b.append(strip.data(), strip.size()));
    std::vector<TiffBlock::Entry> entries = {
        b.longEntry(256, 4, 1, im.width),
        b.longEntry(257, 4, 1, im.length),
        b.shortEntry(258, 3, 1, im.bits),
        b.shortEntry(259, 3, 1, im.compression),
        b.shortEntry(262, 3, 1, 1),
        b.shortEntry(266, 3, 1, im.fillOrder),
        b.longEntry(273, 4, 1, at),
        b.longEntry(279, 4, 1, static_cast<uint32_t>(strip.size())),
    };
    if (im.rowsPerStrip)
        entries.push_back(b.longEntry(278, 4, 1, im.rowsPerStrip));
    // The directory's position is known only once it is appended, so the header is patched here.
    b.put32(4, static_cast<uint32_t>(b.appendDirectory(entries)));
    return b.bytes;
}

// Keeps an image open for the length of a test. It holds its own copy of the bytes, declared
// before the file object and so destroyed after it, which lets callers pass temporaries.
class Opened {
public:
    Opened(const std::vector<uint8_t>& bytes, const char* mode = "r") : data(bytes)
    {
        file.openMemory(static_cast<const void*>(data.data()), static_cast<int64_t>(data.size()), mode);
    }
    ~Opened() { file.closeFile(); }
    TiffDirectory* directory() { return file.getDirectory(0); }
    TiffImage* image() { return directory()->getImage(); }
    std::vector<uint8_t> row(uint32_t r)
    {
        std::vector<uint8_t> out(directory()->scanlineSize());
        // EXPECT is used because gtest's ASSERT macros need a function returning void; after a
        // failed read the buffer is still returned and compared.
        EXPECT_EQ(image()->readScanline(out.data(), r), 1);
        return out;
    }

    std::vector<uint8_t> data;
    TiffImageFile file;
};

TEST(TiffCodecs, PackBitsSkipsNoOpHeadersAndExpandsRuns)
{
    Image im;
    im.compression = 32773;
    // 0x80 is a header that yields nothing, 0x02 announces 2 + 1 = 3 literal bytes, and 0xFE is
    // -2, which repeats the next byte 1 + 2 = 3 times. Together they fill the row of 6.
    Opened o(makeImage(im, {0x80, 0x02, 0x41, 0x42, 0x43, 0xFE, 0x44}));
    EXPECT_EQ(o.row(0), (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x44, 0x44, 0x44}));
}

TEST(TiffCodecs, PackBitsRowEndingShortOfDataRaises)
{
    Image im;
    im.compression = 32773;
    im.length = 2;
    // Row 0 complete, row 1 gets 4 of its 6 bytes.
    Opened o(makeImage(im, {0xFB, 0x01, 0xFD, 0x02}));
    std::vector<uint8_t> row(6);
    ASSERT_EQ(o.image()->readScanline(row.data(), 0), 1);
    EXPECT_EQ(errorText([&] { o.image()->readScanline(row.data(), 1); }),
        "PackBitsDecode: Not enough data for scanline 1");
}

TEST(TiffCodecs, PackBitsPacketsLongerThanTheRowAreCutAtTheRowEnd)
{
    Image im;
    im.compression = 32773;
    im.length = 2;
    // A run of 9 and a literal of 8 for rows of 6: the excess is dropped and
    // each row starts at the next packet.
    Opened o(makeImage(im, {0xF8, 0x07, 7, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(o.row(0), (std::vector<uint8_t>(6, 7)));
    EXPECT_EQ(o.row(1), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(TiffCodecs, UncompressedRowsReadForwardSkipAndRestart)
{
    Image im;
    im.width = 4;
    im.length = 10;
    im.rowsPerStrip = 10;
    std::vector<uint8_t> strip(40);
    // Sample c of row r is 16 * r + c, so each value tells its row and column; the largest, 147,
    // still fits a byte.
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = static_cast<uint8_t>(i / 4 * 16 + i % 4);
    Opened o(makeImage(im, strip), "rc");
    const auto expected = [](uint8_t r) {
        return std::vector<uint8_t>{static_cast<uint8_t>(r * 16), static_cast<uint8_t>(r * 16 + 1),
            static_cast<uint8_t>(r * 16 + 2), static_cast<uint8_t>(r * 16 + 3)};
    };
    // 2 to 5 and 1 to 9 skip forward, while 5 to 1 and 9 to 0 go backwards and need a restart of
    // the strip.
    for (uint8_t r : {0, 1, 2, 5, 1, 9, 0})
        EXPECT_EQ(o.row(r), expected(r)) << int(r);
    // The codec's counter stands one past the row read last, here row 0.
    EXPECT_EQ(o.image()->codec->row, 1);
}

TEST(TiffCodecs, PackBitsRefusesToSkipRowsButRestartsAStrip)
{
    Image im;
    im.compression = 32773;
    im.length = 3;
    // Each pair is a run of 6, so every row is one packet filled with its row number plus one.
    Opened o(makeImage(im, {0xFB, 1, 0xFB, 2, 0xFB, 3}));
    for (uint8_t r : {0, 1, 2})
        EXPECT_EQ(o.row(r), std::vector<uint8_t>(6, r + 1));
    std::vector<uint8_t> row(6);
    // Row 1 after row 2: back to the strip's start, then one row to skip.
    EXPECT_EQ(errorText([&] { o.image()->readScanline(row.data(), 1); }),
        "Compression algorithm does not support random access");
    // The refused read does not spoil the image: row 0 still decodes. Asking for row 2 next would
    // skip row 1, so it is refused too.
    EXPECT_EQ(o.row(0), std::vector<uint8_t>(6, 1));
    EXPECT_EQ(errorText([&] { o.image()->readScanline(row.data(), 2); }),
        "Compression algorithm does not support random access");
}

TEST(TiffCodecs, RowOutOfRangeNamesRowAndLength)
{
    Image im;
    im.length = 2;
    Opened o(makeImage(im, std::vector<uint8_t>(12, 1)));
    std::vector<uint8_t> row(6);
    // Valid rows are 0 and 1; the "max" in the message is the image length, not the last valid
    // row.
    EXPECT_EQ(errorText([&] { o.image()->readScanline(row.data(), 2); }), "2: Row out of range, max 2");
}

TEST(TiffCodecs, FillOrderTwoIsBitReversedUnlessTheStreamIsLsbFirst)
{
    Image im;
    im.width = 3;
    im.fillOrder = 2;
    const std::vector<uint8_t> data = makeImage(im, {0x01, 0x03, 0x80});
    {
        Opened o(data);
        // Each byte is mirrored: 0x01 becomes 0x80, 0x03 becomes 0xC0 and 0x80 becomes 0x01.
        EXPECT_EQ(o.row(0), (std::vector<uint8_t>{0x80, 0xC0, 0x01}));
    }
    {
        // The same bytes opened with "L" in the mode come through unchanged.
        Opened o(data, "rL");
        EXPECT_EQ(o.row(0), (std::vector<uint8_t>{0x01, 0x03, 0x80}));
    }
}

TEST(TiffCodecs, BigEndianSixteenBitSamplesArriveInHostOrder)
{
    Image im;
    im.big = true;
    im.width = 2;
    im.bits = 16;
    Opened sixteen(makeImage(im, {0x01, 0x02, 0xA0, 0xB0}));
    std::vector<uint16_t> row(2);
    // Reading into 16-bit values and comparing numbers, not bytes, makes the expectation hold on
    // hosts of either byte order.
    ASSERT_EQ(sixteen.image()->readScanline(row.data(), 0), 1);
    EXPECT_EQ(row, (std::vector<uint16_t>{0x0102, 0xA0B0}));

    // Single-byte samples have no order to change, even in a big-endian stream.
    im.bits = 8;
    Opened eight(makeImage(im, {0x01, 0x02}));
    EXPECT_EQ(eight.row(0), (std::vector<uint8_t>{0x01, 0x02}));
}

TEST(TiffCodecs, SingleStripIsChoppedIntoPiecesOfAbout8192Bytes)
{
    Image im;
    im.width = 300;
    im.length = 100;
    // Together with the 8-byte header this puts the strip at offset 1000.
    im.pad = 1000 - 8;
    Opened o(makeImage(im, std::vector<uint8_t>(30000, 9)));
    TiffDirectory* d = o.directory();
    // 8192 / 300 gives 27 whole rows, or 8100 bytes, per piece. Three pieces cover 81 rows and the
    // last holds 19, or 5700 bytes; each offset is the previous one plus 8100.
    EXPECT_EQ(d->getStripOffsets(), (std::vector<uint32_t>{1000, 9100, 17200, 25300}));
    EXPECT_EQ(d->getStripByteCounts(), (std::vector<uint32_t>{8100, 8100, 8100, 5700}));
    EXPECT_EQ(d->getRowsPerStrip(), 27u);
    // Row 99 falls in the fourth piece, so this reads through the rewritten offsets.
    EXPECT_EQ(o.row(99), std::vector<uint8_t>(300, 9));

    Image small;
    small.width = 100;
    small.length = 50;
    Opened o2(makeImage(small, std::vector<uint8_t>(5000, 1)));
    EXPECT_EQ(o2.directory()->getStripByteCounts(), (std::vector<uint32_t>{5000}));
    // 8192 / 100 gives 81 rows, more than the 50 there are: the strip stays whole, but the rows
    // per strip still become 81.
    EXPECT_EQ(o2.directory()->getRowsPerStrip(), 81u);

    // With "c" in the mode the strip is left as stored.
    Opened unchopped(makeImage(im, std::vector<uint8_t>(30000, 9)), "rc");
    EXPECT_EQ(unchopped.directory()->getStripByteCounts(), (std::vector<uint32_t>{30000}));
}

TEST(TiffCodecs, UnsupportedCompressionGivesNoImage)
{
    Image im;
    im.compression = 5;
    Opened o(makeImage(im, std::vector<uint8_t>(6)));
    // Opening succeeds; the unsupported scheme shows only as a null image, so callers must check
    // for it.
    EXPECT_EQ(o.image(), nullptr);
}

TEST(TiffCodecs, DefaultStripAndTileSizes)
{
    // Pairs of width and expected rows. 1000 pixels take 3000 bytes, and 8192 / 3000 gives 2; 3334
    // pixels take 10002 bytes, more than 8192, so the result is held at 1. A width of zero gives
    // 8192 and must not divide by zero.
    for (const auto& c : {std::pair<uint32_t, uint32_t>{1000, 2}, {3334, 1}, {0, 8192}}) {
        Image im;
        im.width = c.first; // 3 bytes per pixel below
        im.pad = 200;       // room enough for rows that size
        const std::vector<uint8_t> bytes = makeImage(im, {0});
        Opened o(bytes, "rc");
        o.directory()->setTag(TiffShortEntry(277, TiffFieldType::Short, 1, 3));
        TiffImage* image = o.image();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->codec->defaultStripSize(0), c.second) << c.first;
        // A size that is already set is kept.
        EXPECT_EQ(image->codec->defaultStripSize(7), 7u);
        int32_t w = 0;
        int32_t h = 100;
        // A zero width takes the default of 256, and a height of 100 is rounded up to the next
        // multiple of 16, 112.
        image->codec->defaultTileSize(w, h);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 112);
    }
}

TEST(TiffCodecs, PackBitsEncoderOutputDecodesToTheSameRows)
{
    std::vector<std::vector<uint8_t>> rows;
    rows.push_back({1, 2, 2, 3});                   // a run of two folded into the literal
    std::vector<uint8_t> mixed(300);
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<uint8_t>(i < 140 ? 5 : (i < 270 ? i * 7 : 9));
    rows.push_back(mixed);                           // runs above 128, literals above 128
    std::vector<uint8_t> buffer(8000);
    uint64_t size = 0;
    std::vector<uint8_t> encodedFirst;
    {
        TiffImageFile file;
        file.openMemory(buffer.data(), 8000, "w");
        TiffDirectory* d = file.addDirectory();
        d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 300));
        d->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 1));
        d->setTag(TiffShortEntry(258, TiffFieldType::Short, 1, 8));
        d->setTag(TiffShortEntry(259, TiffFieldType::Short, 1, 32773));
        d->setTag(TiffLongEntry(278, TiffFieldType::Long, 1, 1));
        TiffImage* image = d->getImage();
        ASSERT_NE(image, nullptr);
        // The codec is driven directly here, so the test sets the writing flag and the current
        // strip itself before encoding.
        file.io->flags |= TiffIOFlag::BeenWriting;
        image->currentStrip = 0;
        auto* codec = dynamic_cast<TiffCodecPackBits*>(image->codec.get());
        ASSERT_NE(codec, nullptr);
        ASSERT_EQ(codec->encodeRow(rows[0].data(), 4, 0), 1);
        // Taken before the second row is encoded, while the raw buffer holds only the first row's
        // packets.
        encodedFirst.assign(codec->rawData, codec->rawData + codec->rawCount);
        ASSERT_EQ(codec->encodeRow(rows[1].data(), 300, 0), 1);
        ASSERT_TRUE(image->flushData());
        // Now describe the strip as two rows of 4 + 300 bytes is not a valid
        // image; read it back as raw PackBits of a 304-byte row instead.
        d->setTag(TiffLongEntry(278, TiffFieldType::Long, 1, 0xFFFFFFFFu));
        d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 304));
        file.closeFile(&size);
    }
    // Header 3 announces four literal bytes. Giving the pair of 2s its own run would take three
    // packets and 6 bytes instead of 5.
    EXPECT_EQ(encodedFirst, (std::vector<uint8_t>{3, 1, 2, 2, 3}));
    // Only the bytes reported by closeFile are handed to the reader, not the whole 8000-byte
    // buffer.
    Opened o(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(size)));
    std::vector<uint8_t> expected = rows[0];
    expected.insert(expected.end(), rows[1].begin(), rows[1].end());
    EXPECT_EQ(o.row(0), expected);
}

} // namespace
