// The worked examples of the GPU steps, run on PoCL: small planes whose
// results are known by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/GPUFilterKernels.h"
#include "gpu/steps/GPUColourSteps.h"
#include "gpu/steps/GPUDirectionSteps.h"
#include "gpu/steps/GPUElementwiseSteps.h"
#include "gpu/steps/GPUResampleSteps.h"
#include "gpu/support/GPUStepRig.h"

namespace {

using namespace GPUStepRig;

// Runs the steps on a real OpenCL device. Buffers made by the helpers below have no owner in the
// tests; TearDown frees them together.
class GPUStepExamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so its two
        // calls must also work when Start has failed.
        if (!Start())
            GTEST_SKIP() << "no OpenCL device on PoCL";
    }
    void TearDown() override
    {
        // Undoes changes such as the direction kernel limits set in the diagonal test, which would
        // otherwise steer the tests that follow.
        RestoreConfig();
        FreeAll();
    }
};

template <class T>
GPUBufferRef Put(const std::vector<T>& v)
{
    return GPUBufferRef{Upload(v), 0};
}

// The fill marks output elements that a step has not written; -1 differs from most of the results
// expected below.
GPUBufferRef Floats(std::size_t n, float fill = -1.0f)
{
    return Put(std::vector<float>(n, fill));
}

// The offset is passed on in floats, not bytes, as it is stored in the ref.
std::vector<float> Get(GPUBufferRef r, std::size_t n)
{
    return Download<float>(r.handle, n, std::size_t(r.offset));
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tol, const char* what)
{
    // The size check must stop the helper, because the loop indexes both vectors with one counter.
    // ASSERT_EQ returns from this function alone; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

TEST_F(GPUStepExamples, HalvingAFiveByThreePlane)
{
    // Column 4 and row 2 hold NaN: they must not be read.
    const float x = NAN;
    // A 5 by 3 plane halves to 2 by 1, as the odd column and row are dropped. The results are the
    // means of two blocks: (1+2+5+6)/4 = 3.5 and (3+4+7+8)/4 = 5.5.
    const std::vector<float> src = {1, 2, 3, 4, x, 5, 6, 7, 8, x, x, x, x, x, x};
    const GPUBufferRef dst = Floats(2);
    GPUDownsample2x(Put(src), dst, 5, 3);
    EXPECT_EQ(Get(dst, 2), (std::vector<float>{3.5f, 5.5f}));
}

TEST_F(GPUStepExamples, DoublingTwoSamplesWithOddFlags)
{
    const float a = 4, b = 8;
    // For 4 and 8 the row is 4, 5, 7, 8, 8. Inner samples mix their two neighbours 3 to 1, the
    // outer ones copy the edge, and the odd width adds one more copy of the last. These values are
    // exact in binary, which allows the comparison without a tolerance.
    const std::vector<float> row = {a, 0.75f * a + 0.25f * b, 0.25f * a + 0.75f * b, b, b};
    for (const bool oddHeight : {false, true}) {
        const int rows = oddHeight ? 3 : 2;
        const GPUBufferRef dst = Floats(std::size_t(5 * rows));
        GPUUpsample2x(Put(std::vector<float>{a, b}), dst, 2, 1, true, oddHeight);
        std::vector<float> want;
        // With a single source row there is nothing to mix vertically, so the two or three output
        // rows are the same.
        for (int r = 0; r < rows; ++r)
            want.insert(want.end(), row.begin(), row.end());
        EXPECT_EQ(Get(dst, want.size()), want) << oddHeight;
    }
}

TEST_F(GPUStepExamples, IndexDoublingTwoByTwoIntoFiveByFive)
{
    // Indices are repeated rather than mixed, since a value between two plane numbers would mean
    // nothing. Each one fills a 2 by 2 block, and the odd flags repeat the last column and row
    // once more.
    const std::vector<std::uint8_t> want = {1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4,
                                            3, 3, 4, 4, 4, 3, 3, 4, 4, 4};
    const GPUBufferRef d8 = Put(std::vector<std::uint8_t>(25, 0));
    GPUUpsampleIndex2x8(Put(std::vector<std::uint8_t>{1, 2, 3, 4}), d8, 2, 2, true, true);
    EXPECT_EQ(Download<std::uint8_t>(d8.handle, 25), want);
    const GPUBufferRef d32 = Put(std::vector<std::int32_t>(25, 0));
    GPUUpsampleIndex2x32(Put(std::vector<std::int32_t>{1, 2, 3, 4}), d32, 2, 2, true, true);
    EXPECT_EQ(Download<std::int32_t>(d32.handle, 25), std::vector<std::int32_t>(want.begin(), want.end()));
}

TEST_F(GPUStepExamples, RowMeansMirrorAtTheEnds)
{
    const GPUBufferRef d4 = Floats(4);
    GPUBoxFilterH(Put(std::vector<float>{1, 2, 3, 4}), d4, 4, 1, 1);
    // The mirror doesn't repeat the edge sample: the first mean is (2+1+2)/3 = 5/3, where a
    // repeated edge would give 4/3. The last is (3+4+3)/3 = 10/3.
    ExpectNear(Get(d4, 4), {5.0f / 3, 2, 3, 10.0f / 3}, 1e-6f, "radius 1");
    const GPUBufferRef d5 = Floats(5);
    GPUBoxFilterH(Put(std::vector<float>{1, 2, 3, 4, 5}), d5, 5, 1, 2);
    const std::vector<float> got = Get(d5, 5);
    // With radius 2 the first window is 3, 2, 1, 2, 3, with sum 11 and mean 2.2; the last is 3, 4,
    // 5, 4, 3, with sum 19 and mean 3.8.
    EXPECT_NEAR(got[0], 2.2f, 1e-6f);
    EXPECT_NEAR(got[4], 3.8f, 1e-6f);
    // Constant columns stay as they are under the vertical mean.
    std::vector<float> columns(12 * 9);
    // The value depends on the column alone, so any mix of rows gives it back, while a step that
    // strayed into a neighbouring column would be off by at least a fraction of 3.
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i] = float(i % 12) * 3.0f;
    const GPUBufferRef dv = Floats(columns.size());
    GPUBoxFilterV(Put(columns), dv, 12, 9, 4);
    ExpectNear(Get(dv, columns.size()), columns, 1e-5f, "constant columns");
}

TEST_F(GPUStepExamples, QuarterTurnDiagonalsOnAThreeByThreePlane)
{
    // Powers of two make each sum name the samples in it, so a wrong sample can't give the right
    // mean by chance.
    const std::vector<float> src = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    // (column, row): the main diagonal (0,0) (1,1) (2,2); the short ones
    // (1,0) (2,1) and (0,1) (1,2); the corners (2,0) and (0,2) alone.
    const float d0 = src[0], d1 = src[4], d2 = src[8];
    const float u = (src[1] + src[5]) / 2, l = (src[3] + src[7]) / 2;
    // Lines are cut off at the border here, not mirrored as in the row means: the first corner is
    // (1+16)/2 = 8.5 and the centre (1+16+256)/3 = 91. The short diagonals give (2+32)/2 = 17 and
    // (8+128)/2 = 68, and the lone corners keep 4 and 64.
    const std::vector<float> want = {(d0 + d1) / 2, u, src[2], l, (d0 + d1 + d2) / 3, u, src[6], l, (d1 + d2) / 2};
    for (const int kernel : {54, 55}) {
        // A limit far above the 9 pixels selects kernel 54, and a limit of 0 selects 55. Both
        // limits are set alike, so the choice holds whichever of them applies to the radius. The
        // angle is a quarter of pi.
        Config().dirSmallPlanePixels = kernel == 54 ? 1u << 20 : 0;
        Config().dirSmallPlanePixelsR2 = kernel == 54 ? 1u << 20 : 0;
        const GPUBufferRef dst = Floats(9);
        GPUBoxFilterDirectional(Put(src), dst, 3, 3, 1, 0.7853982f);
        ExpectNear(Get(dst, 9), want, 1e-4f, kernel == 54 ? "kernel 54" : "kernel 55");
    }
}

TEST_F(GPUStepExamples, ColourValues)
{
    const GPUBufferRef r = Put(std::vector<float>{255, 0, 100}), g = Put(std::vector<float>{255, 0, 50}),
                       b = Put(std::vector<float>{255, 0, 200});
    const GPUBufferRef y = Floats(3), cr = Floats(3), cb = Floats(3);
    GPURGBToYCrCb(r, g, b, y, cr, cb, 3);
    // Greys show the fixed points: equal components keep their value as Y and give 127.5, the
    // middle of 0 to 255, for both differences. In the third pixel red and blue lie above Y, so Cr
    // and Cb lie above 127.5.
    ExpectNear(Get(y, 3), {255, 0, 82.12f}, 0.01f, "Y");
    ExpectNear(Get(cr, 3), {127.5f, 127.5f, 140.25f}, 0.01f, "Cr");
    ExpectNear(Get(cb, 3), {127.5f, 127.5f, 194.06f}, 0.01f, "Cb");
    // Back in place: green returns too (the inverse undoes the luminance
    // weights exactly, not to four decimals).
    GPUYCrCbToRGB(y, cr, cb, y, cr, cb, 3);
    // The outputs were written over the inputs, so y now holds red, cr green and cb blue.
    ExpectNear(Get(y, 3), {255, 0, 100}, 1e-3f, "R");
    ExpectNear(Get(cr, 3), {255, 0, 50}, 1e-3f, "G");
    ExpectNear(Get(cb, 3), {255, 0, 200}, 1e-3f, "B");

    const GPUBufferRef r2 = Put(std::vector<float>{90}), g2 = Put(std::vector<float>{120}),
                       b2 = Put(std::vector<float>{150});
    const GPUBufferRef s0 = Floats(1), s1 = Floats(1), s2 = Floats(1);
    GPURGBToYCrCbSymmetric(r2, g2, b2, s0, s1, s2, 1);
    // The first output, 120, is the mean of 90, 120 and 150; the other two lie 22.5 below and
    // above 127.5.
    ExpectNear({Get(s0, 1)[0], Get(s1, 1)[0], Get(s2, 1)[0]}, {120, 105, 150}, 1e-4f, "symmetric");
    GPUYCrCbSymmetricToRGB(s0, s1, s2, s0, s1, s2, 1);
    ExpectNear({Get(s0, 1)[0], Get(s1, 1)[0], Get(s2, 1)[0]}, {90, 120, 150}, 1e-4f, "symmetric back");

    // A copy onto itself changes nothing.
    GPUCopyPlanes3(r, g, b, r, g, b, 3);
    EXPECT_EQ(Get(g, 3), (std::vector<float>{255, 0, 50}));
}

TEST_F(GPUStepExamples, NoiseMapsWithIdentityCoefficients)
{
    // Entry k of every table holds k + 1000 j, so an output names its entry.
    std::vector<float> tables[3];
    for (int j = 0; j < 3; ++j) {
        tables[j].resize(4 * 257);
        for (int k = 0; k < 4 * 257; ++k)
            tables[j][std::size_t(k)] = float(k + 1000 * j);
        // The size is in bytes: 4 rows of 257 floats make 4112. The table number j goes in as the
        // second argument.
        FilterKernelSets[1]->uploadConstants(tables[j].data(), j, 4 * 257 * 4);
    }
    // With the identity, output j takes its value from table j alone, so the number read back
    // shows the table, the row and the level.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const GPUBufferRef i0 = Put(std::vector<float>{127.5f, 300, -3, 0.4f}),
                       i1 = Put(std::vector<float>{0, 255, 128.5f, 12}), i2 = Put(std::vector<float>{7, 7, 7, 7});
    const GPUBufferRef o0 = Floats(4), o1 = Floats(4), o2 = Floats(4);
    GPUNoiseLevelMaps(i0, i1, i2, o0, o1, o2, identity, 2, 4);
    EXPECT_EQ(Get(o0, 4), (std::vector<float>{514 + 128, 514 + 255, 514, 514}));
    EXPECT_EQ(Get(o1, 4), (std::vector<float>{1514, 1514 + 255, 1514 + 128, 1514 + 12}));
    // 2000 for the third table, 514 for the row and 7 for the level make 2521.
    EXPECT_EQ(Get(o2, 4), (std::vector<float>{2521, 2521, 2521, 2521}));
}

TEST_F(GPUStepExamples, DirectionChoiceAndMerge)
{
    // Three pixels, planes 4 apart: (0.2, 0.5, 0.5), (0.5, 0.2, 0.3),
    // (-1, -2, -3).
    const std::vector<float> planes = {0.2f, 0.5f, -1, 0, 0.5f, 0.2f, -2, 0, 0.5f, 0.3f, -3, 0};
    const GPUBufferRef gp = Put(planes), maximum = Floats(3);
    // The starting value 9 is no plane number, so the zeros expected below must have been written
    // by the step.
    const GPUBufferRef index = Put(std::vector<std::uint8_t>(4, 9));
    GPUMaxDirection8(gp, index, maximum, 3, 4, 3);
    // In pixel 0 planes 1 and 2 tie at 0.5 and the later one wins. In pixel 2 all values are
    // negative, so the maximum stays at its floor of 0 and the index at 0.
    EXPECT_EQ(Get(maximum, 3), (std::vector<float>{0.5f, 0.5f, 0}));
    EXPECT_EQ(Download<std::uint8_t>(index.handle, 3), (std::vector<std::uint8_t>{2, 0, 0}));

    // Eight planes rising: the 32-bit index of the last is 7.
    std::vector<float> eight(8 * 4);
    for (int d = 0; d < 8; ++d)
        eight[std::size_t(4 * d)] = float(d);
    const GPUBufferRef i32 = Put(std::vector<std::int32_t>(4, 0));
    GPUMaxDirection32(Put(eight), i32, Floats(1), 1, 4, 8);
    EXPECT_EQ(Download<std::int32_t>(i32.handle, 1)[0], 7);

    // Gathers: index 2 takes plane 2, index 0 everywhere plane 0.
    const GPUBufferRef out = Floats(3);
    GPUGatherByDirection32(Put(std::vector<std::int32_t>{2, 2, 2}), gp, out, 4, 3);
    // Gathering returns the stored value as it is: pixel 2 gives -3 here, although the maximum
    // step reported 0 for it.
    EXPECT_EQ(Get(out, 3), (std::vector<float>{0.5f, 0.3f, -3}));
    GPUGatherByDirection8(Put(std::vector<std::uint8_t>{0, 0, 0, 0}), gp, out, 4, 3);
    EXPECT_EQ(Get(out, 3), (std::vector<float>{0.2f, 0.5f, -1}));

    // Merge: coarse 1, index 3, weight 0.5, planes(1) = 0.4.
    std::vector<float> four(16, 0.0f);
    four[4] = 0.4f;
    // The carried plane's value is raised by the weight: (1 + 0.5) * 0.4 = 0.6. Entry 4 is pixel 0
    // of plane 1, as the planes lie 4 apart.
    const float merged = (0.5f + 1.0f) * 0.4f;
    for (const float before : {0.55f, merged}) {
        const GPUBufferRef coarse = Put(std::vector<std::uint8_t>{1, 0, 0, 0});
        const GPUBufferRef idx = Put(std::vector<std::uint8_t>{3, 0, 0, 0});
        const GPUBufferRef mx = Put(std::vector<float>{before});
        GPUMergeCoarseDirection8(coarse, Put(std::vector<float>{0.5f}), idx, mx, Put(four), 4, 1);
        // 0.55 loses to 0.6, so the maximum and the index are replaced. An equal maximum is kept,
        // which fixes the comparison as strict.
        const bool wins = before < merged;
        EXPECT_EQ(Get(mx, 1)[0], wins ? merged : before);
        EXPECT_EQ(Download<std::uint8_t>(idx.handle, 1)[0], wins ? 1 : 3);
        // The carried plane becomes the index from before the merge, 3, whether or not it won.
        EXPECT_EQ(Download<std::uint8_t>(coarse.handle, 1)[0], 3);
    }
}

TEST_F(GPUStepExamples, ElementwiseExamples)
{
    const GPUBufferRef src = Put(std::vector<float>{0.0f, 0.75f, 1.0f, 1.25f, 2.0f});
    const GPUBufferRef dst = Floats(5);
    GPUScaleOffsetClamp(src, dst, 5, -2.0f, 2.5f, 0.0f, 1.0f);
    // Before clamping, -2x + 2.5 gives 2.5, 1, 0.5, 0 and -1.5; the first and last are cut to 1
    // and 0.
    EXPECT_EQ(Get(dst, 5), (std::vector<float>{1, 1, 0.5f, 0, 0}));
    // lo above hi: hi everywhere.
    GPUScaleOffsetClamp(src, dst, 5, -2.0f, 2.5f, -1.0f, -2.0f);
    EXPECT_EQ(Get(dst, 5), (std::vector<float>(5, -2.0f)));

    const GPUBufferRef a = Put(std::vector<float>{3, 3, -6}), b = Put(std::vector<float>{1, 8, -8});
    const GPUBufferRef c = Floats(3);
    GPUSoftLimit(a, b, c, 3, 2.0f);
    // The second input is the magnitude tested against 2. At 1 the value passes unchanged; at 8
    // and -8 it is scaled by 2/8, so 3 becomes 0.75 and -6 becomes -1.5.
    EXPECT_EQ(Get(c, 3), (std::vector<float>{3, 0.75f, -1.5f}));

    GPUDivideEps(a, Put(std::vector<float>{0, 0, 0}), c, 3, 0.0001f);
    // The small constant is added to the divisor, so a zero divisor gives a large finite value
    // with the sign of the numerator.
    EXPECT_EQ(Get(c, 3), (std::vector<float>{3 / 0.0001f, 3 / 0.0001f, -6 / 0.0001f}));

    GPUScaleOffset(Put(std::vector<float>{-31.875f, 31.875f}), c, 2, 4.0f, 127.5f);
    EXPECT_EQ(Get(c, 2), (std::vector<float>{0, 255}));
    GPUScaleOffset(Put(std::vector<float>{0.25f}), c, 1, -1.0f, 1.0f);
    EXPECT_EQ(Get(c, 1)[0], 0.75f);

    // A fill writes exactly n floats from the offset on.
    const GPUBufferRef buf{Upload(std::vector<float>(12, -1.0f)), 4};
    // Offset 4 and count 5 cover elements 4 to 8; the -1 on both sides shows that neither
    // neighbour was touched.
    GPUFill(buf, 5, 1.0f);
    EXPECT_EQ(Download<float>(buf.handle, 12),
              (std::vector<float>{-1, -1, -1, -1, 1, 1, 1, 1, 1, -1, -1, -1}));
}

}  // namespace
