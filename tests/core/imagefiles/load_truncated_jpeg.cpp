// A JPEG file cut short is damaged, not an image with grey rows: libjpeg
// reports the missing data only as a warning, which the reader takes as the
// decoder error it is (code 3). Whole files still decode exactly as libjpeg
// decodes them. (A file that lacks only its end marker holds all its data:
// jpeg_missing_end_marker.cpp.)
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

using namespace Dovrin;

namespace {

const int CutPercents[] = {10, 33, 50, 90};

// Decodes a whole JPEG file with libjpeg's defaults: the samples, pixel by
// pixel, components together.
std::vector<uint8_t> DecodeWithLibjpeg(const std::string& path, int& width, int& height, int& components) {
    std::vector<uint8_t> pixels;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return pixels;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    width = int(d.output_width);
    height = int(d.output_height);
    components = d.output_components;
    pixels.resize(size_t(width) * size_t(height) * size_t(components));
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + size_t(d.output_scanline) * size_t(width) * size_t(components);
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return pixels;
}

struct Kind {
    const char* name;
    bool progressive;
    int components;
};
const Kind Kinds[] = {{"baseline", false, 3}, {"progressive", true, 3}, {"baseline-grey", false, 1},
                      {"progressive-grey", true, 1}};

class LoadTruncatedJpeg : public ::testing::Test {
protected:
    std::string WriteWhole(const Kind& kind) {
        JpegSpec spec;
        spec.width = 320;
        spec.height = 240;
        spec.components = kind.components;
        spec.progressive = kind.progressive;
        const std::string path = folder.Path(std::string(kind.name) + ".jpg");
        EXPECT_TRUE(WriteJpegFile(path, spec));
        return path;
    }
    ScratchFolder folder;
};

}  // namespace

TEST_F(LoadTruncatedJpeg, CutFilesGiveTheJpegErrorWithItsText) {
    for (const Kind& kind : Kinds) {
        const std::vector<uint8_t> whole = ReadBytes(WriteWhole(kind));
        ASSERT_GT(whole.size(), 2000u) << kind.name;
        for (int percent : CutPercents) {
            const size_t keep = whole.size() * size_t(percent) / 100;
            const std::string path = folder.Path(std::string(kind.name) + "-" + std::to_string(percent) + ".jpg");
            ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep))));
            ImageIO image;
            const ImageIOResult result = image.Load(path.c_str(), false, true);
            EXPECT_EQ(result.code, LoadBadJpeg) << kind.name << " cut at " << percent << " %";
            EXPECT_FALSE(image.HoldsPixels()) << kind.name << " cut at " << percent << " %";
            EXPECT_EQ(ImageLoadErrorText(path, result.code, result.message),
                      "Dovrin tried to load image from file:\n " + path +
                          ".\n\nSpecified file could not be read as JPEG.");
            // The preview size reads the same data and fails the same way.
            ImageIO reduced;
            EXPECT_EQ(reduced.Load(path.c_str(), true, true).code, LoadBadJpeg) << kind.name << " " << percent;
        }
    }
}

TEST_F(LoadTruncatedJpeg, WholeFilesLoadExactlyAsLibjpegDecodesThem) {
    for (const Kind& kind : Kinds) {
        const std::string path = WriteWhole(kind);
        int w = 0, h = 0, n = 0;
        const std::vector<uint8_t> expected = DecodeWithLibjpeg(path, w, h, n);
        ASSERT_EQ(n, kind.components);
        ImageIO image;
        ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0) << kind.name;
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        bool same = true;
        for (int64_t i = 0; i < int64_t(w) * h && same; ++i)
            for (int c = 0; c < n; ++c) same = same && image.plane[c][i] == expected[size_t(i * n + c)];
        EXPECT_TRUE(same) << kind.name;
    }
}
