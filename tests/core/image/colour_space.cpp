// The three colour spaces: the worked values, round trips, in-place use, the
// vector/tail split of the YCrCb forward conversion and the fixed tables.

#include "core/image/ColourSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Three separate channel planes of equal length, zero-filled at first; the conversions take a
// pointer to each plane.
struct Planes {
    std::vector<float> c[3];
    explicit Planes(size_t n) : c{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)} {}
};

// Converts into new planes through the function table. `space` indexes the table unchecked, so it
// must be a valid space, and the length is taken from the first plane, so the other two must match
// it.
Planes Forward(int space, const Planes& in)
{
    Planes out(in.c[0].size());
    ColourSpaceTable.forward[space](in.c[0].data(), in.c[1].data(), in.c[2].data(), out.c[0].data(),
                                    out.c[1].data(), out.c[2].data(), static_cast<int64_t>(in.c[0].size()));
    return out;
}

// The way back, with the same preconditions as Forward.
Planes Inverse(int space, const Planes& in)
{
    Planes out(in.c[0].size());
    ColourSpaceTable.inverse[space](in.c[0].data(), in.c[1].data(), in.c[2].data(), out.c[0].data(),
                                    out.c[1].data(), out.c[2].data(), static_cast<int64_t>(in.c[0].size()));
    return out;
}

// With the same pixel in every element, a difference between results can only come from the
// position, that is from the vector body or the tail.
Planes Constant(size_t n, float r, float g, float b)
{
    Planes p(n);
    for (size_t i = 0; i < n; ++i) {
        p.c[0][i] = r;
        p.c[1][i] = g;
        p.c[2][i] = b;
    }
    return p;
}

TEST(ColourSpace, WorkedValues)
{
    // For grey in space 1 the luma is 100 and both differences are zero, which leaves the 127.5
    // offset. In space 2 the first channel is the mean and the others weigh their own colour by
    // 1/2 and the other two by -1/4: (30, 60, 90) gives 60, then 15 - 15 - 22.5 + 127.5 = 105,
    // then -7.5 - 15 + 45 + 127.5 = 150.
    struct Case {
        int space;
        float rgb[3];
        float want[3];
        float tolerance;
    } cases[] = {
        {0, {12.5f, 200.0f, 0.25f}, {12.5f, 200.0f, 0.25f}, 0.0f},
        {1, {100, 100, 100}, {100, 127.5f, 127.5f}, 2e-5f},
        {2, {255, 0, 0}, {85, 255, 63.75f}, 0.0f},
        {2, {30, 60, 90}, {60, 105, 150}, 0.0f},
    };
    // Five elements: four through the vector body, one through the tail.
    for (const Case& c : cases) {
        Planes in = Constant(5, c.rgb[0], c.rgb[1], c.rgb[2]);
        Planes out = Forward(c.space, in);
        Planes back = Inverse(c.space, out);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k) {
                // A tolerance of 2e-5 becomes 2e-3 here, while zero demands the exact value.
                EXPECT_NEAR(out.c[k][i], c.want[k], c.tolerance * 100) << "space " << c.space << " channel " << k;
                EXPECT_NEAR(back.c[k][i], c.rgb[k], 1e-3) << "space " << c.space << " channel " << k;
            }
    }
    // Space 2 restores (255, 0, 0) exactly.
    Planes red = Inverse(2, Forward(2, Constant(3, 255, 0, 0)));
    EXPECT_EQ(red.c[0][0], 255.0f);
    EXPECT_EQ(red.c[1][0], 0.0f);
    EXPECT_EQ(red.c[2][0], 0.0f);
}

TEST(ColourSpace, RoundTripWithinOneThousandth)
{
    // The extremes of the chroma range first: they show any error of the
    // inverse coefficients most.
    for (int space = 0; space < ColourSpaceCount; ++space) {
        for (float g : {0.0f, 255.0f}) {
            // g = 0 gives magenta (255, 0, 255) and g = 255 gives green (0, 255, 0), opposite ends
            // of both chroma channels.
            Planes in = Constant(5, 255.0f - g, g, 255.0f - g);
            Planes back = Inverse(space, Forward(space, in));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back.c[k][4], in.c[k][4], 1e-3) << "space " << space << " channel " << k;
        }
    }
    // The fixed seed repeats the same values on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.0f, 255.0f);
    for (int space = 0; space < ColourSpaceCount; ++space) {
        // The lengths cover no elements, fewer than one vector of four, whole vectors, and vectors
        // with a remainder: 13 is three vectors and one over, 67 is sixteen and three over.
        for (size_t n : {0, 1, 3, 4, 5, 8, 13, 67}) {
            Planes in(n);
            for (auto& plane : in.c)
                for (float& v : plane)
                    v = dist(rng);
            Planes back = Inverse(space, Forward(space, in));
            // ASSERT stops at the first bad element, which keeps a broken conversion from printing
            // one failure per value.
            for (size_t i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(back.c[k][i], in.c[k][i], 1e-3) << "space " << space << " n " << n;
            if (space == 0) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(back.c[k], in.c[k]) << "space 0 copies exactly";
            }
        }
    }
}

TEST(ColourSpace, ForwardBodyAndTailUseTheirOwnScaleConstants)
{
    // Element 4 goes through the tail, whose Cr and Cb scales are one unit in
    // the last place above the vector body's.
    Planes in = Constant(5, 200.0f, 10.0f, 50.0f);
    Planes out = Forward(1, in);
    // Built up in the order red, green, blue and rounded to float on the way, since the checks
    // below want bit-equal results and another order of adding may round differently. The
    // hexadecimal literals give the weights exactly. Here luma is about 59.78 + 5.87 + 5.73 =
    // 71.37.
    float luma = 0x1.3212d8p-2f * 200.0f;
    luma = luma + 0x1.2c56d6p-1f * 10.0f;
    luma = luma + 0x1.d4fdf4p-4f * 50.0f;
    for (int i = 0; i < 5; ++i) {
        const bool tail = i == 4;
        EXPECT_EQ(out.c[0][i], luma);
        // About (200 - 71.37) * 0.7132 + 127.5 = 219.2. The two scales differ only in the last
        // bit, so a tolerance would hide which one was used.
        EXPECT_EQ(out.c[1][i], (200.0f - luma) * (tail ? 0x1.6d23f8p-1f : 0x1.6d23f6p-1f) + 127.5f);
        EXPECT_EQ(out.c[2][i], (50.0f - luma) * (tail ? 0x1.211a2ap-1f : 0x1.211a28p-1f) + 127.5f);
    }
}

TEST(ColourSpace, ConversionsRunInPlace)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(0.0f, 255.0f);
    for (int space = 0; space < ColourSpaceCount; ++space) {
        // Eleven elements are two vectors of four and a tail of three, so both paths are run in
        // place.
        Planes in(11);
        for (auto& plane : in.c)
            for (float& v : plane)
                v = dist(rng);
        // Taken with separate output planes before anything is overwritten, as the reference for
        // the in-place run.
        Planes want = Forward(space, in);
        Planes inPlace = in;
        // Input and output are the same planes, so a conversion must read all three channels of an
        // element before it stores any of them.
        ColourSpaceTable.forward[space](inPlace.c[0].data(), inPlace.c[1].data(), inPlace.c[2].data(),
                                        inPlace.c[0].data(), inPlace.c[1].data(), inPlace.c[2].data(), 11);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(inPlace.c[k], want.c[k]) << "space " << space;
        Planes wantBack = Inverse(space, want);
        // Carries on from the planes just converted in place, which match `want`, so the result
        // can be compared exactly with wantBack.
        ColourSpaceTable.inverse[space](inPlace.c[0].data(), inPlace.c[1].data(), inPlace.c[2].data(),
                                        inPlace.c[0].data(), inPlace.c[1].data(), inPlace.c[2].data(), 11);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(inPlace.c[k], wantBack.c[k]) << "space " << space;
    }
}

TEST(ColourSpace, NoiseMatricesNamesAndFlags)
{
    // Each row holds the squares of one output channel's weights for R, G and B, rounded: in space
    // 2 a weight of 1/3 gives 0.111, 1/2 gives 0.25 and 1/4 gives 0.0625. Squaring drops the
    // signs, as fits variances of independent noise.
    const float want[3][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {0.0893f, 0.344f, 0.0131f, 0.25f, 0.175f, 0.0066f, 0.0284f, 0.1096f, 0.25f},
        {0.111f, 0.111f, 0.111f, 0.25f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.25f},
    };
    for (int space = 0; space < ColourSpaceCount; ++space) {
        float m[9];
        ColourSpaceTable.noiseMatrix[space](m);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(m[i], want[space][i]) << space << "," << i;
    }
    EXPECT_STREQ(ColourSpaceInfos[0].name, "RGB");
    EXPECT_STREQ(ColourSpaceInfos[1].name, "YCrCb");
    EXPECT_STREQ(ColourSpaceInfos[2].name, "YCrCb Symmetric");
    EXPECT_STREQ(ColourSpaceInfos[0].channels[1].channelName, "Green");
    EXPECT_STREQ(ColourSpaceInfos[0].channels[2].channelAbbrev, "B");
    EXPECT_STREQ(ColourSpaceInfos[2].channels[1].channelName, "Cr");
    const uint8_t crColour[4] = {255, 128, 128, 0};
    EXPECT_EQ(std::memcmp(ColourSpaceInfos[1].displayColour[1], crColour, 4), 0);
    // The entries checked are 1 for an RGB channel and for luma, and 0 for the chroma channels.
    EXPECT_EQ(ColourSpaceChannelFlags[0][2], 1);
    EXPECT_EQ(ColourSpaceChannelFlags[1][0], 1);
    EXPECT_EQ(ColourSpaceChannelFlags[1][1], 0);
    EXPECT_EQ(ColourSpaceChannelFlags[2][2], 0);
    // Valid spaces run from 0 to 2, so the values just outside both ends are refused.
    EXPECT_FALSE(IsValidColourSpace(3));
    EXPECT_FALSE(IsValidColourSpace(-1));
    EXPECT_TRUE(IsValidColourSpace(2));
}

} // namespace
