// Save then load: PNG and TIFF of every sample format and layout come back
// as they were; TIFF outputs are checked with libtiff and tiffinfo, PNG
// chunks and BMP layout by reading the files.
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffFieldType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <tiffio.h>

using namespace Dovrin;

namespace {

// Saves images with ImageIO, loads them again and compares pixels and metadata. Where the engine's
// own reader would hide a mistake or does not deliver a value, other readers step in: libtiff for
// alpha samples and EXIF tags, the tiffinfo program for the file as a whole, and plain byte
// offsets for BMP. Integer samples must come back exactly, while float TIFF gets a small
// tolerance. Metadata tests save with and without keepMetadata, and give the writers values they
// cannot store, which must be left out while the save still succeeds.
class SaveRoundTrip : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.Path(name); }
    ScratchFolder folder;
};

// True only if the program ran and accepted the file. If it is not installed, the shell returns a
// non-zero status and the check fails as well.
bool TiffInfoReads(const std::string& path) {
    const std::string command = "tiffinfo '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Replaces libtiff's handler, which prints warnings to stderr. The setting is global to the
// process and stays in force for the tests that follow.
void Quiet(const char*, const char*, va_list) {}

// The alpha samples of a contiguous TIFF, read with libtiff.
bool TiffAlphaMatches(const std::string& path, const Image& image) {
    TIFFSetWarningHandler(Quiet);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return false;
    uint16_t spp = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    // Grey with alpha has 2 samples per pixel and RGB with alpha has 4. The conditions are in this
    // order because extra may be read only once the tag is found with a count of 1.
    bool ok = TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) == 1 &&
              TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount == 1 &&
              extra[0] == EXTRASAMPLE_UNASSALPHA && spp == (image.singlePlane ? 2 : 4);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    const int64_t b = image.bytesPerSample;
    for (uint32_t y = 0; ok && y < uint32_t(image.height); ++y) {
        ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
        // Alpha is the last sample of a pixel: with 16-bit RGB and alpha, x = 2 gives byte (2 * 4
        // + 3) * 2 = 22 of the row. libtiff returns samples in the machine's byte order, so raw
        // bytes can be compared. The first mismatch ends both loops.
        for (int64_t x = 0; ok && x < image.width; ++x)
            ok = std::memcmp(row.data() + (x * spp + spp - 1) * b, image.alphaPlane + (y * image.width + x) * b,
                             size_t(b)) == 0;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace

// Runs all 16 combinations of format, depth, colour and alpha. The label names the one that
// failed.
TEST_F(SaveRoundTrip, PngAndTiffComeBackIdentical) {
    for (const char* ext : {"png", "tif"}) {
        for (ImageBitDepth depth : {BitDepth8, BitDepth16}) {
            for (bool grey : {true, false}) {
                for (bool alpha : {false, true}) {
                    const std::string label = std::string(ext) + " depth " + std::to_string(depth) +
                                              (grey ? " grey" : " rgb") + (alpha ? " alpha" : "");
                    ImageIO image;
                    FillSavePattern(image, 37, 21, depth, grey, alpha);
                    const std::string path = Path(std::string("r.") + ext);
                    ASSERT_EQ(image.Save(path.c_str(), true, true, false).code, SaveOk) << label;
                    ImageIO back;
                    ASSERT_EQ(back.Load(path.c_str(), false, true).code, 0) << label;
                    // Compared as a string, since == on two char pointers would compare addresses.
                    if (std::string(ext) == "png") {
                        EXPECT_TRUE(SamePixels(back, image, true)) << label;
                    } else {
                        // The TIFF reader takes the colour samples only; the
                        // alpha sample is checked with libtiff.
                        EXPECT_TRUE(SamePixels(back, image, false)) << label;
                        if (alpha) {
                            EXPECT_TRUE(TiffAlphaMatches(path, image)) << label;
                        }
                        EXPECT_TRUE(TiffInfoReads(path)) << label;
                    }
                }
            }
        }
    }
}

// The reader applies a power to float samples, so the writer has to apply the inverse. The two do
// not cancel to the last bit, hence a limit on the largest difference over all planes instead of
// equality.
TEST_F(SaveRoundTrip, FloatTiffUndoesTheReadersPower) {
    for (bool grey : {true, false}) {
        for (bool alpha : {false, true}) {
            ImageIO image;
            FillSavePattern(image, 53, 19, BitDepthFloat, grey, alpha);
            ASSERT_EQ(image.Save(Path("f.tif").c_str(), false, true, false).code, SaveOk);
            EXPECT_TRUE(TiffInfoReads(Path("f.tif")));
            ImageIO back;
            ASSERT_EQ(back.Load(Path("f.tif").c_str(), false, true).code, 0);
            ASSERT_EQ(back.bitDepth, BitDepthFloat);
            ASSERT_EQ(back.singlePlane, grey);
            double worst = 0;
            // A grey image has its samples in plane 0 alone.
            for (int p = 0; p < (grey ? 1 : 3); ++p) {
                const float* a = reinterpret_cast<const float*>(image.plane[p]);
                const float* b = reinterpret_cast<const float*>(back.plane[p]);
                for (int64_t i = 0; i < image.width * image.height; ++i)
                    worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
            }
            EXPECT_LE(worst, 1e-4) << (grey ? "grey" : "rgb");
        }
    }
}

TEST_F(SaveRoundTrip, TiffKeepsTheExifSubDirectory) {
    ImageIO image;
    FillSavePattern(image, 30, 20, BitDepth8, false, false);
    ASSERT_TRUE(GiveExif(image, CameraExifBlock()));
    ASSERT_EQ(image.Save(Path("e.tif").c_str(), true, true, false).code, SaveOk);
    EXPECT_TRUE(TiffInfoReads(Path("e.tif")));

    TIFFSetWarningHandler(Quiet);
    TIFF* tif = TIFFOpen(Path("e.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    char* model = nullptr;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_MODEL, &model), 1);
    EXPECT_STREQ(model, "Shooter 5");
    // The offset is a tag of the main directory, so it and the model are fetched first.
    // TIFFReadEXIFDirectory then makes the EXIF directory the current one, and later lookups
    // search only there.
    toff_t exifOffset = 0;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset), 1);
    ASSERT_EQ(TIFFReadEXIFDirectory(tif, exifOffset), 1);
    // This tag is returned as a count and a pointer. The array belongs to libtiff, so it has to be
    // read before TIFFClose.
    uint16_t isoCount = 0;
    uint16_t* iso = nullptr;
    ASSERT_EQ(TIFFGetField(tif, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso), 1);
    ASSERT_EQ(isoCount, 1);
    EXPECT_EQ(iso[0], 400);
    uint32_t pixelX = 0, pixelY = 0;
    ASSERT_EQ(TIFFGetField(tif, EXIFTAG_PIXELXDIMENSION, &pixelX), 1);
    ASSERT_EQ(TIFFGetField(tif, EXIFTAG_PIXELYDIMENSION, &pixelY), 1);
    EXPECT_EQ(pixelX, 30u);
    EXPECT_EQ(pixelY, 20u);
    TIFFClose(tif);

    // Our reader takes the data back as the image's EXIF.
    ImageIO back;
    ASSERT_EQ(back.Load(Path("e.tif").c_str(), false, true).code, 0);
    EXPECT_EQ(back.exif.iso, 400);
    EXPECT_STREQ(back.exif.model, "Shooter 5");
    EXPECT_TRUE(SamePixels(back, image, false));

    // Without keepMetadata no EXIF goes along, neither the sub-directory nor
    // the camera tags of the main directory.
    ASSERT_EQ(image.Save(Path("plain.tif").c_str(), false, true, false).code, SaveOk);
    tif = TIFFOpen(Path("plain.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // A return of 0 means that the tag is not in the directory.
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset), 0);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_MODEL, &model), 0);
    TIFFClose(tif);
    ImageIO plain;
    ASSERT_EQ(plain.Load(Path("plain.tif").c_str(), false, true).code, 0);
    EXPECT_FALSE(plain.exif.hasExifDirectory);
    EXPECT_FALSE(plain.exif.isoPresent);
    EXPECT_STREQ(plain.exif.model, "");
}

TEST_F(SaveRoundTrip, TiffWithExifThatCannotBeWrittenIsSavedWithoutIt) {
    ImageIO image;
    FillSavePattern(image, 12, 9, BitDepth16, true, false);
    ASSERT_TRUE(GiveExif(image, CameraExifBlock()));
    // A TIFF Rational is unsigned and cannot hold -5. The bad value sits in the sub-directory, so
    // a failure there also has to be caught.
    image.exifDirectory->getSubDirectory(34665, 0)->setTag(TiffFloatEntry(33437, TiffFieldType::Rational, 1, -5.0f));
    ASSERT_EQ(image.Save(Path("x.tif").c_str(), true, true, false).code, SaveOk);
    EXPECT_TRUE(TiffInfoReads(Path("x.tif")));
    ImageIO back;
    ASSERT_EQ(back.Load(Path("x.tif").c_str(), false, true).code, 0);
    EXPECT_TRUE(SamePixels(back, image, false));
    // The ISO value alone could have been written. Its absence shows that the EXIF is left out as
    // a whole.
    EXPECT_EQ(back.exif.iso, 0);
    // The attempt with EXIF must not leave a second file behind.
    EXPECT_EQ(FolderEntries(Path("").substr(0, Path("").size() - 1)), (std::vector<std::string>{"x.tif"}));
}

TEST_F(SaveRoundTrip, PngChunksThatMayBeCopiedComeBack) {
    ImageIO image;
    FillSavePattern(image, 20, 10, BitDepth8, false, false);
    image.png = new PngMetadata();
    PngMetadata& m = *image.png;
    m.gamma = 0.45455;
    m.gammaPresent = 1;
    m.resolutionX = 5000;
    m.resolutionY = 4000;
    m.resolutionUnit = 1;
    m.resolutionPresent = 1;
    // Converts pixels per metre to dots per inch: 5000 gives 127 and 4000 gives 101.6. The save
    // without metadata below has to arrive at 5000 and 4000 again from these.
    image.xResolution = float(5000 * 2.54 / 100.0);
    image.yResolution = float(4000 * 2.54 / 100.0);
    m.textCount = 3;
    m.texts = static_cast<PngTextChunk*>(std::calloc(3, sizeof(PngTextChunk)));
    const char* keys[3] = {"Title", "", "Comment"};  // an empty keyword cannot be written
    for (int i = 0; i < 3; ++i) {
        m.texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        m.texts[i].key = strdup(keys[i]);
        m.texts[i].text = strdup(i == 2 ? "after all" : "a picture");
    }
    m.timePresent = 1;
    m.time.year = 2012;
    m.time.month = 5;
    m.time.day = 17;
    m.unknownCount = 2;
    // PNG codes a chunk's properties in the case of its letters. A small first letter means
    // ancillary, and a small fourth letter means it may be copied although the pixels changed, so
    // muSt qualifies and noPE does not.
    m.unknownChunks = static_cast<PngUnknownChunk*>(std::calloc(2, sizeof(PngUnknownChunk)));
    std::memcpy(m.unknownChunks[0].name, "muSt", 5);  // ancillary, safe to copy
    std::memcpy(m.unknownChunks[1].name, "noPE", 5);  // depends on the old pixels
    for (int i = 0; i < 2; ++i) {
        m.unknownChunks[i].data = static_cast<uint8_t*>(std::malloc(3));
        std::memcpy(m.unknownChunks[i].data, "abc", 3);
        m.unknownChunks[i].size = 3;
        // Places the chunk after the header and before the image data.
        m.unknownChunks[i].location = PNG_HAVE_IHDR;
    }
    ASSERT_EQ(image.Save(Path("c.png").c_str(), true, true, false).code, SaveOk);

    ImageIO back;
    ASSERT_EQ(back.Load(Path("c.png").c_str(), false, true).code, 0);
    EXPECT_TRUE(SamePixels(back, image, true));
    ASSERT_NE(back.png, nullptr);
    EXPECT_TRUE(back.png->gammaPresent);
    // PNG stores gamma as an integer multiple of 1/100000, so the value comes back only to about
    // that precision.
    EXPECT_NEAR(back.png->gamma, 0.45455, 1e-5);
    EXPECT_EQ(back.png->resolutionX, 5000u);
    EXPECT_EQ(back.png->resolutionY, 4000u);
    // Three texts went in and the one with the empty key is dropped, so index 1 is now the third
    // one.
    ASSERT_EQ(back.png->textCount, 2);
    EXPECT_STREQ(back.png->texts[0].key, "Title");
    EXPECT_STREQ(back.png->texts[1].text, "after all");
    EXPECT_TRUE(back.png->timePresent);
    EXPECT_EQ(back.png->time.year, 2012);
    ASSERT_EQ(back.png->unknownCount, 1);
    EXPECT_STREQ(back.png->unknownChunks[0].name, "muSt");
    ASSERT_EQ(back.png->unknownChunks[0].size, 3u);
    EXPECT_EQ(std::memcmp(back.png->unknownChunks[0].data, "abc", 3), 0);

    // Without keepMetadata only the resolution of the written pixels goes out.
    ASSERT_EQ(image.Save(Path("bare.png").c_str(), false, true, false).code, SaveOk);
    ImageIO bare;
    ASSERT_EQ(bare.Load(Path("bare.png").c_str(), false, true).code, 0);
    EXPECT_TRUE(SamePixels(bare, image, true));
    ASSERT_NE(bare.png, nullptr);
    EXPECT_TRUE(bare.png->resolutionPresent);
    EXPECT_EQ(bare.png->resolutionX, 5000u);
    EXPECT_EQ(bare.png->resolutionY, 4000u);
    EXPECT_FALSE(bare.png->gammaPresent);
    EXPECT_EQ(bare.png->textCount, 0);
    EXPECT_FALSE(bare.png->timePresent);
    EXPECT_EQ(bare.png->unknownCount, 0);
}

// Each field set here would be invalid in a PNG. The writer has to skip every one of them by
// itself and still write exact pixels.
TEST_F(SaveRoundTrip, DoubtfulPngChunksAreLeftOutNotFatal) {
    ImageIO image;
    FillSavePattern(image, 6, 4, BitDepth16, true, true);
    image.png = new PngMetadata();
    PngMetadata& m = *image.png;
    m.iccPresent = 1;  // not an ICC profile at all
    m.iccName = strdup("junk");
    // Forty zero bytes are shorter than the 128-byte header every ICC profile starts with.
    m.iccLength = 40;
    m.iccData = static_cast<uint8_t*>(std::calloc(40, 1));
    m.srgbPresent = 1;
    // The sRGB chunk knows only the rendering intents 0 to 3.
    m.srgbIntent = 99;
    m.timePresent = 1;  // month 0
    m.textCount = 1;
    m.texts = static_cast<PngTextChunk*>(std::calloc(1, sizeof(PngTextChunk)));
    // None of the compression values libpng defines for text.
    m.texts[0].compression = 7;
    m.texts[0].key = strdup("Odd");
    m.texts[0].text = strdup("x");
    m.unknownCountAfter = 1;
    m.unknownAfter = static_cast<PngUnknownChunk*>(std::calloc(1, sizeof(PngUnknownChunk)));
    std::memcpy(m.unknownAfter[0].name, "IDAT", 5);  // critical: never copied
    ASSERT_EQ(image.Save(Path("d.png").c_str(), true, true, false).code, SaveOk);
    ImageIO back;
    ASSERT_EQ(back.Load(Path("d.png").c_str(), false, true).code, 0);
    // Image data copied from the extra chunk would spoil the pixel stream, so equal pixels also
    // show that it was left out.
    EXPECT_TRUE(SamePixels(back, image, true));
    ASSERT_NE(back.png, nullptr);
    EXPECT_FALSE(back.png->iccPresent);
    EXPECT_FALSE(back.png->srgbPresent);
    EXPECT_FALSE(back.png->timePresent);
    EXPECT_EQ(back.png->textCount, 0);
}

TEST_F(SaveRoundTrip, PngCompressionLevelAndFloatImages) {
    ImageIO image;
    FillSavePattern(image, 64, 48, BitDepth8, false, false);
    // For PNG, quality is the compression level: 0 stores the data and 9 packs it hardest.
    image.quality = 0;
    ASSERT_EQ(image.Save(Path("l0.png").c_str(), false, true, false).code, SaveOk);
    image.quality = 9;
    ASSERT_EQ(image.Save(Path("l9.png").c_str(), false, true, false).code, SaveOk);
    // The raw rows take 48 * (64 * 3 + 1) = 9264 bytes, one filter byte each included, so level 0
    // cannot be smaller. The margin of 1000 makes sure the level really took effect.
    EXPECT_GT(ReadBytes(Path("l0.png")).size(), ReadBytes(Path("l9.png")).size() + 1000);
    ImageIO back;
    ASSERT_EQ(back.Load(Path("l0.png").c_str(), false, true).code, 0);
    EXPECT_TRUE(SamePixels(back, image, true));

    // Float samples become 16 bits: v x 257, rounded and clamped.
    ImageIO floats;
    floats.Allocate(4, 1, BitDepthFloat, true, false, false);
    // The results are -771 clamped to 0, 128.5 rounded up to 129, 65534.74 rounded to 65535, and
    // 77100 clamped to 65535.
    const float values[4] = {-3.0f, 0.5f, 254.999f, 300.0f};
    std::memcpy(floats.plane[0], values, sizeof(values));
    ASSERT_EQ(floats.Save(Path("f.png").c_str(), false, true, false).code, SaveOk);
    ASSERT_EQ(back.Load(Path("f.png").c_str(), false, true).code, 0);
    ASSERT_EQ(back.bitDepth, BitDepth16);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(back.plane[0]);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 129);
    EXPECT_EQ(w[2], 65535);
    EXPECT_EQ(w[3], 65535);
}

TEST_F(SaveRoundTrip, BmpLayout) {
    struct Case {
        bool grey, alpha;
        int bits;
    };
    for (const Case& k : {Case{true, false, 8}, Case{false, false, 24}, Case{false, true, 32}}) {
        ImageIO image;
        FillSavePattern(image, 5, 3, BitDepth8, k.grey, k.alpha);
        image.xResolution = 300;
        ASSERT_EQ(image.Save(Path("b.bmp").c_str(), false, true, false).code, SaveOk);
        const std::vector<uint8_t> f = ReadBytes(Path("b.bmp"));
        // BMP numbers are little-endian. The top byte is made unsigned before the shift, as
        // shifting a byte of 128 or more by 24 would overflow an int.
        auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
        // The file header of 14 bytes and the info header of 40 have to be there before any field
        // is read.
        ASSERT_GE(f.size(), 54u);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(u32(2), f.size());
        EXPECT_EQ(u32(18), 5u);
        EXPECT_EQ(u32(22), 3u);
        EXPECT_EQ(f[28], k.bits);
        EXPECT_EQ(u32(38), 11811u);  // 300 dpi in pixels per metre
        // Taken from the file and not assumed to be 54, because an 8-bit BMP has a colour table
        // between the headers and the pixels.
        const uint32_t offset = u32(10);
        const int bpp = k.bits / 8;
        // Rows are padded to a multiple of 4 bytes: 5 pixels take 8 bytes at 8 bits, 16 at 24 bits
        // and 20 at 32 bits.
        const size_t stride = (5 * bpp + 3) / 4 * 4;
        ASSERT_EQ(f.size(), offset + 3 * stride);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The top row of the image is the last in the file, so y = 0 is found 2 strides
                // after the offset.
                const uint8_t* p = &f[offset + (2 - y) * stride + x * bpp];  // bottom-up
                const int64_t i = y * 5 + x;
                if (k.grey) {
                    EXPECT_EQ(p[0], image.plane[0][i]);
                } else {
                    // BMP stores blue first, while plane 0 is red.
                    EXPECT_EQ(p[0], image.plane[2][i]);
                    EXPECT_EQ(p[1], image.plane[1][i]);
                    EXPECT_EQ(p[2], image.plane[0][i]);
                    if (k.alpha) {
                        EXPECT_EQ(p[3], image.alphaPlane[i]);
                    }
                }
            }
    }
}
