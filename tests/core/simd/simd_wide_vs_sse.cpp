// The AVX2 loops against the SSE2 ones: every routine with a wide path is run
// with the wide loops off and on, on random data with NaN, infinities, zeros,
// denormals and huge values sprinkled in, at lengths that end in every
// position of a group of eight and at unaligned starts. The outputs must be
// the same bytes (NaN payloads included): the filter's result may not
// depend on the CPU it runs on.

#include "core/image/PixelOps.h"
#include "core/simd/SimdArray.h"
#include "core/simd/SimdWide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// Fixture for the comparisons. A machine without AVX2 skips the test bodies, since there would be
// no second path to compare with.
class WidePaths : public testing::Test {
protected:
    void SetUp() override
    {
        if (!SimdWide::Supported())
            GTEST_SKIP() << "this CPU has no AVX2";
    }
    // A failing ASSERT returns from the test at once, possibly while the wide loops are off.
    // Turning them on here keeps that from changing the path later tests run on.
    void TearDown() override { SimdWide::Enable(true); }
};

// Draws n values uniformly between -spread and spread, with about one in five replaced by a
// special value. The generator advances across calls, so two samples in a row differ.
std::vector<float> Sample(std::mt19937& rng, size_t n, float spread)
{
    std::uniform_real_distribution<float> dist(-spread, spread);
    std::uniform_int_distribution<int> pick(0, 39);
    // 1e-40f lies below the smallest normal float, about 1.18e-38, so it is a denormal. The two
    // values of magnitude 3e38 are just under the float limit of about 3.4e38, so squaring or
    // doubling them overflows.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 1e-40f, -3e38f, 3e38f};
    std::vector<float> v(n);
    for (float& x : v) {
        // pick gives 0 to 39 and the values 0 to 7 index the specials: 8 draws of 40, or one in
        // forty for each special.
        const int k = pick(rng);
        x = k < 8 ? specials[k] : dist(rng);
    }
    return v;
}

// Runs `fill(out)` with the wide loops off and on; the two outputs must match.
template <class T>
void ExpectSame(const std::function<void(std::vector<T>&)>& fill, size_t size, const char* what, int length)
{
    // Both buffers start as 7s, so an element that one path writes and the other leaves alone
    // shows up as a difference. That covers writes outside the requested range as long as they
    // stay within size.
    std::vector<T> narrow(size, T(7)), wide(size, T(7));
    SimdWide::Enable(false);
    fill(narrow);
    SimdWide::Enable(true);
    fill(wide);
    // Compares bytes because float equality would reject equal NaNs and accept 0.0 against -0.0. A
    // failure returns from this helper only, so the caller's loops go on to the next case.
    ASSERT_EQ(0, std::memcmp(narrow.data(), wide.data(), size * sizeof(T))) << what << ", length " << length;
}

using Unary = std::function<void(const float*, float*, int64_t)>;
using Binary = std::function<void(const float*, const float*, float*, int64_t)>;

TEST_F(WidePaths, ElementWiseRoutines)
{
    const Unary unary[] = {
        [](const float* a, float* o, int64_t n) { SquareArray(a, o, n); },
        [](const float* a, float* o, int64_t n) { SqrtAbsArray(a, o, n); },
        [](const float* a, float* o, int64_t n) { RsqrtAbsArray(a, o, n); },
        [](const float* a, float* o, int64_t n) { ScaledSqrtAbsArray(a, o, n, 0.37f); },
        [](const float* a, float* o, int64_t n) { ReciprocalArray(a, o, n); },
        [](const float* a, float* o, int64_t n) { ScaleArray(a, o, n, -1.5f); },
        [](const float* a, float* o, int64_t n) { AffineArray(a, o, n, 4.0f, 127.5f); },
        [](const float* a, float* o, int64_t n) { AffineClampArray(a, o, n, -0.3f, 2.5f, 0.0f, 1.0f); },
        [](const float* a, float* o, int64_t n) { AbsArray(a, o, n); },
    };
    // MultiplyAddArrays gets a as both its first and third input, which lets a three-input routine
    // fit the two-input signature.
    const Binary binary[] = {
        [](const float* a, const float* b, float* o, int64_t n) { MultiplyArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { MultiplyAddArrays(a, b, a, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { DivideByOffsetArray(a, b, o, n, 0.0001f); },
        [](const float* a, const float* b, float* o, int64_t n) { DivideArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { SubtractArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { AddArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { AddScaledArray(a, b, o, n, 0.75f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitByMagnitude(a, b, o, n, 3.0f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitByMagnitude(a, b, o, n, 1e30f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitDeviation(a, b, o, n, 2.0f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitDeviation(a, b, o, n, -1.0f); },
    };
    std::mt19937 rng(20261217);
    // Modulo eight these lengths leave 0, 1, 4 or 7, so there are runs with no full group, with
    // full groups only and with a remainder after them.
    for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 63, 64, 100, 257}) {
        for (int offset : {0, 1, 3}) {
            // The 16 spare elements leave room for the offset and a margin after the end. With
            // offset 3 there are 3 elements before the output range and 13 after it, and they are
            // compared too.
            const size_t size = static_cast<size_t>(length + 16);
            const std::vector<float> a = Sample(rng, size, 10.0f);
            const std::vector<float> b = Sample(rng, size, 10.0f);
            int k = 0;
            for (const Unary& f : unary) {
                // The length in the failure message also carries the routine's number: 1710 means
                // length 17 and routine 10, the second binary one, since the unary ones take 0 to
                // 8.
                ExpectSame<float>([&](std::vector<float>& o) { f(a.data() + offset, o.data() + offset, length); },
                                  size, "unary routine", length * 100 + k++);
            }
            for (const Binary& f : binary) {
                ExpectSame<float>(
                    [&](std::vector<float>& o) { f(a.data() + offset, b.data() + offset, o.data() + offset, length); },
                    size, "binary routine", length * 100 + k++);
            }
        }
    }
}

// The plane-wide box means keep the running sums of the per-strip routines
// they replace, on both paths, for every radius up to the plane's side.
TEST_F(WidePaths, PlaneBoxMeansMatchTheStripRoutines)
{
    std::mt19937 rng(77);
    const int64_t sizes[][2] = {{8, 8}, {13, 9}, {16, 21}, {37, 19}, {104, 33}, {5, 40}};
    for (const auto& size : sizes) {
        const int64_t w = size[0], h = size[1];
        const std::vector<float> src = Sample(rng, static_cast<size_t>(w * h), 50.0f);
        std::vector<float> scratch(static_cast<size_t>(16 * w + 16));
        // The radius stays below the shorter side and below 6: a plane of 5 by 40 gets 1 to 4, one
        // of 8 by 8 gets 1 to 5.
        for (int64_t r = 1; r < std::min<int64_t>(std::min(w, h), 6); ++r) {
            const float scale = 1.0f / static_cast<float>(2 * r + 1);
            // Columns: groups of four as the strip routine, the reference.
            std::vector<float> ref(static_cast<size_t>(w * h), 0.0f);
            int64_t x = 0;
            // Only whole groups of four columns get a reference. For width 13 the loop stops at x
            // = 12 and column 12 keeps its zeros.
            for (; x + 4 <= w; x += 4)
                BoxMeanColumns4(src.data() + x, ref.data() + x, ref.data() + x + (h - 1) * w, r, w, h, scale);
            for (bool wide : {false, true}) {
                SimdWide::Enable(wide);
                std::vector<float> out(static_cast<size_t>(w * h), 0.0f);
                BoxMeanColumnsPlane(src.data(), out.data(), w, h, r, scale, scratch.data());
                // Compares row by row because the columns past the last group of four have no
                // reference. Width 13 masks to 12, so 48 bytes of each row are checked.
                for (int64_t y = 0; y < h; ++y)
                    ASSERT_EQ(0, std::memcmp(ref.data() + y * w, out.data() + y * w, 4 * (w & ~int64_t(3))))
                        << "columns " << w << " x " << h << " r " << r << " wide " << wide;
            }
            // Rows: three at a time as the strip routine, the reference.
            std::fill(ref.begin(), ref.end(), 0.0f);
            int64_t y = 0;
            for (; y + 3 <= h; y += 3)
                BoxMeanRows3(src.data() + y * w, ref.data() + y * w, w, r, w, scale);
            for (bool wide : {false, true}) {
                SimdWide::Enable(wide);
                std::vector<float> out(static_cast<size_t>(w * h), 0.0f);
                BoxMeanRowsPlane(src.data(), out.data(), w, h, r, scale, scratch.data());
                // Only the rows in whole groups of three have a reference. For 8 by 8, y ends at
                // 6, so 48 floats or 192 bytes are compared in one go.
                ASSERT_EQ(0, std::memcmp(ref.data(), out.data(), 4 * static_cast<size_t>(y * w)))
                    << "rows " << w << " x " << h << " r " << r << " wide " << wide;
            }
        }
    }
}

TEST_F(WidePaths, WindowRoutines)
{
    std::mt19937 rng(91);
    for (int length : {2, 3, 9, 12, 17, 24, 33, 104}) {
        const size_t size = static_cast<size_t>(8 * length + 16);
        const std::vector<float> a = Sample(rng, size, 10.0f);
        ExpectSame<float>([&](std::vector<float>& o) { BoxMean3Tap(a.data() + 1, o.data() + 1, length, 0.3333f); },
                          size, "BoxMean3Tap", length);
        for (int64_t planes : {1, 4, 8}) {
            std::vector<uint8_t> iNarrow(size, 9), iWide(size, 9);
            ExpectSame<float>(
                [&](std::vector<float>& o) {
                    // ExpectSame compares only the float output, so the indexes go to one of two
                    // arrays outside it. The choice rests on ExpectSame having set the switch just
                    // before it calls this.
                    ArgMaxAcrossPlanes(a.data(), length, planes, o.data(), (SimdWide::Enabled() ? iWide : iNarrow).data(),
                                       length);
                },
                size, "ArgMaxAcrossPlanes", length);
            ASSERT_EQ(iNarrow, iWide) << "ArgMaxAcrossPlanes indexes, length " << length;
        }
    }
}

TEST_F(WidePaths, DirectionIndexRoutines)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int length : {1, 8, 13, 64, 101}) {
        for (int64_t planes : {4, 8}) {
            const size_t size = static_cast<size_t>(planes * length);
            const std::vector<float> src = Sample(rng, size, 20.0f);
            const std::vector<float> weight = Sample(rng, static_cast<size_t>(length), 1.0f);
            std::vector<uint8_t> index(static_cast<size_t>(length)), carried(static_cast<size_t>(length));
            for (int i = 0; i < length; ++i) {
                // The modulo makes every index a real plane: 7 becomes 3 with four planes. The
                // carried values skip it, so 9 can occur with either plane count and the merge has
                // to cope with it.
                index[i] = static_cast<uint8_t>(pick(rng) % planes);
                carried[i] = static_cast<uint8_t>(pick(rng)); // some name no plane
            }
            const std::vector<float> max0 = Sample(rng, static_cast<size_t>(length), 20.0f);
            // The merge works on the maxima and both index arrays in place, so each path starts
            // from its own copies of the same values.
            std::vector<float> maxOut[2] = {max0, max0}, gathered[2];
            std::vector<uint8_t> idx[2] = {index, index}, car[2] = {carried, carried};
            for (int wide = 0; wide < 2; ++wide) {
                SimdWide::Enable(wide == 1);
                MergeCarriedIndex(src.data(), length, planes, weight.data(), maxOut[wide].data(), idx[wide].data(),
                                  car[wide].data(), length);
                gathered[wide].assign(static_cast<size_t>(length), 0.0f);
                // Gathers with the indexes the merge has just left, so the two calls must stay in
                // this order.
                GatherFromPlanes(src.data(), length, idx[wide].data(), gathered[wide].data(), length);
            }
            ASSERT_EQ(0, std::memcmp(maxOut[0].data(), maxOut[1].data(), 4 * static_cast<size_t>(length)));
            ASSERT_EQ(idx[0], idx[1]);
            ASSERT_EQ(car[0], car[1]);
            // After the merge the carried array must hold exactly the indexes that came in,
            // whether or not a carried value named a plane.
            ASSERT_EQ(car[0], index);
            ASSERT_EQ(0, std::memcmp(gathered[0].data(), gathered[1].data(), 4 * static_cast<size_t>(length)));
        }
    }
}

// The 16-bit dithered writer draws its bits in a fixed order whatever the
// path; rows longer than its chunk of 256 and odd widths included.
TEST_F(WidePaths, DitheredWordWriter)
{
    std::mt19937 rng(1234);
    for (int64_t width : {1, 7, 8, 13, 255, 256, 300, 521}) {
        const int64_t rows = 3;
        std::vector<float> src = Sample(rng, static_cast<size_t>(width * rows), 300.0f);
        for (size_t i = 0; i < src.size(); i += 3)
            src[i] = std::fabs(src[i]) * 0.8f; // most samples in range
        // Both pitches are in bytes: 4 per float in the source, 2 per 16-bit word in the output.
        // The outputs can match only if both calls start the dither sequence from the same point.
        ExpectSame<uint16_t>(
            [&](std::vector<uint16_t>& o) {
                CopyFloat2DstRect(src.data(), width * 4, o.data(), BitDepth16, width * 2, width, rows);
            },
            static_cast<size_t>(width * rows), "CopyFloat2DstRect 16-bit", static_cast<int>(width));
    }
}

TEST_F(WidePaths, DitheredByteWriter)
{
    std::mt19937 rng(4321);
    std::vector<float> table = Sample(rng, 256, 0.6f);
    for (int64_t width : {1, 7, 8, 13, 64, 255, 300}) {
        std::vector<float> src = Sample(rng, static_cast<size_t>(width), 300.0f);
        for (size_t i = 0; i < src.size(); i += 2)
            src[i] = std::fabs(src[i]) * 0.8f;
        // Eight entries from 248 end exactly at the table's last one, 255, so the starts reach the
        // table's end as well as its beginning.
        for (int64_t d : {0, 4, 8, 240, 248}) {
            // The message combines width and table start: 64240 is width 64 with d = 240.
            ExpectSame<uint8_t>([&](std::vector<uint8_t>& o) { FloatToBytesDithered(src.data(), o.data(), width, table.data(), d); },
                                static_cast<size_t>(width), "FloatToBytesDithered", static_cast<int>(width * 1000 + d));
        }
        ExpectSame<uint8_t>(
            [&](std::vector<uint8_t>& o) { CopyFloat2DstRect(src.data(), 0, o.data(), BitDepth8, 0, width, 1); },
            static_cast<size_t>(width), "CopyFloat2DstRect 8-bit", static_cast<int>(width));
    }
}

} // namespace
