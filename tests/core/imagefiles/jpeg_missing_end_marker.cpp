// A JPEG file that lacks only its end marker still holds every pixel: it
// loads, row for row the same as the whole file. A file that lost any of
// its scan data stays refused (code 3): cut inside a scan, between two scans
// of a progressive or multi-scan file, or inside the end marker's segment
// of an arithmetic-coded file, where the decoder cannot tell.

#include "core/imagefiles/ImageIO.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace Dovrin;

namespace {

enum class Coding { Baseline, Progressive, Sequential3Scans, Restarts, Arithmetic };

struct Kind {
    const char* name;
    Coding coding;
    int components;
    int width, height;
};

// Sizes that are no multiple of the 16-pixel colour MCU, so the last MCU
// row and column are partial.
const Kind Kinds[] = {
    {"baseline", Coding::Baseline, 3, 203, 141},
    {"baseline-grey", Coding::Baseline, 1, 203, 141},
    {"progressive", Coding::Progressive, 3, 203, 141},
    {"progressive-grey", Coding::Progressive, 1, 190, 77},
    {"three-scans", Coding::Sequential3Scans, 3, 150, 99},
    {"restarts", Coding::Restarts, 3, 203, 141},
    {"arithmetic", Coding::Arithmetic, 3, 150, 99},
};

// Textured content, so that every block carries AC data up to the end.
uint8_t Sample(int x, int y, int c) {
    const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(c) * 83492791u;
    return uint8_t((x * 3 + y * 2 + c * 50) / 2 + int(h >> 27));
}

std::vector<uint8_t> Encode(const Kind& kind) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(kind.width);
    c.image_height = JDIMENSION(kind.height);
    c.input_components = kind.components;
    c.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_scan_info scans[3];
    switch (kind.coding) {
    case Coding::Progressive: jpeg_simple_progression(&c); break;
    case Coding::Sequential3Scans:
        // One component per scan: the frame is complete only after the third.
        for (int i = 0; i < 3; ++i) scans[i] = {1, {i, 0, 0, 0}, 0, 63, 0, 0};
        c.scan_info = scans;
        c.num_scans = 3;
        break;
    case Coding::Restarts: c.restart_interval = 5; break;
    case Coding::Arithmetic: c.arith_code = TRUE; break;
    case Coding::Baseline: break;
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(kind.width) * size_t(kind.components));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < kind.width; ++x)
            for (int k = 0; k < kind.components; ++k) row[size_t(x * kind.components + k)] = Sample(x, y, k);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// Where the entropy-coded data of each scan ends (the offset of the marker
// that follows it), in file order. The last one is the end marker's offset.
std::vector<size_t> ScanDataEnds(const std::vector<uint8_t>& f) {
    std::vector<size_t> ends;
    size_t p = 2;
    while (p + 4 <= f.size() && f[p] == 0xFF) {
        const uint8_t marker = f[p + 1];
        if (marker == 0xD9) break;
        const size_t length = size_t(f[p + 2]) << 8 | f[p + 3];
        p += 2 + length;
        if (marker != 0xDA) continue;
        // Entropy data: everything up to a marker other than a stuffed zero
        // or a restart marker.
        while (p + 1 < f.size() && !(f[p] == 0xFF && f[p + 1] != 0 && (f[p + 1] < 0xD0 || f[p + 1] > 0xD7))) ++p;
        ends.push_back(p);
    }
    return ends;
}

struct Loaded {
    int code = -1;
    int64_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> planes;
};

Loaded Load(const std::string& path, bool reduced) {
    Loaded l;
    ImageIO image;
    l.code = image.Load(path.c_str(), reduced, true).code;
    l.width = image.width;
    l.height = image.height;
    if (l.code == LoadOk) {
        const size_t n = size_t(image.width * image.height);
        for (int c = 0; c < (image.singlePlane ? 1 : 3); ++c) {
            const uint8_t* p = static_cast<const uint8_t*>(static_cast<const void*>(image.plane[c]));
            l.planes.emplace_back(p, p + n);
        }
    }
    return l;
}

// The first row (of any plane) where two loads differ, or -1.
int64_t FirstDifferentRow(const Loaded& a, const Loaded& b) {
    for (size_t c = 0; c < a.planes.size() && c < b.planes.size(); ++c)
        for (int64_t y = 0; y < a.height; ++y)
            for (int64_t x = 0; x < a.width; ++x)
                if (a.planes[c][size_t(y * a.width + x)] != b.planes[c][size_t(y * a.width + x)]) return y;
    return -1;
}

class JpegMissingEndMarker : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder.Path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    ScratchFolder folder;
};

}  // namespace

// Without "FF D9", or with only its "FF": every row as in the whole file,
// at full size and reduced, and the header alone reads too. Arithmetic
// coding is the exception (see the last test).
TEST_F(JpegMissingEndMarker, CutJustBeforeTheEndMarkerLoadsEveryRow) {
    for (const Kind& kind : Kinds) {
        if (kind.coding == Coding::Arithmetic) continue;
        const std::vector<uint8_t> whole = Encode(kind);
        ASSERT_EQ(ScanDataEnds(whole).back(), whole.size() - 2) << kind.name;
        const std::string wholePath = Write(std::string(kind.name) + ".jpg", whole);
        for (size_t cut : {size_t(2), size_t(1)}) {
            const std::string path = Write(std::string(kind.name) + "-" + std::to_string(cut) + ".jpg",
                                           std::vector<uint8_t>(whole.begin(), whole.end() - long(cut)));
            for (bool reduced : {false, true}) {
                const std::string what = std::string(kind.name) + " less " + std::to_string(cut) +
                                         (reduced ? " bytes, reduced" : " bytes");
                const Loaded expected = Load(wholePath, reduced);
                ASSERT_EQ(expected.code, LoadOk) << what;
                const Loaded got = Load(path, reduced);
                ASSERT_EQ(got.code, LoadOk) << what;
                ASSERT_EQ(got.width, expected.width) << what;
                ASSERT_EQ(got.height, expected.height) << what;
                EXPECT_EQ(got.planes.size(), size_t(kind.components)) << what;
                EXPECT_EQ(FirstDifferentRow(got, expected), -1) << what;
            }
            ImageIO info;
            EXPECT_EQ(info.LoadInfo(path.c_str(), true).code, LoadOk) << kind.name;
            EXPECT_EQ(info.width, kind.width) << kind.name;
        }
    }
}

// Any loss of scan data is refused: the last bytes of the final scan, a few
// hundred bytes, half the file.
TEST_F(JpegMissingEndMarker, CutInsideTheScanDataIsRefused) {
    for (const Kind& kind : Kinds) {
        const std::vector<uint8_t> whole = Encode(kind);
        const std::vector<size_t> ends = ScanDataEnds(whole);
        const size_t eoi = ends.back();
        for (size_t keep : {eoi - 1, eoi - 2, eoi - 5, eoi - 300, whole.size() / 2}) {
            const std::string path = Write(std::string(kind.name) + "-keep" + std::to_string(keep) + ".jpg",
                                           std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep)));
            for (bool reduced : {false, true}) {
                ImageIO image;
                EXPECT_EQ(image.Load(path.c_str(), reduced, true).code, LoadBadJpeg)
                    << kind.name << " kept " << keep << " of " << whole.size() << (reduced ? ", reduced" : "");
                EXPECT_FALSE(image.HoldsPixels()) << kind.name;
            }
        }
    }
}

// A file that ends exactly where a scan ends, with later scans missing,
// looks like one without its end marker; the scans that came do not cover
// the image (a component never scanned, coefficients not refined).
TEST_F(JpegMissingEndMarker, CutBetweenScansIsRefused) {
    int cuts = 0;
    for (const Kind& kind : Kinds) {
        const std::vector<uint8_t> whole = Encode(kind);
        const std::vector<size_t> ends = ScanDataEnds(whole);
        if (ends.size() < 2) continue;
        for (size_t i = 0; i + 1 < ends.size(); ++i) {
            const std::string path = Write(std::string(kind.name) + "-scan" + std::to_string(i) + ".jpg",
                                           std::vector<uint8_t>(whole.begin(), whole.begin() + long(ends[i])));
            for (bool reduced : {false, true}) {
                ImageIO image;
                EXPECT_EQ(image.Load(path.c_str(), reduced, true).code, LoadBadJpeg)
                    << kind.name << " ending after scan " << i + 1 << " of " << ends.size();
            }
            ++cuts;
        }
    }
    // Progressive colour and grey, three scans and arithmetic: not one of
    // them may have been skipped.
    EXPECT_GE(cuts, 2 + 9 + 5);
}

// The arithmetic decoder reads past a marker as zeros by design, so a cut
// is invisible to it; without the end marker such a file is refused, and
// whole it loads.
TEST_F(JpegMissingEndMarker, ArithmeticCodingWithoutEndMarkerStaysRefused) {
    for (const Kind& kind : Kinds) {
        if (kind.coding != Coding::Arithmetic) continue;
        const std::vector<uint8_t> whole = Encode(kind);
        EXPECT_EQ(Load(Write("arith.jpg", whole), false).code, LoadOk);
        const std::string path = Write("arith-cut.jpg", std::vector<uint8_t>(whole.begin(), whole.end() - 2));
        EXPECT_EQ(Load(path, false).code, LoadBadJpeg);
    }
}
