// TIFF loading across sample formats, colour layouts, planar
// configurations, compressions and byte orders, with exact samples, and the
// codes of the files the reader refuses.

#include "core/imagefiles/ImageIO.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using Dovrin::ImageIO;
using Dovrin::ImageIOResult;

namespace {

// The float mapping as the file format documentation of the product puts
// it: v^(1/2.2) x 255, mirrored for negative values.
float ExpectedFloat(float v) {
    const float e = 0.45454545f;
    // A negative base with a fractional exponent would give NaN, so the power is taken of -v and
    // the sign put back: -0.25 gives -135.79. Zero takes the second branch and yields a negative
    // zero, which still compares equal to 0. ExpectPattern compares with ==, so changing the
    // constant or the order of the operations can break it by a last-bit difference.
    return (v > 0 ? std::pow(v, e) : -std::pow(-v, e)) * 255.0f;
}

enum class Colour { Grey, Rgb, Rgba };

struct MatrixCase {
    uint16_t bits;
    Colour colour;
};

class TiffMatrix : public testing::TestWithParam<std::tuple<uint16_t, Colour>> {};

// Compares every sample of a loaded image with the pattern functions, given the spec the file was
// written from. The ASSERT checks leave only this function, not the calling test, and they guard
// the loops below from reading planes of another size or number.
void ExpectPattern(const ImageIO& image, const TiffSpec& spec, const std::string& what) {
    ASSERT_EQ(image.width, int64_t(spec.width)) << what;
    ASSERT_EQ(image.height, int64_t(spec.height)) << what;
    // Photometric 2 is RGB; the other values passed here, 0 and 1, are the two grey ones.
    const bool grey = spec.photometric != 2;
    ASSERT_EQ(image.singlePlane, grey) << what;
    // Holds for files with a fourth or second sample too: the TIFF cases expect the extra channel
    // to be dropped, not turned into an alpha plane.
    ASSERT_EQ(image.alphaPlane, nullptr) << what;
    const int planes = grey ? 1 : 3;
    // Counts every wrong sample, but only the first three are reported one by one, so a wholly
    // wrong image does not flood the output.
    int mismatches = 0;
    for (int c = 0; c < planes; ++c)
        for (uint32_t y = 0; y < spec.height; ++y)
            for (uint32_t x = 0; x < spec.width; ++x) {
                const int64_t i = x + int64_t(y) * spec.width;
                bool same;
                if (spec.bits == 8) {
                    uint8_t v = Pattern8(x, y, c);
                    // With photometric 0 white is stored as 0, so a stored 10 must load as 245.
                    // The 16-bit case does the same from 65535.
                    if (spec.photometric == 0) v = uint8_t(255 - v);
                    same = image.plane[c][i] == v;
                } else if (spec.bits == 16) {
                    uint16_t v = Pattern16(x, y, c);
                    if (spec.photometric == 0) v = uint16_t(65535 - v);
                    same = reinterpret_cast<const uint16_t*>(image.plane[c])[i] == v;
                } else {
                    float v = ExpectedFloat(PatternFloat(x, y, c));
                    // The inversion comes after the mapping to the 0 to 255 scale, not before it.
                    // Since the mapping is a power curve, inverting the raw sample first would
                    // give other values.
                    if (spec.photometric == 0) v = 255.0f - v;
                    same = reinterpret_cast<const float*>(image.plane[c])[i] == v;
                }
                if (!same && ++mismatches < 4) ADD_FAILURE() << what << " plane " << c << " at " << x << "," << y;
            }
    EXPECT_EQ(mismatches, 0) << what;
}

}  // namespace

// Each parameter pair runs two planar layouts, four compressions and two byte orders, 16 files in
// all. Every file is checked to the exact sample, and a failed load or write ends the test for
// that pair.
TEST_P(TiffMatrix, EveryLayoutCompressionAndByteOrderLoadsExactly) {
    const uint16_t bits = std::get<0>(GetParam());
    const Colour colour = std::get<1>(GetParam());
    ScratchFolder folder;
    // Deflate is TIFF compression 8, which libtiff names ADOBE_DEFLATE.
    const uint16_t compressions[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW,
                                     COMPRESSION_ADOBE_DEFLATE};
    // 1 keeps the samples of a pixel together, 2 stores each channel in strips of its own.
    for (uint16_t planar : {1, 2})
        for (uint16_t compression : compressions)
            for (bool big : {false, true}) {
                TiffSpec spec;
                spec.width = 19;
                spec.height = 11;
                // Eleven rows make strips of 4, 4 and 3 rows, so the short last strip is covered
                // as well.
                spec.rowsPerStrip = 4;
                spec.bits = bits;
                // Sample format 3 is IEEE float and 1 is unsigned integer; 32 bits are used only
                // as float here.
                spec.sampleFormat = bits == 32 ? 3 : 1;
                spec.photometric = colour == Colour::Grey ? 1 : 2;
                spec.samples = colour == Colour::Grey ? 1 : colour == Colour::Rgb ? 3 : 4;
                spec.planar = planar;
                spec.compression = compression;
                spec.bigEndian = big;
                // Names the combination in each failure message, since all the files share one
                // path and one test name.
                const std::string what = "bits " + std::to_string(bits) + " samples " +
                                         std::to_string(spec.samples) + " planar " + std::to_string(planar) +
                                         " compression " + std::to_string(compression) + (big ? " MM" : " II");
                const std::string path = folder.Path("m.tif");
                ASSERT_TRUE(WriteTiffFile(path, spec)) << what;
                ImageIO image;
                const ImageIOResult r = image.Load(path.c_str(), false, true);
                ASSERT_EQ(r.code, 0) << what;
                EXPECT_TRUE(image.allocated);
                // The opposite of what LoadInfo leaves: here the pixels are in memory.
                EXPECT_FALSE(image.swappedOut);
                EXPECT_EQ(image.sourceType, Dovrin::FileTypeTiff);
                EXPECT_EQ(int(image.bitDepth), bits == 8 ? 0 : bits == 16 ? 1 : 2);
                EXPECT_TRUE(image.hasSourceTimes);
                EXPECT_NE(image.exifDirectory, nullptr);
                ExpectPattern(image, spec, what);
            }
}

// Three depths by three colour layouts give nine instances, each with its own 16 files.
INSTANTIATE_TEST_SUITE_P(AllFormats, TiffMatrix,
                         testing::Combine(testing::Values<uint16_t>(8, 16, 32),
                                          testing::Values(Colour::Grey, Colour::Rgb, Colour::Rgba)));

TEST(TiffSamples, WhiteIsZeroIsInvertedInEveryFormat) {
    ScratchFolder folder;
    for (uint16_t bits : {8, 16, 32})
        for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
            TiffSpec spec;
            spec.bits = bits;
            spec.sampleFormat = bits == 32 ? 3 : 1;
            // Only the photometric value departs from a plain grey file; ExpectPattern reads it
            // from the same spec and inverts its expected values to match.
            spec.photometric = 0;
            spec.compression = compression;
            const std::string path = folder.Path("w.tif");
            ASSERT_TRUE(WriteTiffFile(path, spec));
            ImageIO image;
            ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
            ExpectPattern(image, spec, "white is zero " + std::to_string(bits));
        }
}

// With planar 1 grey and alpha alternate, so pixel x has its grey at sample 2x; with planar 2 the
// grey has strips of its own. Both layouts must give the same single plane, and ExpectPattern also
// insists that no alpha plane appears.
TEST(TiffSamples, GreyWithAlphaLoadsItsGreyChannel) {
    ScratchFolder folder;
    for (uint16_t planar : {1, 2})
        for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
            TiffSpec spec;
            spec.samples = 2;
            spec.planar = planar;
            spec.compression = compression;
            const std::string path = folder.Path("ga.tif");
            ASSERT_TRUE(WriteTiffFile(path, spec));
            ImageIO image;
            ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
            ExpectPattern(image, spec, "grey alpha");
        }
}

TEST(TiffSamples, FloatMappingValues) {
    // Known float samples through both decoding paths of the reader.
    const float samples[] = {1.0f, 0.5f, 0.0f, -0.25f, 2.0f};
    // 0.5 to the power 1 / 2.2 is 0.7297, times 255 gives 186.08. The values for 2.0 and -0.25 lie
    // outside 0 to 255 and must come through without clamping.
    const float expected[] = {255.0f, 186.08f, 0.0f, -135.79f, 349.44f};
    const uint32_t n = 5;
    ScratchFolder folder;
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        const std::string path = folder.Path("f.tif");
        // The handler is global to the process, so libtiff warnings stay off for the tests that
        // run after this one as well.
        TIFFSetWarningHandler(nullptr);
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, n);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        float row[n];
        // TIFFWriteScanline takes a buffer it may write to, so it gets a copy and the constant
        // samples stay as they are.
        std::memcpy(row, samples, sizeof(row));
        ASSERT_EQ(TIFFWriteScanline(tif, row, 0, 0), 1);
        // Closing writes out the strip and the directory; the file cannot be loaded before that.
        TIFFClose(tif);

        ImageIO image;
        ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0) << compression;
        ASSERT_EQ(int(image.bitDepth), 2);
        ASSERT_EQ(image.width, int64_t(n));
        const float* out = reinterpret_cast<const float*>(image.plane[0]);
        // The expected numbers are rounded to two decimals, hence a tolerance here where the
        // matrix test compares exactly.
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_NEAR(out[i], expected[i], 0.01f) << samples[i] << " compression " << compression;
    }
}

TEST(TiffRefusals, CodesOfUnsupportedFiles) {
    struct Case {
        const char* name;
        TiffSpec spec;
        int32_t code;
    };
    std::vector<Case> cases;
    // Each case is the default spec with one change.
    auto add = [&cases](const char* name, int32_t code, void (*change)(TiffSpec&)) {
        // The change function is a plain pointer, so the lambdas passed in must not capture
        // anything. The spec is copied into the case and can be used after this call.
        TiffSpec spec;
        change(spec);
        cases.push_back({name, spec, code});
    };
    add("tiled", 5, [](TiffSpec& s) {
        s.tiled = true;
        s.width = s.height = 32;
    });
    // 32946, the pre-standard code
    add("compression 32946", 6, [](TiffSpec& s) { s.compression = COMPRESSION_DEFLATE; });
    // Code 9 is about the sample count: RGB loads with three or four samples, so five are too many
    // and the two of the next case too few.
    add("five samples", 9, [](TiffSpec& s) {
        s.photometric = 2;
        s.samples = 5;
    });
    add("two samples rgb", 9, [](TiffSpec& s) {
        s.photometric = 2;
        s.samples = 2;
    });
    add("12 bits", 5, [](TiffSpec& s) { s.bits = 12; });
    // 32 bits load as float and 16 bits as integers. This case and the next swap the sample format
    // and keep the depth, so the two must be judged together.
    add("32-bit integers", 5, [](TiffSpec& s) {
        s.bits = 32;
        s.sampleFormat = 1;
    });
    add("16-bit floats", 5, [](TiffSpec& s) {
        s.bits = 16;
        s.sampleFormat = 3;
    });
    // Four samples alone would be accepted for RGB, so it is the photometric value 5 that brings
    // the refusal.
    add("separated", 5, [](TiffSpec& s) {
        s.photometric = 5;
        s.samples = 4;
    });
    // 200 bytes are refused while the 100 of SmallLayerDataStillLoads pass, so the limit lies
    // somewhere between them.
    add("layer data", 7, [](TiffSpec& s) { s.layerData.assign(200, 7); });

    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.Path("r.tif");
        ASSERT_TRUE(WriteTiffFile(path, c.spec)) << c.name;
        ImageIO image;
        EXPECT_EQ(image.Load(path.c_str(), false, true).code, c.code) << c.name;
        EXPECT_FALSE(image.allocated) << c.name;
        EXPECT_EQ(image.exifDirectory, nullptr) << c.name;
        // A fresh object, so nothing of the failed load can colour the answer. LoadInfo must
        // refuse with the same code, so that a caller who asks for the header first is not told
        // that the file is fine.
        ImageIO info;
        EXPECT_EQ(info.LoadInfo(path.c_str(), true).code, c.code) << c.name;
    }
}

TEST(TiffRefusals, SmallLayerDataStillLoads) {
    ScratchFolder folder;
    TiffSpec spec;
    spec.layerData.assign(100, 7);
    const std::string path = folder.Path("l.tif");
    ASSERT_TRUE(WriteTiffFile(path, spec));
    ImageIO image;
    EXPECT_EQ(image.Load(path.c_str(), false, true).code, 0);
}

TEST(TiffHeader, LoadInfoResolutionAndExifSummary) {
    ScratchFolder folder;
    TiffSpec spec;
    spec.width = 30;
    spec.height = 20;
    spec.bits = 16;
    spec.photometric = 2;
    spec.samples = 3;
    const std::string path = folder.Path("h.tif");
    ASSERT_TRUE(WriteTiffFile(path, spec));
    ImageIO info;
    ASSERT_EQ(info.LoadInfo(path.c_str(), true).code, 0);
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(info.height, 20);
    EXPECT_FALSE(info.allocated);
    EXPECT_TRUE(info.swappedOut);
    // No plane is filled in, yet depth, layout and size are known; a caller must not read pixels
    // after LoadInfo alone.
    EXPECT_EQ(info.plane[0], nullptr);
    EXPECT_EQ(int(info.bitDepth), 1);
    EXPECT_FALSE(info.singlePlane);
    EXPECT_EQ(info.exif.compressedBitsPerPixel, 255);
    EXPECT_EQ(info.exif.width, 30);
}

namespace {

// A 4-pixel-wide 8-bit grey TIFF of `rows` equal rows, written by libtiff
// with the tags `moreTags` adds.
bool WriteSmallGreyTiff(const std::string& path, uint32_t rows, void (*moreTags)(TIFF*)) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 1);
    // The extra tags go in before the first row, because libtiff fixes the layout of the file once
    // writing has begun.
    moreTags(tif);
    uint8_t row[4] = {1, 2, 3, 4};
    bool written = true;
    // The call stands before && written, so every row is still attempted after a failure, and one
    // failed row keeps the result false.
    for (uint32_t y = 0; y < rows; ++y) written = TIFFWriteScanline(tif, row, y, 0) == 1 && written;
    TIFFClose(tif);
    return written;
}

}  // namespace

TEST(TiffHeader, ResolutionNeedsBothTagsAndFollowsTheUnit) {
    ScratchFolder folder;
    const std::string path = folder.Path("cm.tif");
    TIFFSetWarningHandler(nullptr);
    ASSERT_TRUE(WriteSmallGreyTiff(path, 2, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    }));
    ImageIO image;
    ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
    // The file has a unit but no resolution, so the default 72 is taken as dots per centimetre: 72
    // * 2.54 = 182.88.
    EXPECT_NEAR(image.xResolution, 182.88f, 1e-3);
    EXPECT_NEAR(image.yResolution, 182.88f, 1e-3);

    // The two axes differ so that a swap would show, and the load reuses the image that held
    // 182.88, which must be replaced.
    ASSERT_TRUE(WriteSmallGreyTiff(path, 1, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }));
    ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
    EXPECT_FLOAT_EQ(image.xResolution, 300.0f);
    EXPECT_FLOAT_EQ(image.yResolution, 150.0f);

    // The resolution a load gives, (x, y).
    auto loaded = [&path] {
        // A new object for each call, so a resolution from an earlier load cannot pass for one
        // read from this file. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        ImageIO loadedImage;
        EXPECT_EQ(loadedImage.Load(path.c_str(), false, true).code, 0);
        return std::make_pair(loadedImage.xResolution, loadedImage.yResolution);
    };

    // Given XResolution alone, libtiff writes YResolution 0: the pixels are
    // taken as square (a resolution of 0 would reach every saved copy as 72
    // or 1 dpi and stretch the picture wherever the resolution is honoured).
    ASSERT_TRUE(WriteSmallGreyTiff(path, 1, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }));
    EXPECT_EQ(loaded(), std::make_pair(300.0f, 300.0f));

    // One resolution tag alone is not taken: the image keeps 72 x 72. The
    // YResolution entry libtiff wrote is renamed to XPosition (286, also
    // RATIONAL, same place in the tag order).
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    // The offsets below are put together low byte first, which is right only for a little-endian
    // file.
    ASSERT_EQ(bytes[0], 'I');  // libtiff writes host order
    // Bytes 4 to 7 of the header hold the offset of the first directory, which begins with a
    // two-byte count of its entries.
    const size_t ifd = size_t(bytes[4]) | size_t(bytes[5]) << 8 | size_t(bytes[6]) << 16 | size_t(bytes[7]) << 24;
    ASSERT_LE(ifd + 2, bytes.size());
    const size_t entries = size_t(bytes[ifd]) | size_t(bytes[ifd + 1]) << 8;
    bool renamed = false;
    // Entries are 12 bytes long and start with their two-byte tag. The bound makes sure that both
    // tag bytes lie inside the buffer.
    for (size_t i = 0; i < entries && ifd + 2 + 12 * i + 2 <= bytes.size(); ++i) {
        uint8_t* tag = &bytes[ifd + 2 + 12 * i];
        // YResolution is 283, or 0x011B, so the bytes to find are 0x1B and 0x01. Writing 286, or
        // 0x011E, changes the tag alone; type, count and value offset stay valid for the new name.
        if (tag[0] == (TIFFTAG_YRESOLUTION & 0xFF) && tag[1] == (TIFFTAG_YRESOLUTION >> 8)) {
            tag[0] = uint8_t(TIFFTAG_XPOSITION & 0xFF);
            tag[1] = uint8_t(TIFFTAG_XPOSITION >> 8);
            renamed = true;
        }
    }
    // Without the rename the file would still load as 300 x 300, and the check below would fail
    // for a misleading reason.
    ASSERT_TRUE(renamed);
    ASSERT_TRUE(WriteBytes(path, bytes));
    EXPECT_EQ(loaded(), std::make_pair(72.0f, 72.0f));

    // Both 0: nothing to go by, the image keeps 72 x 72.
    ASSERT_TRUE(WriteSmallGreyTiff(path, 1, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 0.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 0.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }));
    EXPECT_EQ(loaded(), std::make_pair(72.0f, 72.0f));
}
