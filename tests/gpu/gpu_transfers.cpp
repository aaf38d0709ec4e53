// Transfers between host planes and device float planes on PoCL, through
// the three copy paths (contiguous, repacked through the scratch block,
// rectangle copies made row by row by the test back-end), the sample
// conversions' edge values, clearing and dithered downloads.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/image/DitherTable.h"
#include "core/image/PixelOps.h"
#include "gpu/steps/GPUTransferSteps.h"
#include "gpu/support/GPUStepRig.h"

namespace {

using namespace GPUStepRig;

// Fixture for the transfer tests. The rectangle-copy switch and the copy counters outlive a single
// test, so both are put into a known state before each one. TearDown also runs after a skip in
// SetUp, so it must cope with a rig that did not start.
class GPUTransfers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
        SetRectangleCopies(false);
        ResetCopies();
    }
    void TearDown() override
    {
        SetRectangleCopies(false);
        FreeAll();
    }
};

// A host plane of width x rows samples with `pad` spare bytes per row (so
// the stride exceeds the row), samples from a fixed sequence, padding 0xAB.
std::vector<std::uint8_t> HostPlane(ImageBitDepth depth, std::int64_t width, std::int64_t rows, std::int64_t pad,
                                    unsigned seed)
{
    // The stride is in bytes: 37 samples of 16 bits with 12 spare bytes give 37 * 2 + 12 = 86.
    const std::int64_t stride = width * SampleBytes[depth] + pad;
    std::vector<std::uint8_t> plane(std::size_t(stride * rows), 0xAB);
    // The generator is used without a distribution because its raw sequence is fixed by the
    // standard, so a seed gives the same plane with every library.
    std::mt19937 gen(seed);
    for (std::int64_t y = 0; y < rows; ++y) {
        std::uint8_t* row = plane.data() + y * stride;
        for (std::int64_t x = 0; x < width; ++x) {
            if (depth == BitDepth8) {
                row[x] = std::uint8_t(gen());
            } else if (depth == BitDepth16) {
                const std::uint16_t w = std::uint16_t(gen());
                std::memcpy(row + 2 * x, &w, 2);
            } else {
                // Floats that survive the round trip as they are.
                const float f = float(gen() % 25600) / 100.0f;
                std::memcpy(row + 4 * x, &f, 4);
            }
        }
    }
    return plane;
}

// Contiguous has no row padding. Repack and Rectangle both have padding and differ only in whether
// the back-end offers rectangle copies.
enum class Path { Contiguous, Repack, Rectangle };

TEST_F(GPUTransfers, PlanesRoundTripByteForByteOnEveryPath)
{
    const std::int64_t width = 37, rows = 11;
    for (const ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
        for (const Path path : {Path::Contiguous, Path::Repack, Path::Rectangle}) {
            const std::int64_t rowBytes = width * SampleBytes[depth];
            // Twelve spare bytes keep the stride a multiple of every sample size used here, up to
            // the 4-byte float.
            const std::int64_t pad = path == Path::Contiguous ? 0 : 12;
            const std::int64_t stride = rowBytes + pad;
            SetRectangleCopies(path == Path::Rectangle);
            // The seed depends on the depth but not on the path, so all three paths carry the same
            // samples.
            const std::vector<std::uint8_t> src = HostPlane(depth, width, rows, pad, unsigned(depth) * 7 + 1);
            std::vector<std::uint8_t> scratch(std::size_t(width * rows * 4 + 64), 0);
            // Staging has room for two bytes per sample, 878 bytes here. A float plane needs 1628,
            // so it has to travel without passing through this buffer.
            const GPUBufferRef staging{Alloc(std::uint64_t(width * rows * 2 + 64)), 0};
            const GPUBufferRef dst{Alloc(std::uint64_t(width * rows * 4 + 64)), 0};
            ResetCopies();
            GPUUploadPlaneAsFloat(src.data(), depth, stride, scratch.data(), staging, dst, width, rows);
            const CopyCounts up = Copies();
            // Each upload must take exactly one copy call of the kind its path calls for. The
            // counters were reset just before, so nothing earlier is counted.
            EXPECT_EQ(up.htodRect, path == Path::Rectangle ? 1 : 0);
            EXPECT_EQ(up.htod, path == Path::Rectangle ? 0 : 1);

            // Filled with the same byte as the padding in HostPlane, so comparing whole buffers
            // also catches a download that writes into the padding between rows.
            std::vector<std::uint8_t> back(src.size(), 0xAB);
            ResetCopies();
            // The first width and rows give the size of the tile on the device, the second pair
            // the size of the rectangle taken from it. Here they are equal, with the origin at 0,
            // 0.
            GPUDownloadPlaneRect(dst, 0, 0, width, rows, scratch.data(), staging, back.data(), depth, stride, width,
                                 rows, 0, false);
            const CopyCounts down = Copies();
            EXPECT_EQ(down.dtohRect, path == Path::Rectangle ? 1 : 0);
            EXPECT_EQ(down.dtoh, path == Path::Rectangle ? 0 : 1);
            EXPECT_EQ(back, src) << "depth " << depth << " path " << int(path);
            FreeAll();
        }
    }
}

// A rectangle inside a tile comes out the same on all three paths, equal to
// the CPU's conversion of those samples.
TEST_F(GPUTransfers, TileRectanglesAreTheSameOnEveryPath)
{
    // The rectangle ends at column 24 of 29 and row 12 of 17, so there are unused samples on all
    // four sides and a wrong origin or stride shows up.
    const std::int64_t tw = 29, th = 17, x = 5, y = 3, w = 19, h = 9;
    std::vector<float> tile(std::size_t(tw * th));
    std::mt19937 gen(3);
    // Values run from -20.00 to 279.99, so the integer depths must clamp at both ends as well as
    // round.
    for (float& v : tile)
        v = float(gen() % 30000) / 100.0f - 20.0f;
    const GPUBufferRef src{Upload(tile), 0};
    for (const ImageBitDepth depth : {BitDepth8, BitDepth16, BitDepthFloat}) {
        const std::int64_t bps = SampleBytes[depth];
        const std::int64_t stride = w * bps + 8;
        std::vector<std::uint8_t> expected(std::size_t(stride * h), 0xCD);
        // The source pointer moves in floats, 3 * 29 + 5 = 92 samples in, while the source stride
        // of tw * 4 is in bytes. Padding in expected stays 0xCD, matching the fill of got.
        ConvertSampleRows(tile.data() + y * tw + x, BitDepthFloat, tw * 4, expected.data(), depth, stride, w, h);
        const GPUBufferRef staging{Alloc(std::uint64_t(tw * th * 2 + 64)), 0};
        std::vector<std::uint8_t> scratch(std::size_t(tw * th * 4 + 64));
        for (const bool rect : {false, true}) {
            SetRectangleCopies(rect);
            std::vector<std::uint8_t> got(expected.size(), 0xCD);
            GPUDownloadPlaneRect(src, x, y, tw, th, scratch.data(), staging, got.data(), depth, stride, w, h, 0, false);
            EXPECT_EQ(got, expected) << "depth " << depth << " rect " << rect;
        }
        // Tile width equal to the rectangle's and a packed destination: one
        // plain copy from the rectangle's first byte.
        ResetCopies();
        // Four full-width rows starting at row 2, with no spare bytes in the destination.
        std::vector<std::uint8_t> rowsOnly(std::size_t(tw * 4 * bps));
        std::vector<std::uint8_t> rowsExpected(rowsOnly.size());
        ConvertSampleRows(tile.data() + 2 * tw, BitDepthFloat, tw * 4, rowsExpected.data(), depth, tw * bps, tw, 4);
        GPUDownloadPlaneRect(src, 0, 2, tw, th, scratch.data(), staging, rowsOnly.data(), depth, tw * bps, tw, 4, 0,
                             false);
        // Rectangle copies are still switched on from the last pass of the loop, so this also
        // shows that a packed full-width block takes the plain copy even when the other kind is
        // available.
        EXPECT_EQ(Copies().dtoh, 1);
        EXPECT_EQ(rowsOnly, rowsExpected) << "depth " << depth;
    }
}

TEST_F(GPUTransfers, ConversionEdgeValues)
{
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 254.5 gives 254. Values
    // outside 0 to 255 clamp, so -0.6 gives 0 and 300 gives 255.
    const std::vector<float> to8 = {2.5f, 3.5f, -0.6f, 255.4f, 300.0f, 0.5f, 1.5f, 254.5f};
    const std::vector<std::uint8_t> bytes = {2, 4, 0, 255, 255, 0, 2, 254};
    const GPUBufferRef staging{Alloc(256), 0};
    std::vector<std::uint8_t> got8(to8.size());
    GPUDownloadPlane(GPUBufferRef{Upload(to8), 0}, staging, 0, got8.data(), BitDepth8, std::int64_t(to8.size()), 1,
                     false);
    EXPECT_EQ(got8, bytes);

    // The 16-bit scale is 257 per unit, so 255 maps to 65535 exactly. 0.001 becomes 0.257 and
    // rounds to 0, and -5 clamps to 0.
    const std::vector<float> to16 = {255.0f, 1.0f, 0.001f, -5.0f};
    const std::vector<std::uint16_t> words = {65535, 257, 0, 0};
    std::vector<std::uint16_t> got16(to16.size());
    GPUDownloadPlane(GPUBufferRef{Upload(to16), 0}, staging, 0, got16.data(), BitDepth16, 4, 1, false);
    EXPECT_EQ(got16, words);

    // The way up divides by 257, so 514 becomes 2. These words are multiples of 257, which allows
    // an exact comparison of the floats.
    const std::vector<std::uint16_t> up = {65535, 257, 0, 514};
    const GPUBufferRef floats{Alloc(64), 0};
    std::vector<std::uint8_t> scratch(64);
    GPUUploadPlaneAsFloat(up.data(), BitDepth16, 8, scratch.data(), staging, floats, 4, 1);
    EXPECT_EQ(Download<float>(floats.handle, 4), (std::vector<float>{255.0f, 1.0f, 0.0f, 2.0f}));
}

TEST_F(GPUTransfers, DownloadPlaneStartsAtTheElementOffset)
{
    std::vector<float> plane(16);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = float(10 * i);
    const GPUDeviceHandle device = Upload(plane);
    const GPUBufferRef staging{Alloc(256), 0};
    // The offset counts float elements, not bytes: 4 skips 16 bytes and starts at the value 40.
    const GPUBufferRef fromFour{device, 4};
    const std::vector<float> tail(plane.begin() + 4, plane.begin() + 12);

    std::vector<float> floats(8);
    GPUDownloadPlane(fromFour, staging, 0, floats.data(), BitDepthFloat, 4, 2, false);
    EXPECT_EQ(floats, tail);

    // The tail holds whole numbers from 40 to 110, so a plain cast gives the expected bytes and no
    // rounding rule is involved.
    std::vector<std::uint8_t> bytes(8), expected(8);
    for (std::size_t i = 0; i < 8; ++i)
        expected[i] = std::uint8_t(tail[i]);
    GPUDownloadPlane(fromFour, staging, 0, bytes.data(), BitDepth8, 4, 2, false);
    EXPECT_EQ(bytes, expected);
}

TEST_F(GPUTransfers, ClearBufferZeroesWholeUnitsFromTheOffset)
{
    const std::vector<std::uint8_t> marks(128, 0xEE);
    const GPUDeviceHandle buffer = Upload(marks, 0);
    // The length is rounded up to whole 16-byte units: 40 bytes take three of them, so bytes 32 to
    // 79 are cleared. The marks on both sides must survive.
    GPUClearBuffer(buffer, 32, 40);
    const std::vector<std::uint8_t> after = Download<std::uint8_t>(buffer, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(after[std::size_t(i)], i >= 32 && i < 80 ? 0 : 0xEE) << "byte " << i;

    // In 4-byte units: offset 8, 6 bytes clear bytes 8 to 15.
    Config().clearUse16ByteLanes = 0;
    const GPUDeviceHandle small = Upload(marks, 0);
    GPUClearBuffer(small, 8, 6);
    // The fixture's SetUp and TearDown do not call this themselves, so the changed clear setting
    // must be undone here before other tests run.
    RestoreConfig();
    const std::vector<std::uint8_t> four = Download<std::uint8_t>(small, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(four[std::size_t(i)], i >= 8 && i < 16 ? 0 : 0xEE) << "byte " << i;
}

TEST_F(GPUTransfers, DitheredDownloadsSpreadTheRounding)
{
    const std::int64_t width = 300, rows = 70;
    const GPUDeviceHandle dither = Alloc(sizeof(float) * DitherTableSize);
    // The downloads take the dither table as a device handle, so it has to be copied to the device
    // before the first dithered call.
    Api().memcpyHtoD(DitherTable, dither, sizeof(float) * DitherTableSize, 0);
    const GPUBufferRef staging{Alloc(std::uint64_t(width * rows * 2 + 64)), 0};
    std::vector<std::uint8_t> scratch(std::size_t(width * rows * 4));

    // Without dither 127.4 would round to 127 everywhere. The dither must lift some samples to 128
    // and push none to 126 or 129.
    const GPUBufferRef constant{Upload(std::vector<float>(std::size_t(width * rows), 127.4f)), 0};
    std::vector<std::uint8_t> bytes(std::size_t(width * rows));
    GPUDownloadPlane(constant, staging, dither, bytes.data(), BitDepth8, width, rows, true);
    EXPECT_EQ(std::set<std::uint8_t>(bytes.begin(), bytes.end()), (std::set<std::uint8_t>{127, 128}));

    // The same through the rectangle download, into a strided image.
    std::vector<std::uint8_t> image(std::size_t((width + 5) * rows), 0x11);
    GPUDownloadPlaneRect(constant, 0, 0, width, rows, scratch.data(), staging, image.data(), BitDepth8, width + 5,
                         width, rows, dither, true);
    for (std::int64_t y = 0; y < rows; ++y) {
        for (std::int64_t x = 0; x < width; ++x)
            ASSERT_EQ(image[std::size_t(y * (width + 5) + x)], bytes[std::size_t(y * width + x)]);
        // The first spare byte after each row must keep its fill, which shows that the row did not
        // run over its width.
        EXPECT_EQ(image[std::size_t(y * (width + 5) + width)], 0x11);
    }

    // 16-bit: the dither moves no sample by a whole 16-bit step.
    std::vector<float> ramp(std::size_t(width * rows));
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 2560) / 10.0f;
    const GPUBufferRef gramp{Upload(ramp), 0};
    std::vector<std::uint16_t> plain(ramp.size()), dithered(ramp.size());
    // The dither handle is passed here too, but the final false turns dithering off, which gives
    // the plainly rounded reference.
    GPUDownloadPlane(gramp, staging, dither, plain.data(), BitDepth16, width, rows, false);
    GPUDownloadPlane(gramp, staging, dither, dithered.data(), BitDepth16, width, rows, true);
    int moved = 0;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        const int d = int(dithered[i]) - int(plain[i]);
        // A shift smaller than one step can still cross a rounding boundary. The ramp value 0.1
        // scales to 25.7 and rounds to 26, but moved down to 25.4 it would round to 25.
        ASSERT_LE(std::abs(d), 1) << i;
        moved += d != 0;
    }
    // Guards against a dither flag that is ignored at 16 bits, which would pass the limit above
    // with no differences at all.
    EXPECT_GT(moved, 0);
}

TEST_F(GPUTransfers, ThreePlaneUploadsAndDeviceConversion)
{
    const std::int64_t width = 21, rows = 5, n = width * rows, pad = 3;
    std::vector<std::uint8_t> image[3];
    // One row more than is uploaded, because the uploads skip the first. Each plane has its own
    // seed, so swapped planes would be noticed.
    for (int k = 0; k < 3; ++k)
        image[k] = HostPlane(BitDepth8, width, rows + 1, pad, unsigned(k + 20));
    const std::int64_t stride = width + pad;
    std::vector<std::uint8_t> scratch(std::size_t(n * 4));
    const GPUBufferRef staging{Alloc(std::uint64_t(n * 2 + 64)), 0};
    GPUBufferRef dst[3], converted[3];
    GPUDeviceHandle raw[3];
    for (int k = 0; k < 3; ++k) {
        dst[k] = GPUBufferRef{Alloc(std::uint64_t(n * 4 + 64)), 0};
        converted[k] = GPUBufferRef{Alloc(std::uint64_t(n * 4 + 64)), 0};
        raw[k] = Alloc(std::uint64_t(n * 4 + 64));
    }
    // Both start one row into the planes.
    GPUUploadPlanesAsFloat(image[0].data(), image[1].data(), image[2].data(), stride, BitDepth8, stride,
                           scratch.data(), staging, dst[0], dst[1], dst[2], width, rows);
    // The stride before the depth is the byte offset of the first row, and the one after it is the
    // row stride. The samples stay 8-bit on the device and must lie packed there, since the
    // conversion below gets only a count of n and no stride.
    GPUUploadPlanes(image[0].data(), image[1].data(), image[2].data(), stride, BitDepth8, stride, scratch.data(),
                    raw[0], raw[1], raw[2], width, rows);
    GPUConvertPlanesToFloat(raw[0], raw[1], raw[2], BitDepth8, converted[0], converted[1], converted[2], n);
    for (int k = 0; k < 3; ++k) {
        std::vector<float> expected(static_cast<std::size_t>(n));
        ConvertSampleRows(image[k].data() + stride, BitDepth8, stride, expected.data(), BitDepthFloat, width * 4,
                          width, rows);
        // Converting during the upload and converting afterwards on the device must both match the
        // CPU's result exactly.
        EXPECT_EQ(Download<float>(dst[k].handle, std::size_t(n)), expected) << "plane " << k;
        EXPECT_EQ(Download<float>(converted[k].handle, std::size_t(n)), expected) << "plane " << k;
    }
    // Float planes convert by a device copy.
    GPUConvertPlanesToFloat(dst[0].handle, dst[1].handle, dst[2].handle, BitDepthFloat, converted[2], converted[1],
                            converted[0], n);
    // The destinations were passed in reverse order, so converted[0] now has to hold plane 2. It
    // held plane 0 before, so a call that copied nothing would fail here.
    EXPECT_EQ(Download<float>(converted[0].handle, std::size_t(n)), Download<float>(dst[2].handle, std::size_t(n)));
}

}  // namespace
