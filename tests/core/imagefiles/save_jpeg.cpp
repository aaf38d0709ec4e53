// The JPEG writer read back with libjpeg: sampling, components, density,
// the source's segments, EXIF built from a TIFF source, and the sample
// conversions of 16-bit and float images.
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/support/ExifBlockBuilder.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

using namespace Dovrin;

namespace {

// Saves images as JPEG through ImageIO and reads the files back with libjpeg, so the writer is
// judged by an independent decoder. Decode turns a file into a Decoded holding frame parameters,
// marker segments in file order and pixels; View does the like for a bare EXIF block, using the
// engine's TIFF reader. Sources are images filled in memory or files that ImageIO loads first, and
// the expected values come from the source or from known inputs. The EXIF tests also call
// WriteExif, BuildExifSegment and FindExifSegment directly.
struct Segment {
    int code;
    std::vector<uint8_t> bytes;
    bool operator==(const Segment& o) const { return code == o.code && bytes == o.bytes; }
};

// A file that fails to decode keeps the defaults for whatever was not reached, so the other fields
// mean something only when ok is true. The -1 of densityUnit is a value no file can give.
struct Decoded {
    bool ok = false;
    int components = 0;
    int hSampling = 0, vSampling = 0;
    bool jfif = false;
    int densityUnit = -1, xDensity = 0, yDensity = 0;
    int width = 0, height = 0;
    std::vector<Segment> segments;
    std::vector<uint8_t> pixels;
};

// libjpeg requires that error_exit does not return, and its default one ends the process. Throwing
// leaves the library call and lands in Decode's catch, so a broken file fails one test only.
void ErrorExit(j_common_ptr) { throw 1; }

Decoded Decode(const std::string& path) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return d;
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its errors through it.
    c.err = jpeg_std_error(&err);
    err.error_exit = ErrorExit;
    jpeg_create_decompress(&c);
    try {
        jpeg_stdio_src(&c, f);
        // libjpeg discards these markers unless asked before the header is read. The limit 0xFFFF
        // is above the largest possible payload, 65533 bytes, so no segment is cut short.
        jpeg_save_markers(&c, JPEG_COM, 0xFFFF);
        for (int m = 0; m < 16; ++m) jpeg_save_markers(&c, JPEG_APP0 + m, 0xFFFF);
        jpeg_read_header(&c, TRUE);
        d.components = c.num_components;
        // Component 0 is the luminance of a colour file. Its factors are relative to the other
        // components, so 2 x 2 against 1 x 1 means chroma halved in both directions.
        d.hSampling = c.comp_info[0].h_samp_factor;
        d.vSampling = c.comp_info[0].v_samp_factor;
        d.jfif = c.saw_JFIF_marker;
        d.densityUnit = c.density_unit;
        d.xDensity = c.X_density;
        d.yDensity = c.Y_density;
        // The list is in file order, which the order checks rely on. Its memory belongs to the
        // decompressor and goes away with it, so the bytes are copied.
        for (jpeg_saved_marker_ptr m = c.marker_list; m != nullptr; m = m->next)
            d.segments.push_back({m->marker, std::vector<uint8_t>(m->data, m->data + m->data_length)});
        jpeg_start_decompress(&c);
        // The output size and component count are settled by jpeg_start_decompress, so the buffer
        // can be sized only after it.
        d.width = int(c.output_width);
        d.height = int(c.output_height);
        d.pixels.resize(size_t(d.width) * d.height * c.output_components);
        while (c.output_scanline < c.output_height) {
            // Rows are packed without padding: with 33 pixels of 3 components, row 2 starts at
            // byte 2 * 33 * 3 = 198. Each read advances output_scanline, which ends the loop.
            JSAMPROW row = d.pixels.data() + size_t(c.output_scanline) * d.width * c.output_components;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        // Set last, so it is true only if no call before it raised an error. Warnings do not go
        // through ErrorExit and leave it true.
        d.ok = true;
    } catch (int) {
    }
    // Reached after success and after a throw alike, so neither the decompressor nor the file
    // handle leaks.
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return d;
}

// The length is passed because the segment texts contain zero bytes, at which a length taken from
// the string itself would stop.
std::vector<uint8_t> Bytes(const char* text, size_t n) { return std::vector<uint8_t>(text, text + n); }

class SaveJpeg : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.Path(name); }
    ScratchFolder folder;
};

}  // namespace

// Qualities 84 and 85 lie on either side of the switch from halved to full chroma, so moving that
// limit by one fails here. The size 33 x 17 is no multiple of a JPEG block, and the decoded size
// must still be exact, without the padding.
TEST_F(SaveJpeg, SamplingFollowsQualityAndGreyIsOneComponent) {
    struct Case {
        bool grey;
        int quality;
        int components, h, v;
    };
    const Case cases[] = {{false, 84, 3, 2, 2}, {false, 85, 3, 1, 1}, {false, 100, 3, 1, 1},
                          {true, 50, 1, 1, 1},  {true, 95, 1, 1, 1}};
    for (const Case& k : cases) {
        ImageIO image;
        FillSavePattern(image, 33, 17, BitDepth8, k.grey, false);
        image.quality = int8_t(k.quality);
        // The same name serves all cases; the third argument allows the overwrite, without which
        // the second case would be refused.
        ASSERT_EQ(image.Save(Path("s.jpg").c_str(), false, true, false).code, SaveOk);
        const Decoded d = Decode(Path("s.jpg"));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.components, k.components) << k.quality;
        EXPECT_EQ(d.hSampling, k.h) << k.quality;
        EXPECT_EQ(d.vSampling, k.v) << k.quality;
        EXPECT_EQ(d.width, 33);
        EXPECT_EQ(d.height, 17);
    }
}

// The two values round in opposite directions: 299.72 up to 300 and 72.4 down to 72. Cutting off
// the fraction would give 299, and always rounding up would give 73. Different x and y values also
// show a swap.
TEST_F(SaveJpeg, DensityIsRoundedDotsPerInch) {
    ImageIO image;
    FillSavePattern(image, 16, 16, BitDepth8, false, false);
    image.xResolution = 299.72f;
    image.yResolution = 72.4f;
    ASSERT_EQ(image.Save(Path("d.jpg").c_str(), true, true, false).code, SaveOk);
    const Decoded d = Decode(Path("d.jpg"));
    ASSERT_TRUE(d.jfif);
    // In JFIF, unit 1 means dots per inch.
    EXPECT_EQ(d.densityUnit, 1);
    EXPECT_EQ(d.xDensity, 300);
    EXPECT_EQ(d.yDensity, 72);
}

// The expected list is what Decode finds in the source file, not the spec, so the JFIF segment
// that the fixture adds is compared too.
TEST_F(SaveJpeg, SourceSegmentsComeBackInOrderWithoutAdobe) {
    JpegSpec spec;
    spec.densityUnit = 1;
    spec.xDensity = 240;
    spec.yDensity = 240;
    // The explicit lengths count the embedded zeros: 11 letters, a zero, two number bytes and 13
    // letters make 27.
    const std::vector<uint8_t> icc = Bytes("ICC_PROFILE\0\x01\x01profile-bytes", 27);
    const std::vector<uint8_t> adobe = Bytes("Adobe\0\x64\0\0\0\0\x01", 12);
    const std::vector<uint8_t> comment = Bytes("made by a test", 14);
    // Large, but under the 65533 bytes one segment can carry, so it has to come back as a single
    // segment.
    std::vector<uint8_t> big(60000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31);
    spec.markers = {{0xE2, icc}, {0xFE, comment}, {0xEE, adobe}, {0xED, big}, {0xFE, Bytes("second", 6)}};
    ASSERT_TRUE(WriteJpegFile(Path("src.jpg"), spec));
    const Decoded source = Decode(Path("src.jpg"));
    ASSERT_TRUE(source.ok);
    ASSERT_EQ(source.segments.size(), 6u);  // JFIF and the five

    ImageIO image;
    ASSERT_EQ(image.Load(Path("src.jpg").c_str(), false, true).code, 0);
    ASSERT_EQ(image.Save(Path("out.jpg").c_str(), true, true, false).code, SaveOk);
    const Decoded out = Decode(Path("out.jpg"));
    ASSERT_TRUE(out.ok);
    // The source order E0, E2, FE, EE, ED, FE becomes E0, E2, FE, ED, FE. The two comments stand
    // on either side of the large segment, so a writer that grouped segments by kind would fail.
    std::vector<Segment> expected;
    for (const Segment& s : source.segments)
        if (s.code != 0xEE) expected.push_back(s);
    EXPECT_EQ(out.segments, expected) << "the source's JFIF is the only one, the Adobe segment is dropped";

    // Without metadata only the writer's own JFIF segment.
    ASSERT_EQ(image.Save(Path("bare.jpg").c_str(), false, true, false).code, SaveOk);
    const Decoded bare = Decode(Path("bare.jpg"));
    ASSERT_EQ(bare.segments.size(), 1u);
    EXPECT_EQ(bare.segments[0].code, 0xE0);
}

TEST_F(SaveJpeg, ExifFromTiffSourceCarriesTheSavedSize) {
    ImageIO first;
    FillSavePattern(first, 40, 24, BitDepth16, false, false);
    ASSERT_TRUE(GiveExif(first, CameraExifBlock()));
    ASSERT_EQ(first.Save(Path("src.tif").c_str(), true, true, false).code, SaveOk);

    // The loaded source says 40 x 24 in its EXIF; what is saved is another
    // size (as after a crop), and the segment must say that size.
    ImageIO tiff;
    ASSERT_EQ(tiff.Load(Path("src.tif").c_str(), false, true).code, 0);
    // Checked before and after the refill: if FillSavePattern dropped the directory along with the
    // old pixels, the rest of the test would have no EXIF to look at.
    ASSERT_NE(tiff.exifDirectory, nullptr);
    FillSavePattern(tiff, 30, 18, BitDepth16, false, false);
    ASSERT_NE(tiff.exifDirectory, nullptr);
    ASSERT_EQ(tiff.Save(Path("out.jpg").c_str(), true, true, false).code, SaveOk);
    const Decoded d = Decode(Path("out.jpg"));
    ASSERT_TRUE(d.ok);
    const Segment* exif = nullptr;
    for (const Segment& s : d.segments)
        if (s.code == 0xE1) exif = &s;
    ASSERT_NE(exif, nullptr);
    // There must be something behind the six-byte prefix, or the comparison and the TIFF data
    // after it would read past the end.
    ASSERT_GT(exif->bytes.size(), 6u);
    ASSERT_EQ(std::memcmp(exif->bytes.data(), "Exif\0\0", 6), 0);

    TiffImageFile file;
    // Offsets in an EXIF block count from its TIFF header, so the reader is given the bytes after
    // the prefix.
    file.openMemory(static_cast<const void*>(exif->bytes.data() + 6), int64_t(exif->bytes.size() - 6), "r");
    TiffDirectory* main = file.getDirectory(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getTag(256), nullptr) << "no strip layout in a JPEG's EXIF";
    EXPECT_EQ(main->getTag(258), nullptr);
    ASSERT_NE(main->getValue<std::string>(272), nullptr);
    EXPECT_EQ(*main->getValue<std::string>(272), "Shooter 5");
    TiffDirectory* sub = main->getSubDirectory(34665, 0);
    ASSERT_NE(sub, nullptr);
    // Zero is neither expected value, so a read that leaves them alone fails the comparisons as
    // well.
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(sub->getLongAt(40962, 0, w));
    EXPECT_TRUE(sub->getLongAt(40963, 0, h));
    EXPECT_EQ(w, 30u);
    EXPECT_EQ(h, 18u);
    ASSERT_NE(sub->getValue<uint16_t>(34855), nullptr);
    EXPECT_EQ(*sub->getValue<uint16_t>(34855), 400);
    file.closeFile();

    // A JPEG saved again from that JPEG keeps the segment as it is.
    ImageIO again;
    ASSERT_EQ(again.Load(Path("out.jpg").c_str(), false, true).code, 0);
    EXPECT_EQ(again.exif.iso, 400);
    ASSERT_EQ(again.Save(Path("again.jpg").c_str(), true, true, false).code, SaveOk);
    // Compares every segment's code and bytes, JFIF included, so even rewriting the EXIF with
    // equal values in another layout would fail.
    EXPECT_EQ(Decode(Path("again.jpg")).segments, d.segments);
}

// Metadata that cannot be serialised must not cost the user the picture: the save succeeds and the
// whole EXIF segment is missing, not only the bad tag.
TEST_F(SaveJpeg, ExifThatCannotBeWrittenIsLeftOut) {
    ImageIO image;
    FillSavePattern(image, 16, 16, BitDepth8, false, false);
    ASSERT_TRUE(GiveExif(image, CameraExifBlock()));
    // A rational no TIFF field can hold.
    image.exifDirectory->setTag(TiffFloatEntry(33437, TiffFieldType::Rational, 1, 1e20f));
    ASSERT_EQ(image.Save(Path("e.jpg").c_str(), true, true, false).code, SaveOk);
    const Decoded d = Decode(Path("e.jpg"));
    ASSERT_TRUE(d.ok);
    for (const Segment& s : d.segments) EXPECT_NE(s.code, 0xE1);
    // The image itself must not keep a marker from the attempt that failed, or a later save could
    // write it.
    EXPECT_EQ(image.markers.count, 0);
}

TEST_F(SaveJpeg, SixteenBitAndFloatEdgeValues) {
    // Flat 8 x 8 blocks decode exactly at quality 100 in grey, so each
    // block shows the byte its samples were turned into.
    const int blocks = 6;
    ImageIO words;
    words.Allocate(8 * blocks, 8, BitDepth16, true, false, false);
    ImageIO floats;
    floats.Allocate(8 * blocks, 8, BitDepthFloat, true, false, false);
    // Only the first three blocks are checked by value. The other three take part in the
    // comparison of the two files at the end.
    const uint16_t wordValues[blocks] = {0, 65535, 32768, 255, 65280, 12345};
    // Float samples use the 0 to 255 scale. Expected are 255 by rounding, 255 and 0 by clamping,
    // 0, 128 for the exact half, and 255 for a value far outside any integer type, which has to be
    // clamped before it is converted.
    const float floatValues[blocks] = {254.6f, 300.0f, -3.0f, 0.49f, 127.5f, 1e30f};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8 * blocks; ++x) {
            reinterpret_cast<uint16_t*>(words.plane[0])[y * 8 * blocks + x] = wordValues[x / 8];
            reinterpret_cast<float*>(floats.plane[0])[y * 8 * blocks + x] = floatValues[x / 8];
        }
    words.quality = 100;
    floats.quality = 100;
    ASSERT_EQ(words.Save(Path("w.jpg").c_str(), false, true, false).code, SaveOk);
    ASSERT_EQ(floats.Save(Path("f.jpg").c_str(), false, true, false).code, SaveOk);
    const Decoded w = Decode(Path("w.jpg"));
    const Decoded f = Decode(Path("f.jpg"));
    ASSERT_TRUE(w.ok && f.ok);
    // Block 2, x 3, y 1 is sample 1 * 48 + 2 * 8 + 3 = 67.
    auto at = [&](const Decoded& d, int block, int x, int y) { return int(d.pixels[size_t(y * 8 * blocks + block * 8 + x)]); };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(at(w, 0, x, y), 0);
            EXPECT_EQ(at(w, 1, x, y), 255);
        }
    // 32768 dithers to 127 or 128; the block's mean lies between them.
    int sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A block that mixes 127 and 128 is no longer flat, so the decoder may be off by one
            // on either side.
            EXPECT_GE(at(w, 2, x, y), 126);
            EXPECT_LE(at(w, 2, x, y), 129);
            sum += at(w, 2, x, y);
        }
    // The bounds are half a step per pixel around the two values: a sum between 8096 and 8224, a
    // mean between 126.5 and 128.5.
    EXPECT_GT(sum, 127 * 64 - 32);
    EXPECT_LT(sum, 128 * 64 + 32);
    // One pixel per block is enough here, as float blocks that round to a single byte stay flat.
    EXPECT_EQ(at(f, 0, 3, 3), 255);
    EXPECT_EQ(at(f, 1, 3, 3), 255);
    EXPECT_EQ(at(f, 2, 3, 3), 0);
    EXPECT_EQ(at(f, 3, 3, 3), 0);
    EXPECT_EQ(at(f, 4, 3, 3), 128);
    EXPECT_EQ(at(f, 5, 3, 3), 255);

    // The dither comes from a generator of the call, not from shared
    // state: the same image gives the same file every time.
    ASSERT_EQ(words.Save(Path("w2.jpg").c_str(), false, true, false).code, SaveOk);
    EXPECT_EQ(ReadBytes(Path("w.jpg")), ReadBytes(Path("w2.jpg")));
}

namespace {

// Reads a serialised EXIF block with the engine's TIFF library: the main
// directory's tags and the EXIF sub-directory's, as numbers where they are.
struct ExifView {
    bool ok = false;
    bool hasCompression = false;
    uint16_t compression = 0;
    bool hasIso = false;
    uint16_t iso = 0;
    bool hasMakerNote = false;
    std::string model;
};

// A tag that is missing leaves its flag false and its value at the default. Any exception while
// reading turns ok false, even if some fields were filled before it.
ExifView View(const uint8_t* data, size_t n) {
    ExifView v;
    TiffImageFile file;
    try {
        file.openMemory(static_cast<const void*>(data), int64_t(n), "r");
        TiffDirectory* d = file.getDirectory(0);
        if (d != nullptr) {
            v.ok = true;
            if (const uint16_t* c = d->getValue<uint16_t>(259)) v.hasCompression = true, v.compression = *c;
            if (const std::string* m = d->getValue<std::string>(272)) v.model = *m;
            if (TiffDirectory* sub = d->getSubDirectory(34665, 0)) {
                if (const uint16_t* i = sub->getValue<uint16_t>(34855)) v.hasIso = true, v.iso = *i;
                // Only the presence of the maker note matters, so the tag is looked up without
                // reading its value.
                v.hasMakerNote = sub->getTag(37500) != nullptr;
            }
        }
        file.closeFile();
    } catch (...) {
        v.ok = false;
    }
    return v;
}

}  // namespace

TEST_F(SaveJpeg, WriteExifSerialisesForProfiles) {
    std::vector<uint8_t> buffer(786432);
    ImageIO none;
    FillSavePattern(none, 8, 8, BitDepth8, true, false);
    // Without any EXIF the result is a length of 0, not an empty TIFF block.
    EXPECT_EQ(none.WriteExif(buffer.data(), uint32_t(buffer.size())), 0u);

    // From a directory: an uncompressed source gets Compression 1, and an
    // ISO value the sub-directory lacks is added from the summary.
    ExifBlockBuilder b;
    // The block holds an exposure time but no ISO, so the 1600 found later can come only from the
    // summary set below.
    b.Ascii(272, "Shooter 5").WithExifDirectory().ExifRational(33434, 1, 60);
    ImageIO tiff;
    FillSavePattern(tiff, 8, 8, BitDepth8, true, false);
    tiff.sourceType = FileTypeTiff;
    ASSERT_TRUE(GiveExif(tiff, b.Build()));
    tiff.exif.iso = 1600;
    tiff.exif.isoPresent = 1;
    ASSERT_EQ(tiff.exif.compressedBitsPerPixel, 255);
    const uint32_t n = tiff.WriteExif(buffer.data(), uint32_t(buffer.size()));
    // A TIFF header alone takes 8 bytes, so a longer result must hold a directory.
    ASSERT_GT(n, 8u);
    ExifView v = View(buffer.data(), n);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.model, "Shooter 5");
    EXPECT_TRUE(v.hasCompression);
    EXPECT_EQ(v.compression, 1);
    EXPECT_TRUE(v.hasIso);
    EXPECT_EQ(v.iso, 1600);

    // From a JPEG source's segment; an ISO value already there stays.
    JpegSpec spec;
    ASSERT_TRUE(WriteJpegFile(Path("j.jpg"), spec));
    ASSERT_TRUE(WriteBytes(Path("e.jpg"), JpegWithExif(ReadBytes(Path("j.jpg")), CameraExifBlock())));
    ImageIO jpeg;
    ASSERT_EQ(jpeg.Load(Path("e.jpg").c_str(), false, true).code, 0);
    // Without a directory, WriteExif has only the stored segment to work from, which is the path
    // meant here.
    ASSERT_EQ(jpeg.exifDirectory, nullptr);
    // Differs from the 400 in the segment, so the result tells which of the two wins.
    jpeg.exif.iso = 3200;
    const uint32_t m = jpeg.WriteExif(buffer.data(), uint32_t(buffer.size()));
    v = View(buffer.data(), m);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.model, "Shooter 5");
    EXPECT_EQ(v.iso, 400);
    EXPECT_FALSE(v.hasCompression);

    // A buffer too small is the caller's error to handle.
    EXPECT_THROW(tiff.WriteExif(buffer.data(), 16), TiffError);
}

TEST_F(SaveJpeg, ExifSegmentDropsLargeMakerNotes) {
    // The two sizes straddle the limit: a note of 60000 bytes is kept, one of 60001 is dropped.
    // The ISO value must survive in both cases, so only the note goes.
    for (size_t noteBytes : {size_t(60000), size_t(60001)}) {
        ExifBlockBuilder b;
        b.Ascii(272, "Shooter 5").ExifShort(34855, {200});
        b.ExifRaw(b.UndefinedEntry(37500, std::vector<uint8_t>(noteBytes, 0x5A)));
        ImageIO image;
        FillSavePattern(image, 16, 8, BitDepth8, false, false);
        ASSERT_TRUE(GiveExif(image, b.Build()));
        ASSERT_TRUE(image.BuildExifSegment()) << noteBytes;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(image.FindExifSegment(data, length));
        // The data opens as TIFF as it stands, so FindExifSegment points behind the six-byte
        // prefix.
        const ExifView v = View(data, length);
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.hasMakerNote, noteBytes <= 60000) << noteBytes;
        EXPECT_EQ(v.iso, 200);
    }
}

TEST_F(SaveJpeg, TiffFromJpegSourceCarriesItsExif) {
    JpegSpec spec;
    ASSERT_TRUE(WriteJpegFile(Path("j.jpg"), spec));
    ASSERT_TRUE(WriteBytes(Path("e.jpg"), JpegWithExif(ReadBytes(Path("j.jpg")), CameraExifBlock())));
    ImageIO jpeg;
    ASSERT_EQ(jpeg.Load(Path("e.jpg").c_str(), false, true).code, 0);
    ASSERT_EQ(jpeg.Save(Path("t.tif").c_str(), true, true, false).code, SaveOk);
    ImageIO back;
    ASSERT_EQ(back.Load(Path("t.tif").c_str(), false, true).code, 0);
    // JPEG is lossy, so the TIFF is compared with the pixels decoded from the JPEG, which a TIFF
    // must keep exactly.
    EXPECT_TRUE(SamePixels(back, jpeg, false));
    EXPECT_EQ(back.exif.iso, 400);
    EXPECT_STREQ(back.exif.model, "Shooter 5");
}
