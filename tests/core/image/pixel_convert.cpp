// Sample conversions between 8-bit, 16-bit and float, the dither table, the
// dithered writers and the resamplers.

#include "core/image/DitherTable.h"
#include "core/image/Image.h"
#include "core/image/PixelOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// The case table widens these to double and Sample::Of narrows them back; NaN and the infinities
// survive both steps.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// One sample in any format, as raw bytes.
struct Sample {
    // Holds the widest format; narrower samples use the first one or two bytes and the rest stay
    // zero.
    uint8_t bytes[4] = {};
    // For the integer formats v must lie within their range, since converting an outside double is
    // undefined. NaN and infinities may therefore only be given with BitDepthFloat. memcpy stores
    // the value without alignment or aliasing problems.
    static Sample Of(ImageBitDepth depth, double v)
    {
        Sample s;
        if (depth == BitDepth8) {
            s.bytes[0] = static_cast<uint8_t>(v);
        } else if (depth == BitDepth16) {
            uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(s.bytes, &w, 2);
        } else {
            float f = static_cast<float>(v);
            std::memcpy(s.bytes, &f, 4);
        }
        return s;
    }
    // The depth is not stored with the bytes, so the caller must name the format they were written
    // in. A double represents the values of all three formats exactly, which allows comparison
    // with ==.
    double Value(ImageBitDepth depth) const
    {
        if (depth == BitDepth8)
            return bytes[0];
        if (depth == BitDepth16) {
            uint16_t w;
            std::memcpy(&w, bytes, 2);
            return w;
        }
        float f;
        std::memcpy(&f, bytes, 4);
        return f;
    }
};

TEST(PixelConvert, SampleConversionTable)
{
    // Some rows worked out: 0.5 to 16-bit is 0.5 * 257 + 0.5 = 129, and -0.001 gives 0.243, hence
    // 0. 16-bit to 8-bit drops the low byte, so 255 becomes 0 and 256 becomes 1. 8-bit to 16-bit
    // shifts left by 8, so 255 becomes 65280, not 65535.
    struct Case {
        ImageBitDepth from;
        double value;
        ImageBitDepth to;
        double want;
    } cases[] = {
        // float to 8-bit: round to nearest, ties to even, clamped; NaN to 0.
        {BitDepthFloat, 0.0, BitDepth8, 0},
        {BitDepthFloat, 255.0, BitDepth8, 255},
        {BitDepthFloat, 127.5, BitDepth8, 128},
        {BitDepthFloat, 126.5, BitDepth8, 126},
        {BitDepthFloat, 0.5, BitDepth8, 0},
        {BitDepthFloat, 254.6, BitDepth8, 255},
        {BitDepthFloat, -3.0, BitDepth8, 0},
        {BitDepthFloat, 300.0, BitDepth8, 255},
        {BitDepthFloat, 1e10, BitDepth8, 255},
        {BitDepthFloat, -1e10, BitDepth8, 0},
        {BitDepthFloat, NaN, BitDepth8, 0},
        {BitDepthFloat, Inf, BitDepth8, 255},
        {BitDepthFloat, -Inf, BitDepth8, 0},
        // float to 16-bit: integer part of v * 257 + 0.5, clamped.
        {BitDepthFloat, 0.0, BitDepth16, 0},
        {BitDepthFloat, 255.0, BitDepth16, 65535},
        {BitDepthFloat, 0.5, BitDepth16, 129},
        {BitDepthFloat, 1.0, BitDepth16, 257},
        {BitDepthFloat, -0.001, BitDepth16, 0},
        {BitDepthFloat, -5.0, BitDepth16, 0},
        {BitDepthFloat, 300.0, BitDepth16, 65535},
        {BitDepthFloat, 1e10, BitDepth16, 65535},
        {BitDepthFloat, -1e10, BitDepth16, 0},
        {BitDepthFloat, NaN, BitDepth16, 0},
        {BitDepthFloat, Inf, BitDepth16, 65535},
        // 16-bit and 8-bit to the rest.
        {BitDepth16, 65535, BitDepthFloat, 255.0},
        {BitDepth16, 257, BitDepthFloat, 1.0},
        {BitDepth16, 0, BitDepthFloat, 0.0},
        {BitDepth16, 65535, BitDepth8, 255},
        {BitDepth16, 255, BitDepth8, 0},
        {BitDepth16, 256, BitDepth8, 1},
        {BitDepth8, 255, BitDepth16, 65280},
        {BitDepth8, 1, BitDepth16, 256},
        {BitDepth8, 255, BitDepthFloat, 255.0},
        {BitDepth8, 0, BitDepthFloat, 0.0},
        // Equal formats copy, whatever the value.
        {BitDepthFloat, 1e10, BitDepthFloat, 1e10f},
        {BitDepth16, 1234, BitDepth16, 1234},
        {BitDepth8, 77, BitDepth8, 77},
    };
    for (const Case& c : cases) {
        // A row of 9 equal samples: the vector body and the tail both see it.
        std::vector<Sample> src(9, Sample::Of(c.from, c.value));
        // Sized for nine samples of the widest format; narrower ones are packed tightly at the
        // front, spaced by SampleBytes.
        uint8_t in[9 * 4], out[9 * 4];
        for (int i = 0; i < 9; ++i)
            std::memcpy(in + i * SampleBytes[c.from], src[i].bytes, SampleBytes[c.from]);
        // The strides are in bytes, the width of 9 and height of 1 in samples and rows.
        ConvertSampleRows(in, c.from, 9 * SampleBytes[c.from], out, c.to, 9 * SampleBytes[c.to], 9, 1);
        for (int i = 0; i < 9; ++i) {
            Sample got;
            std::memcpy(got.bytes, out + i * SampleBytes[c.to], SampleBytes[c.to]);
            EXPECT_EQ(got.Value(c.to), c.want) << "from " << c.from << " value " << c.value << " to " << c.to;
        }
    }
    // 8-bit taken to 16-bit and then to float comes out below its value.
    uint8_t top = 255;
    uint16_t word;
    float f;
    // 255 << 8 is 65280, and 65280 / 257 is about 254.008. The widening shift and the division by
    // 257 are not inverses, so going through 16-bit loses almost one level.
    ConvertSampleRows(&top, BitDepth8, 1, &word, BitDepth16, 2, 1, 1);
    ConvertSampleRows(&word, BitDepth16, 2, &f, BitDepthFloat, 4, 1, 1);
    EXPECT_NEAR(f, 254.0f, 0.01);
}

TEST(PixelConvert, DitherTable)
{
    EXPECT_EQ(DitherTable[0], -0.06640625f);
    EXPECT_EQ(DitherTable[1], -0.2265625f);
    EXPECT_EQ(DitherTable[2], -0.0859375f);
    EXPECT_EQ(DitherTable[3], 0.140625f);
    // 65536 bytes at 4 per float are 16384 entries.
    EXPECT_EQ(sizeof(DitherTable), 65536u);
    // Aligned loads of four floats need an address divisible by 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&DitherTable[0]) % 16, 0u);
    float lo = 1, hi = -1;
    for (float v : DitherTable) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ASSERT_EQ(v * 256.0f, std::floor(v * 256.0f)) << "a multiple of 1/256";
    }
    // An entry is a 7-bit number minus 63, over 256, so the ends are -63 / 256 and 64 / 256. The
    // range is not symmetric around zero.
    EXPECT_EQ(lo, -0.24609375f);
    EXPECT_EQ(hi, 0.25f);
    // The last entry follows from the generator after 163840 steps.
    uint32_t x = DitherTableSeed;
    // Ten generator steps go into each entry, and only the low seven bits of the tenth are used.
    for (int i = 0; i < 10 * DitherTableSize; ++i)
        x = DitherStep(x);
    EXPECT_EQ(DitherTable[DitherTableSize - 1], (static_cast<int>(x & 0x7F) - 63) / 256.0f);
}

// Writes random or constant float planes through CopyFloat2DstRect and checks the result. Both
// strides exceed the width, so mixing up stride and width shows at once. A width of 37 is no
// multiple of 4, 8 or 16 and leaves a remainder for vector code, and 9 rows run through the
// four-row dither cycle more than twice.
class DitheredWriter : public ::testing::Test {
protected:
    static constexpr int W = 37, H = 9, SrcStride = 41, DstStride = 43;
    std::vector<float> Random(unsigned seed, float lo, float hi)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(lo, hi);
        std::vector<float> v(H * SrcStride);
        for (float& x : v)
            x = dist(rng);
        return v;
    }
    // T must be the sample type of depth: uint8_t for BitDepth8, uint16_t for BitDepth16. The
    // destination starts out as 0xAB throughout, so a write into the padding right of the
    // rectangle is noticed. Strides are counted in samples here and converted to bytes for the
    // call.
    template <class T>
    std::vector<T> Write(const std::vector<float>& src, ImageBitDepth depth)
    {
        std::vector<T> dst(H * DstStride, 0xAB);
        CopyFloat2DstRect(src.data(), SrcStride * 4, dst.data(), depth, DstStride * sizeof(T), W, H);
        for (int y = 0; y < H; ++y)
            for (int x = W; x < DstStride; ++x)
                EXPECT_EQ(dst[y * DstStride + x], T(0xAB)) << "wrote outside the rectangle";
        return dst;
    }
};

TEST_F(DitheredWriter, ConstantPlanesAndFixedValues)
{
    std::vector<float> constant(H * SrcStride, 100.0f);
    auto bytes = Write<uint8_t>(constant, BitDepth8);
    auto words = Write<uint16_t>(constant, BitDepth16);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(bytes[y * DstStride + x], 100); // the dither never exceeds 1/4
            const uint16_t w = words[y * DstStride + x];
            // 100 * 1028 = 102800 counts quarter steps. The dither adds -1 to 2 before the shift
            // by two, so one of its four values gives 25699 and the other three 25700.
            ASSERT_TRUE(w == 25700 || w == 25699) << w;
        }
    std::vector<float> zero(H * SrcStride, 0.0f), full(H * SrcStride, 255.0f);
    const auto zeros = Write<uint16_t>(zero, BitDepth16);
    const auto tops = Write<uint16_t>(full, BitDepth16);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The dither can bring the sum down to -1, which the clamp takes back to 0; at 255 it
            // gives 262139 >> 2 = 65534 at the lowest.
            ASSERT_EQ(zeros[y * DstStride + x], 0);
            const uint16_t w = tops[y * DstStride + x];
            ASSERT_TRUE(w == 65534 || w == 65535) << w;
        }
    // Hostile floats: clamped, NaN to 0, never an undefined conversion.
    const float specials[] = {NaN, Inf, -Inf, 1e10f, -1e10f, 3.4e38f};
    const uint8_t want8[] = {0, 255, 0, 255, 0, 255};
    const uint16_t want16[] = {0, 65535, 0, 65535, 0, 65535};
    for (int k = 0; k < 6; ++k) {
        std::vector<float> v(H * SrcStride, specials[k]);
        auto b = Write<uint8_t>(v, BitDepth8);
        auto w = Write<uint16_t>(v, BitDepth16);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(b[y * DstStride + x], want8[k]) << specials[k];
                ASSERT_EQ(w[y * DstStride + x], want16[k]) << specials[k];
            }
    }
}

TEST_F(DitheredWriter, FollowsTheDitherScheduleAndRepeatsExactly)
{
    // The range reaches past 0 and 255 on both sides, so the clamps take part in the comparison.
    const auto src = Random(1, -2.0f, 257.0f);
    auto bytes = Write<uint8_t>(src, BitDepth8);
    auto words = Write<uint16_t>(src, BitDepth16);
    // Equal results from a second call show that the dither starts from its seed each time and
    // carries nothing over between calls.
    EXPECT_EQ(bytes, Write<uint8_t>(src, BitDepth8));
    EXPECT_EQ(words, Write<uint16_t>(src, BitDepth16));

    // 8-bit: table row y & 3, entered at an offset that moves by a
    // pseudo-random multiple of 8 per row.
    int64_t d = 0;
    uint32_t f = DitherWriterSeed;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Only the first 1024 table entries are used, as four rows of 256. The column wraps
            // inside its row: offset 248 plus x = 37 - 1 gives 284, which becomes 28.
            float v = src[y * SrcStride + x] + DitherTable[256 * (y & 3) + ((d + x) & 0xFF)];
            v = std::min(std::max(v, 0.0f), 255.0f);
            ASSERT_EQ(bytes[y * DstStride + x], static_cast<uint8_t>(std::nearbyint(v))) << y << "," << x;
        }
        // The mask keeps the offset a multiple of 8 from 0 to 248: 240 + 20 + 8 = 268 becomes 8.
        // The offset moves before the generator steps, so row 1 still depends on the seed itself;
        // swapping the two lines would shift the pattern from there on.
        d = (d + (f & 0x7F) + 8) & 0xF8;
        f = DitherStep(f);
    }
    // 16-bit: two bits per sample from a pool, columns from the last.
    uint32_t h = DitherWriterSeed, g = DitherWriterSeed;
    int differsFromPlainRounding = 0;
    for (int y = 0; y < H; ++y)
        for (int x = W - 1; x >= 0; --x) {
            int r = h & 3;
            h >>= 2;
            // An empty pool is detected by its value being zero, not by a count, so leading zero
            // bits are dropped and the number of samples served per refill varies.
            if (h == 0)
                h = g = DitherStep(g);
            const float v = src[y * SrcStride + x];
            // 1028 is 4 * 257, so t counts quarters of a 16-bit step before the shift. For v = 0.5
            // that is 514; r = 0, 1 or 2 gives 128 and r = 3 gives 129, where plain rounding
            // always gives 129.
            int t = (static_cast<int>(v * 1028.0f + 0.5f) + r - 1) >> 2;
            t = std::min(std::max(t, 0), 65535);
            ASSERT_EQ(words[y * DstStride + x], t) << y << "," << x;
            uint16_t plain;
            ConvertSampleRows(&v, BitDepthFloat, 4, &plain, BitDepth16, 2, 1, 1);
            differsFromPlainRounding += plain != t;
        }
    // Without this the comparison above could hold for data on which the dither makes no
    // difference.
    EXPECT_GT(differsFromPlainRounding, 0) << "the dither must actually act";
}

TEST(PixelConvert, RectanglesIntoFloats)
{
    // A 7 x 5 16-bit plane; the rectangle (2, 1, 4, 3) into packed floats.
    std::vector<uint16_t> plane(35);
    for (int i = 0; i < 35; ++i)
        plane[i] = static_cast<uint16_t>(i * 257);
    // The thirteenth float is a guard that shows writes past the 4 x 3 rectangle.
    std::vector<float> out(12 + 1, -1.0f);
    // After the depth come the plane width of 7, then x, y, width and height. The output rows are
    // packed: out[5] is row 1, column 1, taken from plane index 3 + 2 * 7 = 17.
    PixelOps::CopySrc2FloatRect(plane.data(), BitDepth16, 7, 2, 1, 4, 3, out.data());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(out[y * 4 + x], (x + 2) + (y + 1) * 7, 1e-4);
    EXPECT_EQ(out[12], -1.0f);

    // The whole image into three float buffers; a single plane serves all three.
    Image image;
    ASSERT_TRUE(image.Allocate(3, 2, BitDepth16, true, false, false));
    // The largest value is 5 * 257 * 50 = 64250, which still fits in 16 bits.
    for (int i = 0; i < 6; ++i)
        reinterpret_cast<uint16_t*>(image.plane[0])[i] = static_cast<uint16_t>(i * 257 * 50);
    std::vector<float> f0(6), f1(6), f2(6);
    image.CopyToFloat(f0.data(), f1.data(), f2.data());
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(f0[i], i * 50.0f, 1e-3);
        EXPECT_EQ(f1[i], f0[i]);
        EXPECT_EQ(f2[i], f0[i]);
    }

    std::vector<uint8_t> bytes = {0, 10, 20, 30, 40, 50};
    std::vector<float> asFloat(6);
    // Both strides are in bytes: 3 for a row of bytes and 12 for a row of three floats. Index 4 is
    // the middle of the second row.
    CopyBytes2FloatRect(bytes.data(), 3, asFloat.data(), 12, 3, 2);
    EXPECT_EQ(asFloat[4], 40.0f);
    std::vector<uint16_t> words = {0, 257, 514, 65535};
    std::vector<float> fromWords(4);
    CopyWords2FloatRect(words.data(), 4, fromWords.data(), 8, 2, 2);
    EXPECT_EQ(fromWords[1], 1.0f);
    EXPECT_EQ(fromWords[3], 255.0f);
}

TEST(PixelConvert, BlockAveragingToFloat)
{
    // 5 x 4 plane, factor 2: 2 x 2 outputs; column 4 is ignored.
    const uint8_t p8[20] = {1, 3, 5, 7, 200, 1, 3, 5, 7, 200, 9, 9, 0, 0, 200, 9, 9, 0, 4, 200};
    float out[4];
    // The first block is (1 + 3 + 1 + 3) / 4 = 2 and the last (0 + 0 + 0 + 4) / 4 = 1. The 200s in
    // the leftover column would raise the results visibly if they were included.
    PixelOps::LowResize2Float(p8, out, 5, 4, 2);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(out[2], 9.0f);
    EXPECT_EQ(out[3], 1.0f);
    uint16_t p16[20];
    float p32[20];
    for (int i = 0; i < 20; ++i) {
        // Scaling by 257 puts the 16-bit plane on the same common scale, so the three overloads
        // must agree; only the 16-bit one needs a tolerance, for its division.
        p16[i] = static_cast<uint16_t>(p8[i] * 257);
        p32[i] = p8[i];
    }
    float out16[4], out32[4];
    PixelOps::LowResize2Float(p16, out16, 5, 4, 2);
    PixelOps::LowResize2Float(p32, out32, 5, 4, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out16[i], out[i], 1e-4);
        EXPECT_EQ(out32[i], out[i]);
    }
}

// Within a test the same target takes several results, so StretchTo also has to adapt a target
// that already has another size, format or alpha plane.
class Stretch : public ::testing::Test {
protected:
    Image source, target;
};

TEST_F(Stretch, AveragesBoxesWithTruncationAndRepeatsWhenEnlarging)
{
    ASSERT_TRUE(source.Allocate(4, 4, BitDepth8, true, false, false));
    const uint8_t pixels[16] = {1, 2, 10, 20, 2, 2, 30, 40, 0, 0, 255, 255, 0, 1, 255, 254};
    std::memcpy(source.plane[0], pixels, 16);
    ASSERT_TRUE(source.StretchTo(target, 2, 2));
    EXPECT_EQ(target.width, 2);
    EXPECT_TRUE(target.singlePlane);
    // The other boxes are 100 / 4 = 25, 1 / 4 cut to 0, and 1019 / 4 = 254.75 cut to 254.
    const uint8_t want[4] = {1, 25, 0, 254}; // (1 + 2 + 2 + 2) / 4 truncates to 1
    EXPECT_EQ(std::memcmp(target.plane[0], want, 4), 0);

    ASSERT_TRUE(source.StretchTo(target, 8, 8));
    // Enlarging by two repeats each source pixel in a 2 x 2 block, with no blending between
    // neighbours.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(target.plane[0][y * 8 + x], pixels[(y / 2) * 4 + x / 2]);
}

TEST_F(Stretch, ThreeColumnsToTwoAndEveryFormat)
{
    // xs = 0, 1, 3: the boxes are column 0 and columns 1..2.
    ASSERT_TRUE(source.Allocate(3, 1, BitDepthFloat, false, true, false));
    const float row[3] = {3.0f, 5.0f, 8.0f};
    for (int k = 0; k < 3; ++k)
        std::memcpy(source.plane[k], row, sizeof row);
    std::memcpy(source.alphaPlane, row, sizeof row);
    // The second box averages 5 and 8 to 6.5; float results keep the fraction, and alpha is
    // resampled like the colour planes.
    ASSERT_TRUE(source.StretchTo(target, 2, 1));
    ASSERT_NE(target.alphaPlane, nullptr);
    const float* out = reinterpret_cast<const float*>(target.plane[2]);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 6.5f);
    EXPECT_EQ(reinterpret_cast<const float*>(target.alphaPlane)[1], 6.5f);

    ASSERT_TRUE(source.Allocate(3, 1, BitDepth16, false, false, false));
    const uint16_t words[3] = {100, 1000, 1003};
    for (int k = 0; k < 3; ++k)
        std::memcpy(source.plane[k], words, sizeof words);
    ASSERT_TRUE(source.StretchTo(target, 2, 1));
    // (1000 + 1003) / 2 = 1001.5 is cut to 1001, so integer formats truncate here as well.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(target.plane[1])[1], 1001);
    // The target had an alpha plane from the previous call; it must go when the source has none.
    EXPECT_EQ(target.alphaPlane, nullptr);

    Image empty;
    // An image without pixels and a target side of zero are both refused with false.
    EXPECT_FALSE(empty.StretchTo(target, 2, 2));
    EXPECT_FALSE(source.StretchTo(target, 0, 2));
}

} // namespace
