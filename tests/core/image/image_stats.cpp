// Value statistics of an image: ranges, dominant levels, means, pixel reads
// and the content fingerprint, including float planes with NaN and
// infinities (which must be skipped without any undefined conversion).

#include "core/image/Image.h"
#include "core/streams/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// NaN compares unequal to everything, itself included, so these two serve only as input here and
// the expected results stay finite.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The result is indexed in samples, not bytes, and the cast fits only an image allocated as
// BitDepthFloat.
float* FloatPlane(Image& image, int k) { return reinterpret_cast<float*>(image.plane[k]); }

// Three float planes of n samples, each from its own list (repeated).
void FillFloat(Image& image, int64_t n, const std::vector<float> (&values)[3])
{
    ASSERT_TRUE(image.Allocate(n, 1, BitDepthFloat, false, false, false));
    // Lists start over when they run out, so none may be empty: with n = 9, {NaN, 3, Inf, 7} goes
    // in twice and the ninth sample is NaN again.
    for (int k = 0; k < 3; ++k)
        for (int64_t i = 0; i < n; ++i)
            FloatPlane(image, k)[i] = values[k][i % values[k].size()];
    // Cached statistics stay in use until the fingerprint changes, so it is renewed once the
    // samples are in.
    image.UpdateFingerprint();
}

TEST(ImageStats, FloatRangeSkipsNonFiniteSamplesAndLeavesTheZeroToOneRange)
{
    // min and max span the three planes together. In the first case the planes give 3..7, 5..5 and
    // 4..4, merged to 3..7. In the last, the NaN plane adds 0 and 0, which already lie inside
    // -1e30..1e30.
    struct Case {
        std::vector<float> planes[3];
        float min, max;
    } cases[] = {
        {{{NaN, 3.0f, Inf, 7.0f}, {-Inf, 5.0f}, {4.0f, NaN}}, 3.0f, 7.0f},
        // Values outside 0..255 on both sides: no fixed start of 255 and 0.
        {{{300.0f, 400.0f}, {350.0f}, {301.0f, Inf}}, 300.0f, 400.0f},
        {{{-5.0f, -1.0f}, {-2.0f}, {-3.0f, -Inf}}, -5.0f, -1.0f},
        {{{1e30f, -1e30f}, {0.0f}, {NaN}}, -1e30f, 1e30f},
    };
    for (const Case& c : cases) {
        Image image;
        FillFloat(image, 9, c.planes);
        // No case expects -99, so a GetRange that left its arguments alone would fail the checks.
        float mn = -99, mx = -99;
        image.GetRange(mn, mx);
        EXPECT_EQ(mn, c.min);
        EXPECT_EQ(mx, c.max);
    }
    // A plane with no finite sample contributes 0 and 0.
    Image image;
    FillFloat(image, 4, {{NaN, Inf}, {2.0f}, {3.0f}});
    EXPECT_EQ(image.minValue[0], 0.0f);
    EXPECT_EQ(image.maxValue[0], 0.0f);
}

TEST(ImageStats, DominantLevelFlags)
{
    // The share is taken among the finite samples. {NaN, NaN, NaN, 1} over 20 samples leaves five
    // finite ones, all at 1, hence true; {1, 2} splits ten to ten, hence false, and {NaN, Inf} has
    // no finite sample to dominate.
    struct Case {
        std::vector<float> planes[3];
        bool flags[3];
    } cases[] = {
        // Constant plane: true, however many NaN and infinities surround it.
        {{{100.0f}, {5.0f, NaN, Inf, 5.0f, -Inf}, {1.0f, 2.0f}}, {true, true, false}},
        // 3 of 4 finite samples at one level, extreme outliers elsewhere.
        {{{7.0f, 7.0f, 7.0f, 3e38f}, {-3e38f, 9.0f, 9.0f, 9.0f}, {NaN, NaN, NaN, 1.0f}}, {true, true, true}},
        // Spread evenly: no level holds more than half.
        {{{0.0f, 50.0f, 100.0f, 150.0f}, {-1e6f, 1e6f}, {NaN, Inf}}, {false, false, false}},
    };
    for (const Case& c : cases) {
        Image image;
        FillFloat(image, 20, c.planes);
        // Starting from the opposite of the expected flags turns a flag that is never written into
        // a failure.
        bool f[3] = {!c.flags[0], !c.flags[1], !c.flags[2]};
        image.DominantLevelFlags(f[0], f[1], f[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f[k], c.flags[k]) << "plane " << k;
    }

    // 8-bit: an exact 50/50 split is not more than half; 51 of 100 is.
    Image bytes;
    ASSERT_TRUE(bytes.Allocate(10, 10, BitDepth8, false, false, false));
    std::memset(bytes.plane[0], 10, 100);
    std::memset(bytes.plane[0], 200, 50);
    std::memset(bytes.plane[1], 10, 100);
    std::memset(bytes.plane[1], 200, 51);
    for (int i = 0; i < 100; ++i)
        bytes.plane[2][i] = static_cast<uint8_t>(i);
    bool f0, f1, f2;
    bytes.DominantLevelFlags(f0, f1, f2);
    EXPECT_FALSE(f0);
    EXPECT_TRUE(f1);
    EXPECT_FALSE(f2);

    // 16-bit levels are bins of 64.
    Image words;
    // One plane stands for all three here, so the three flags must agree. 640, 650 and 703 fall
    // into bin 10 and 704 into bin 11; counted as exact values, each would hold only a quarter.
    ASSERT_TRUE(words.Allocate(4, 1, BitDepth16, true, false, false));
    const uint16_t near[4] = {640, 650, 703, 704};
    std::memcpy(words.plane[0], near, sizeof near);
    words.DominantLevelFlags(f0, f1, f2);
    EXPECT_TRUE(f0 && f1 && f2) << "640..703 share one bin: 3 of 4";
}

TEST(ImageStats, WordRangesAreRawAndPixelsAreOnTheCommonScale)
{
    Image image;
    ASSERT_TRUE(image.Allocate(2, 2, BitDepth16, false, true, false));
    const uint16_t values[3][4] = {{257, 65535, 0, 1000}, {5, 6, 7, 8}, {9, 10, 11, 40000}};
    for (int k = 0; k < 3; ++k)
        std::memcpy(image.plane[k], values[k], 8);
    const uint16_t alpha[4] = {65535, 257, 0, 0};
    std::memcpy(image.alphaPlane, alpha, 8);
    image.UpdateFingerprint();
    float mn, mx;
    image.GetRange(mn, mx);
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(mx, 65535.0f);

    float c0, c1, c2, a;
    // 16-bit samples are divided by 257 on the way out, alpha included: 257 reads as 1 and 65535
    // as 255.
    image.GetPixel(0, 0, c0, c1, c2, a);
    EXPECT_FLOAT_EQ(c0, 1.0f);
    EXPECT_FLOAT_EQ(a, 255.0f);
    image.GetPixel(1, 0, c0, c1, c2, a);
    EXPECT_FLOAT_EQ(c0, 255.0f);
    EXPECT_FLOAT_EQ(a, 1.0f);

    Image grey;
    ASSERT_TRUE(grey.Allocate(2, 1, BitDepthFloat, true, false, false));
    FloatPlane(grey, 0)[1] = 42.5f;
    grey.GetPixel(1, 0, c0, c1, c2, a);
    EXPECT_EQ(c2, 42.5f);
    EXPECT_EQ(a, 255.0f) << "no alpha plane";

    float m0 = -1, m1 = -1, m2 = -1;
    image.Mean(m0, m1, m2);
    // The raw mean of 5, 6, 7 and 8 is 6.5, brought to the common scale by the division by 257.
    EXPECT_FLOAT_EQ(m1, 6.5f / 257.0f);
    Image floats;
    FillFloat(floats, 4, {{NaN, 2.0f, 4.0f, Inf}, {1.0f}, {2.0f}});
    floats.Mean(m0, m1, m2);
    EXPECT_EQ(m0, 3.0f) << "non-finite samples left out";
    image.ReleasePixels();
    // The call on the float image left 3 in m0, so the marker is set again before checking that
    // nothing is written.
    m0 = -1;
    image.Mean(m0, m1, m2);
    EXPECT_EQ(m0, -1.0f) << "untouched without pixels";
}

TEST(ImageStats, CachedRangeFollowsTheFingerprint)
{
    Image image;
    ASSERT_TRUE(image.Allocate(100, 100, BitDepth8, true, false, false));
    std::memset(image.plane[0], 20, 10000);
    // A fresh allocation has no statistics yet, fingerprint or not.
    float mn, mx;
    image.GetRange(mn, mx);
    EXPECT_EQ(mx, 20.0f);
    // This write alone does not invalidate the cached range. At 10000 bytes the plane is below the
    // 32768-byte limit, so the next fingerprint reads it whole and byte 77 counts.
    image.plane[0][77] = 250;
    image.GetRange(mn, mx);
    EXPECT_EQ(mx, 20.0f) << "cached until the fingerprint changes";
    image.UpdateFingerprint();
    image.GetRange(mn, mx);
    EXPECT_EQ(mx, 250.0f);
}

TEST(ImageStats, FingerprintUsesWholePlanesUpTo32768Bytes)
{
    Image small;
    ASSERT_TRUE(small.Allocate(128, 128, BitDepth16, false, false, false)); // 32768 bytes
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 32768; ++i)
            small.plane[k][i] = static_cast<uint8_t>(i * (k + 3));
    small.UpdateFingerprint();
    // The fingerprint is 1 plus the checksum of each plane, added in 32 bits with wraparound.
    uint32_t want = 1;
    for (int k = 0; k < 3; ++k)
        want += ComputeChecksum(small.plane[k], 32768);
    EXPECT_EQ(small.contentFingerprint, want);
    small.plane[2][32767] ^= 1;
    small.UpdateFingerprint();
    EXPECT_NE(small.contentFingerprint, want) << "the last byte counts";

    // 32769 bytes: sampled, deterministic, and the first bytes always count.
    Image large;
    // One byte above the limit is enough to switch from hashing whole planes to sampling them,
    // which the inequality with the full sum below confirms.
    ASSERT_TRUE(large.Allocate(32769, 1, BitDepth8, false, false, false));
    for (int k = 0; k < 3; ++k)
        std::memset(large.plane[k], k, 32769);
    large.UpdateFingerprint();
    const uint32_t first = large.contentFingerprint;
    uint32_t whole = 1;
    for (int k = 0; k < 3; ++k)
        whole += ComputeChecksum(large.plane[k], 32769);
    EXPECT_NE(first, whole);
    large.UpdateFingerprint();
    EXPECT_EQ(large.contentFingerprint, first);
    large.plane[0][0] = 99;
    large.UpdateFingerprint();
    EXPECT_NE(large.contentFingerprint, first);
}

} // namespace
