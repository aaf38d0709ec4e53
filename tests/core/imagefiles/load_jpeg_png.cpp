// JPEG and PNG loading: formats, segments, resolution, reduced decoding,
// PNG bit depths, palettes and transparency, and the codes of missing,
// unknown and unreadable files.

#include "core/imagefiles/ImageIO.h"
#include "core/support/ExifBlockBuilder.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using Dovrin::ImageIO;

namespace {

// Fixes the third argument of ImageIO::Load to true and keeps only the result code, so the tests
// compare plain numbers. The path is a std::string, which cannot be built from a null pointer; a
// null path has to go to ImageIO::Load directly.
int Load(ImageIO& image, const std::string& path, bool reduced = false) {
    return image.Load(path.c_str(), reduced, true).code;
}

}  // namespace

// Writes four files, grey and colour, each baseline and progressive, and loads each into a fresh
// ImageIO. One pixel stands for the picture: index 10 + 5 * 40 = 210 is x 10, y 5 in a 40-pixel
// row, where the gradient gives 40 + 10 = 50 in plane 0, 110 in plane 1 and 170 in plane 2. JPEG
// is lossy, hence the margin of 6.
TEST(JpegLoad, BaselineGreyAndProgressiveLoad) {
    ScratchFolder folder;
    for (int components : {1, 3})
        for (bool progressive : {false, true}) {
            JpegSpec spec;
            spec.components = components;
            spec.progressive = progressive;
            const std::string path = folder.Path("a.jpg");
            ASSERT_TRUE(WriteJpegFile(path, spec));
            ImageIO image;
            ASSERT_EQ(Load(image, path), 0) << components << progressive;
            EXPECT_EQ(image.width, 40);
            EXPECT_EQ(image.height, 24);
            EXPECT_EQ(image.singlePlane, components == 1);
            // bitDepth is a code, not a number of bits: 0 goes with 8-bit samples, 1 with 16-bit
            // and 2 with float.
            EXPECT_EQ(int(image.bitDepth), 0);
            EXPECT_EQ(image.sourceType, Dovrin::FileTypeJpeg);
            EXPECT_TRUE(image.hasSourceTimes);
            // The gradient survives compression closely.
            for (int k = 0; k < components; ++k)
                EXPECT_NEAR(image.plane[k][10 + 5 * 40], (10 * 4 + 5 * 2 + k * 60) & 255, 6) << k;
        }
}

TEST(JpegLoad, CmykIsRefused) {
    ScratchFolder folder;
    JpegSpec spec;
    spec.components = 4;
    // JFIF covers grey and YCbCr pictures only, so a four-component file goes without its header.
    spec.writeJfif = false;
    const std::string path = folder.Path("cmyk.jpeg");
    ASSERT_TRUE(WriteJpegFile(path, spec));
    ImageIO image;
    // A refused load must leave no pixels and no kept segments behind, and LoadInfo on the same
    // object must come to the same code.
    EXPECT_EQ(Load(image, path), 3);
    EXPECT_FALSE(image.allocated);
    EXPECT_EQ(image.markers.count, 0);
    EXPECT_EQ(image.LoadInfo(path.c_str(), true).code, 3);
}

TEST(JpegLoad, JfifDensityUnits) {
    // Unit 2 is dots per centimetre, so 118 * 2.54 = 299.72 dpi. Unit 1 is already dots per inch.
    // Unit 0 gives only a pixel ratio, so 3 and 2 are not taken as a resolution and both axes stay
    // at 72.
    struct Case {
        int unit, x, y;
        float dpiX, dpiY;
    } cases[] = {{2, 118, 118, 299.72f, 299.72f}, {1, 300, 240, 300.0f, 240.0f}, {0, 3, 2, 72.0f, 72.0f}};
    ScratchFolder folder;
    for (const Case& c : cases) {
        JpegSpec spec;
        spec.densityUnit = c.unit;
        spec.xDensity = c.x;
        spec.yDensity = c.y;
        const std::string path = folder.Path("d.jpg");
        ASSERT_TRUE(WriteJpegFile(path, spec));
        ImageIO image;
        ASSERT_EQ(Load(image, path), 0);
        EXPECT_NEAR(image.xResolution, c.dpiX, 1e-3) << c.unit;
        EXPECT_NEAR(image.yResolution, c.dpiY, 1e-3) << c.unit;
    }
}

// The same file carries two resolutions: JFIF says 118 dots per centimetre, or 299.72 dpi, and
// Exif says 350 / 1. Expecting 350 shows which one wins.
TEST(JpegLoad, ExifResolutionAndSummaryWinOverJfif) {
    ScratchFolder folder;
    JpegSpec spec;
    spec.densityUnit = 2;
    spec.xDensity = spec.yDensity = 118;
    const std::string plain = folder.Path("p.jpg");
    ASSERT_TRUE(WriteJpegFile(plain, spec));
    ExifBlockBuilder b;
    b.Ascii(271, "Maker").Ascii(272, "Model 1").Rational(282, 350, 1).Rational(283, 350, 1);
    b.ExifShort(34855, {400});
    const std::string path = folder.Path("e.jpg");
    // The plain JPEG is read back and the Exif block is put into its bytes, so both headers sit in
    // one file.
    ASSERT_TRUE(WriteBytes(path, JpegWithExif(ReadBytes(plain), b.Build())));
    ImageIO image;
    ASSERT_EQ(Load(image, path), 0);
    EXPECT_FLOAT_EQ(image.xResolution, 350.0f);
    EXPECT_EQ(std::string(image.exif.make), "Maker");
    EXPECT_EQ(image.exif.iso, 400);
    // For a JPEG the Exif facts land in image.exif and the raw segment stays among the markers;
    // exifDirectory stays null, whereas a loaded TIFF has it set.
    EXPECT_EQ(image.exifDirectory, nullptr);
    ASSERT_NE(image.markers.Find(0xE1), nullptr);
}

// Both XMP and Exif travel in APP1 segments (0xE1). With XMP first, the Exif block behind it is
// not read into the summary, yet both segments are still kept.
TEST(JpegLoad, XmpFirstKeepsExifFactsOut) {
    ScratchFolder folder;
    JpegSpec spec;
    std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // Building a std::string from a literal drops the closing zero byte, but the XMP identifier
    // includes it, so it is added by hand.
    xmp.push_back('\0');
    ExifBlockBuilder b;
    b.Ascii(271, "Maker");
    // An Exif segment starts with these six bytes, and the block from the builder follows directly
    // after them.
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<uint8_t> block = b.Build();
    exif.insert(exif.end(), block.begin(), block.end());
    spec.markers.push_back({0xE1, std::vector<uint8_t>(xmp.begin(), xmp.end())});
    spec.markers.push_back({0xE1, exif});
    const std::string path = folder.Path("x.jpg");
    ASSERT_TRUE(WriteJpegFile(path, spec));
    ImageIO image;
    ASSERT_EQ(Load(image, path), 0);
    EXPECT_EQ(image.exif.present, 0);
    // The two APP1 segments plus the JFIF one, which the spec writes unless writeJfif is turned
    // off.
    EXPECT_EQ(image.markers.count, 3);
}

TEST(JpegLoad, FortyAppSegmentsKeepTheFirst32InOrder) {
    ScratchFolder folder;
    JpegSpec spec;
    // A JFIF segment would take one of the 32 places and shift every index checked below.
    spec.writeJfif = false;
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> payload(size_t(3 + i), uint8_t(i));
        // The codes run from 0xE2 to 0xEF and then start again, so segment 14 has the code of
        // segment 0. The length 3 + i and the fill byte i still tell them apart: segment 31 has
        // code 0xE5, 34 bytes and the value 31. A dropped or swapped segment therefore shows up.
        spec.markers.push_back({0xE2 + (i % 14), payload});
    }
    const std::string path = folder.Path("m.jpg");
    ASSERT_TRUE(WriteJpegFile(path, spec));
    ImageIO image;
    ASSERT_EQ(Load(image, path), 0);
    ASSERT_EQ(image.markers.count, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(image.markers.items[i].code, 0xE2 + (i % 14)) << i;
        // Must stop the test on a mismatch, because the next line reads the first payload byte.
        ASSERT_EQ(image.markers.items[i].length, uint32_t(3 + i)) << i;
        EXPECT_EQ(image.markers.items[i].data[0], uint8_t(i));
    }
}

TEST(JpegLoad, ReducedDecodingHalvesWideImagesUpToThreeTimes) {
    // 1100 is halved to 550 and then 275, while 1024 stops at 512: 550 is still too wide and 512
    // is not. 5000 goes to 2500, 1250 and 625 and stays there, although 625 is wider than 550,
    // because three halvings are the limit.
    struct Case {
        int width;
        int64_t reducedWidth;
    } cases[] = {{1100, 275}, {1024, 512}, {500, 500}, {5000, 625}};
    ScratchFolder folder;
    for (const Case& c : cases) {
        JpegSpec spec;
        spec.width = c.width;
        spec.height = 16;
        const std::string path = folder.Path("wide.jpg");
        ASSERT_TRUE(WriteJpegFile(path, spec));
        ImageIO image;
        ASSERT_EQ(Load(image, path, true), 0) << c.width;
        EXPECT_EQ(image.width, c.reducedWidth) << c.width;
        // The same file without the reduced flag keeps its full width, so the smaller size comes
        // from the flag and not from the file.
        ImageIO full;
        ASSERT_EQ(Load(full, path, false), 0);
        EXPECT_EQ(full.width, c.width);
    }
}

namespace {

// Leaves rows empty; the caller must fill in h rows, packed at the given bit depth.
PngSpec GreyPng(int bitDepth, uint32_t w, uint32_t h) {
    PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.bitDepth = bitDepth;
    spec.colourType = PNG_COLOR_TYPE_GRAY;
    return spec;
}

}  // namespace

TEST(PngLoad, TwoBitGreyExpandsToEightBits) {
    ScratchFolder folder;
    PngSpec spec = GreyPng(2, 8, 2);
    // Values 0, 1, 2, 3 repeated: four pixels a byte.
    spec.rows = {{0x1B, 0x1B}, {0xE4, 0xE4}};
    const std::string path = folder.Path("g2.png");
    ASSERT_TRUE(WritePngFile(path, spec));
    ImageIO image;
    ASSERT_EQ(Load(image, path), 0);
    EXPECT_TRUE(image.singlePlane);
    EXPECT_EQ(int(image.bitDepth), 0);
    EXPECT_EQ(image.alphaPlane, nullptr);
    // 0x1B is 00 01 10 11 in binary, so its pixels are 0, 1, 2, 3, and 0xE4 holds them in reverse.
    // Expansion multiplies by 255 / 3 = 85, which makes 3 full white instead of leaving it at 3.
    const uint8_t row0[8] = {0, 85, 170, 255, 0, 85, 170, 255};
    const uint8_t row1[8] = {255, 170, 85, 0, 255, 170, 85, 0};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(image.plane[0][x], row0[x]) << x;
        // The second row starts right at index 8, the width, with no padding between rows.
        EXPECT_EQ(image.plane[0][8 + x], row1[x]) << x;
    }
    EXPECT_EQ(image.sourceType, Dovrin::FileTypePng);
    EXPECT_EQ(image.exif.present, 0);
}

TEST(PngLoad, PaletteWithTransparencyGetsRgbAndAlpha) {
    ScratchFolder folder;
    for (bool interlaced : {false, true}) {
        PngSpec spec;
        spec.width = 3;
        spec.height = 2;
        spec.colourType = PNG_COLOR_TYPE_PALETTE;
        spec.interlaced = interlaced;
        // Three colours as flat RGB triples; entry 1 is 40, 50, 60.
        spec.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        // Shorter than the palette on purpose of the case: PNG treats entries without a
        // transparency value as opaque, so colour 2 must come out with alpha 255.
        spec.trns = {0, 128};
        spec.rows = {{0, 1, 2}, {2, 1, 0}};
        const std::string path = folder.Path("p.png");
        ASSERT_TRUE(WritePngFile(path, spec));
        ImageIO image;
        ASSERT_EQ(Load(image, path), 0);
        EXPECT_FALSE(image.singlePlane);
        ASSERT_NE(image.alphaPlane, nullptr);
        // The two rows laid end to end. Pixel 3, the first of row 1, has index 2 and so must give
        // 70, 80, 90 with alpha 255. The result has to be the same with and without interlacing.
        const int index[6] = {0, 1, 2, 2, 1, 0};
        const uint8_t alpha[3] = {0, 128, 255};
        for (int i = 0; i < 6; ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(image.plane[k][i], spec.palette[size_t(3 * index[i] + k)]);
            EXPECT_EQ(image.alphaPlane[i], alpha[index[i]]);
        }
    }
}

TEST(PngLoad, SixteenBitSamplesAreExactInHostOrder) {
    ScratchFolder folder;
    for (int colourType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY_ALPHA})
        for (bool interlaced : {false, true}) {
            PngSpec spec;
            spec.width = 5;
            spec.height = 4;
            spec.bitDepth = 16;
            spec.colourType = colourType;
            spec.interlaced = interlaced;
            const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 2;
            for (uint32_t y = 0; y < spec.height; ++y) {
                std::vector<uint8_t> row;
                for (uint32_t x = 0; x < spec.width; ++x)
                    for (int c = 0; c < channels; ++c) {
                        const uint16_t v = Pattern16(x, y, c);
                        // PNG stores 16-bit samples high byte first, whatever the machine. The
                        // planes are read back below as native uint16_t, so a missing or doubled
                        // byte swap would fail on a little-endian host.
                        row.push_back(uint8_t(v >> 8));
                        row.push_back(uint8_t(v));
                    }
                spec.rows.push_back(row);
            }
            const std::string path = folder.Path("s.png");
            ASSERT_TRUE(WritePngFile(path, spec));
            ImageIO image;
            ASSERT_EQ(Load(image, path), 0);
            EXPECT_EQ(int(image.bitDepth), 1);
            // With two channels, channel 0 goes to plane[0] and channel 1 to alphaPlane; with
            // three, the image has no alpha plane.
            const bool grey = channels == 2;
            EXPECT_EQ(image.singlePlane, grey);
            EXPECT_EQ(image.alphaPlane != nullptr, grey);
            for (uint32_t y = 0; y < spec.height; ++y)
                for (uint32_t x = 0; x < spec.width; ++x) {
                    const size_t i = x + y * spec.width;
                    for (int c = 0; c < (grey ? 1 : 3); ++c)
                        EXPECT_EQ(reinterpret_cast<const uint16_t*>(image.plane[c])[i], Pattern16(x, y, c));
                    if (grey) {
                        EXPECT_EQ(reinterpret_cast<const uint16_t*>(image.alphaPlane)[i], Pattern16(x, y, 1));
                    }
                }
        }
}

TEST(PngLoad, PhysInMetresBecomesDpiAndChunksAreKept) {
    ScratchFolder folder;
    PngSpec spec = GreyPng(8, 2, 1);
    spec.rows = {{1, 2}};
    // Pixels per metre times 0.0254 give dpi: 2835 becomes 72.009 and 5670 becomes 144.018.
    // Different values for the axes would expose a swap.
    spec.physX = 2835;
    spec.physY = 5670;
    spec.physUnit = PNG_RESOLUTION_METER;
    const std::string path = folder.Path("d.png");
    ASSERT_TRUE(WritePngFile(path, spec));
    ImageIO image;
    ASSERT_EQ(Load(image, path), 0);
    EXPECT_NEAR(image.xResolution, 72.009f, 1e-3);
    EXPECT_NEAR(image.yResolution, 144.018f, 1e-3);
    ASSERT_NE(image.png, nullptr);
    EXPECT_EQ(image.png->resolutionPresent, 1);
    // The kept PNG record holds the file's own number per metre, not the converted dpi.
    EXPECT_EQ(image.png->resolutionX, 2835u);

    ImageIO info;
    ASSERT_EQ(info.LoadInfo(path.c_str(), true).code, 0);
    // LoadInfo fills in size and resolution without pixels, which the object shows as swappedOut
    // set and allocated clear.
    EXPECT_TRUE(info.swappedOut);
    EXPECT_FALSE(info.allocated);
    EXPECT_EQ(info.width, 2);
    EXPECT_NEAR(info.xResolution, 72.009f, 1e-3);
}

TEST(PngLoad, CorruptPngGivesItsCode) {
    ScratchFolder folder;
    PngSpec spec = GreyPng(8, 64, 64);
    for (uint32_t y = 0; y < 64; ++y) spec.rows.push_back(std::vector<uint8_t>(64, uint8_t(y * 3)));
    const std::string path = folder.Path("c.png");
    ASSERT_TRUE(WritePngFile(path, spec));
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The last 12 bytes of a PNG are its IEND chunk, so this cuts that and 28 bytes more. The
    // signature and header stay intact, and the load fails only after a good start.
    bytes.resize(bytes.size() - 40);
    ASSERT_TRUE(WriteBytes(path, bytes));
    ImageIO image;
    EXPECT_EQ(Load(image, path), 11);
    EXPECT_FALSE(image.allocated);
    EXPECT_EQ(image.png, nullptr);
    // Now the signature itself is wrong in its fourth byte. The same object is used again after
    // the failed load and must report the same code.
    ASSERT_TRUE(WriteBytes(path, {0x89, 'P', 'N', 'X'}));
    EXPECT_EQ(Load(image, path), 11);
}

TEST(LoadCodes, MissingUnknownAndUnreadableFiles) {
    ScratchFolder folder;
    ImageIO image;
    EXPECT_EQ(image.Load(nullptr, false, true).code, 1);
    EXPECT_EQ(Load(image, folder.Path("missing.jpg")), 1);
    EXPECT_EQ(image.LoadInfo(folder.Path("missing.png").c_str(), true).code, 1);

    JpegSpec spec;
    const std::string jpeg = folder.Path("a.jpg");
    ASSERT_TRUE(WriteJpegFile(jpeg, spec));
    const std::vector<uint8_t> bytes = ReadBytes(jpeg);
    // Every name gets the bytes of a valid JPEG, so code 12 shows that the name decides and not
    // the content. In the last one the only dot belongs to the folder, and it must not be taken
    // for the start of an extension.
    for (const char* name : {"scan.bmp", "picture.gif", "noextension", "old.photos/picture"}) {
        std::string path = folder.Path(name);
        // The subfolder has to exist before the file can be written into it.
        if (std::string(name).find('/') != std::string::npos) mkdir(folder.Path("old.photos").c_str(), 0755);
        ASSERT_TRUE(WriteBytes(path, bytes));
        EXPECT_EQ(Load(image, path), 12) << name;
    }

    // Not regular files: refused before any reader opens them (a FIFO would
    // block the reader forever).
    const std::string directory = folder.Path("folder.jpg");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    EXPECT_EQ(Load(image, directory), 2);
    const std::string fifo = folder.Path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(Load(image, fifo), 2);

    // A file without read permission; root reads anything, so the check runs
    // in a child process that gives up root first.
    const std::string locked = folder.Path("locked.jpg");
    ASSERT_TRUE(WriteBytes(locked, bytes));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // The child may run as another user, who must be able to pass through the folder. Otherwise
    // the failure would come from the folder and not from the locked file.
    ASSERT_EQ(chmod(folder.Path("").c_str(), 0755), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the child gives up root, so the parent keeps its rights. 100 marks a failed switch
        // and cannot be mistaken for the expected 2. _exit leaves without running destructors or
        // exit handlers, so the child does not clean up objects it shares by copy with the parent.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(100);
        ImageIO probe;
        _exit(probe.Load(locked.c_str(), false, true).code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // be caught first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
