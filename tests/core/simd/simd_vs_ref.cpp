// Every vector routine against a plain scalar loop written from its
// definition, on random data at every length 0..67 and start offsets 0..3
// (so the vector body, the tail and unaligned starts are all exercised), plus
// the documented edge values. Results must agree bit for bit.

#include "core/image/DitherTable.h"
#include "core/simd/SimdArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// The longest run at the largest offset ends at 3 + 67 = 70, which leaves elements 70 to 79 of a
// Slack-sized buffer as guard. A length of 67 also leaves a remainder of 3 for groups of 4, 8 or
// 16.
constexpr int MaxLength = 67;
constexpr int Slack = 80; // room for offsets and a guard zone

// Compares bit patterns, so 0.0 and -0.0 count as different, which == would not notice. Two NaNs
// count as equal whatever their payload, because the routines are not held to a particular one.
bool SameFloat(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// Each call advances the caller's generator, so adding, removing or reordering calls changes the
// data that all later steps of the same test see.
std::vector<float> RandomFloats(std::mt19937& rng, size_t n, float lo, float hi)
{
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// The scalar rule for turning a float into a byte, shared by the conversion tests. NaN has to be
// caught first: it fails both range comparisons and would reach the integer cast, which is
// undefined for it.
uint8_t RefByte(float v)
{
    if (std::isnan(v) || v <= 0.0f)
        return 0;
    if (v >= 255.0f)
        return 255;
    // Only values strictly between 0 and 255 get here, so the rounded result fits. 0.5 gives 0,
    // 1.5 and 2.5 both give 2, and 254.5 gives 254.
    return static_cast<uint8_t>(std::nearbyint(v)); // default mode: ties to even
}

// Reflects an index at either end without repeating the edge element: for n = 5, -1 becomes 1 and
// 5 becomes 3. It reflects only once, so callers must keep the radius below n.
int64_t MirrorRef(int64_t i, int64_t n)
{
    return i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i);
}

// The running mirrored box sum as the routines define it, one column.
std::vector<float> RefBoxColumn(const std::vector<float>& x, int64_t r, float scale)
{
    const int64_t n = static_cast<int64_t>(x.size());
    // The window at position 0 holds x[0] and, through the mirror, x[1] to x[r] twice. The sum is
    // built in this fixed order because float addition is not associative and the results are
    // compared bit for bit.
    float inner = 0.0f;
    for (int64_t k = 1; k <= r; ++k)
        inner += x[MirrorRef(k, n)];
    float s = x[0] + (inner + inner);
    std::vector<float> out(n);
    for (int64_t p = 0; p < n; ++p) {
        out[p] = s * scale;
        // The window slides by subtracting the element that leaves and then adding the one that
        // enters, so rounding carries over from row to row; summing every window afresh could
        // differ in the last bits. For 1..5 and r = 1 the sums are 5, 6, 9, 12, 13. There is no
        // step after the last position, where the mirrored index could become negative.
        if (p + 1 < n)
            s = (s - x[MirrorRef(p - r, n)]) + x[MirrorRef(p + r + 1, n)];
    }
    return out;
}

// Gives routines with different parameter lists one shape: up to three sources, a destination and
// a length. The ref function computes a single element from the values at the same index, and
// operands a routine does not take are ignored on both sides.
struct FloatCase {
    const char* name;
    std::function<void(const float*, const float*, const float*, float*, int64_t)> run;
    std::function<float(float, float, float)> ref;
};

// Both constants are exactly representable, and the vector call and its scalar definition share
// them, so any mismatch comes from the arithmetic.
const float S = 1.75f, Off = 3.25f;

// Pairs each routine with its scalar definition. In LimitByMagnitude, for instance, the limit is
// 40: where b is 80 or -80, a is halved, and where the magnitude of b is at most 40 the divisor is
// 1 and a stays as it is.
std::vector<FloatCase> FloatCases()
{
    return {
        {"SquareArray", [](auto a, auto, auto, auto o, auto n) { SquareArray(a, o, n); },
         [](float a, float, float) { return a * a; }},
        {"SqrtAbsArray", [](auto a, auto, auto, auto o, auto n) { SqrtAbsArray(a, o, n); },
         [](float a, float, float) { return std::sqrt(std::fabs(a)); }},
        {"RsqrtAbsArray", [](auto a, auto, auto, auto o, auto n) { RsqrtAbsArray(a, o, n); },
         [](float a, float, float) { return 1.0f / std::sqrt(std::fabs(a)); }},
        {"ScaledSqrtAbsArray", [](auto a, auto, auto, auto o, auto n) { ScaledSqrtAbsArray(a, o, n, S); },
         [](float a, float, float) { return S * std::sqrt(std::fabs(a)); }},
        {"ReciprocalArray", [](auto a, auto, auto, auto o, auto n) { ReciprocalArray(a, o, n); },
         [](float a, float, float) { return 1.0f / a; }},
        {"ScaleArray", [](auto a, auto, auto, auto o, auto n) { ScaleArray(a, o, n, S); },
         [](float a, float, float) { return S * a; }},
        {"MultiplyArrays", [](auto a, auto b, auto, auto o, auto n) { MultiplyArrays(a, b, o, n); },
         [](float a, float b, float) { return a * b; }},
        {"MultiplyFloatArrays", [](auto a, auto b, auto, auto o, auto n) { MultiplyFloatArrays(a, b, o, n); },
         [](float a, float b, float) { return a * b; }},
        {"MultiplyAddArrays", [](auto a, auto b, auto c, auto o, auto n) { MultiplyAddArrays(a, b, c, o, n); },
         [](float a, float b, float c) {
             // The product has a float of its own so that it is rounded before the addition. A
             // fused multiply-add rounds only once and could differ in the last bit.
             float p = a * b;
             return p + c;
         }},
        {"AffineArray", [](auto a, auto, auto, auto o, auto n) { AffineArray(a, o, n, S, Off); },
         [](float a, float, float) {
             float p = a * S;
             return p + Off;
         }},
        {"AffineClampArray", [](auto a, auto, auto, auto o, auto n) { AffineClampArray(a, o, n, S, Off, -50.0f, 60.0f); },
         [](float a, float, float) {
             // The clamp comes after scaling and offset: a = 100 gives 178.25 and ends at 60, a =
             // -100 gives -171.75 and ends at -50.
             float p = a * S;
             return std::min(std::max(p + Off, -50.0f), 60.0f);
         }},
        {"DivideByOffsetArray", [](auto a, auto b, auto, auto o, auto n) { DivideByOffsetArray(a, b, o, n, Off); },
         [](float a, float b, float) { return a / (Off + b); }},
        {"SubtractArrays", [](auto a, auto b, auto, auto o, auto n) { SubtractArrays(a, b, o, n); },
         [](float a, float b, float) { return a - b; }},
        {"AddArrays", [](auto a, auto b, auto, auto o, auto n) { AddArrays(a, b, o, n); },
         [](float a, float b, float) { return a + b; }},
        {"AddScaledArray", [](auto a, auto b, auto, auto o, auto n) { AddScaledArray(a, b, o, n, S); },
         [](float a, float b, float) {
             // Here the second source is scaled and the first is added unchanged, the reverse of
             // AffineArray, where the first source is scaled.
             float p = S * b;
             return a + p;
         }},
        {"AbsArray", [](auto a, auto, auto, auto o, auto n) { AbsArray(a, o, n); },
         [](float a, float, float) { return std::fabs(a); }},
        {"LimitByMagnitude", [](auto a, auto b, auto, auto o, auto n) { LimitByMagnitude(a, b, o, n, 40.0f); },
         [](float a, float b, float) { return a / std::max(std::fabs(b) / 40.0f, 1.0f); }},
    };
}

// GoogleTest builds a new fixture object for every test, so each one starts from the same seed and
// its data does not depend on which other tests ran before.
class SimdVsRef : public ::testing::Test {
protected:
    std::mt19937 rng{12345};
};

TEST_F(SimdVsRef, ElementWiseFloatRoutinesMatchTheirDefinitions)
{
    for (const FloatCase& c : FloatCases()) {
        for (int offset = 0; offset < 4; ++offset) {
            for (int n = 0; n <= MaxLength; ++n) {
                // All Slack elements are filled, not only the n that are used, so the same index i
                // is valid in the sources, the output and the scalar definition.
                auto a = RandomFloats(rng, Slack, -300.0f, 300.0f);
                auto b = RandomFloats(rng, Slack, -300.0f, 300.0f);
                auto cc = RandomFloats(rng, Slack, -300.0f, 300.0f);
                std::vector<float> out(Slack, -7.0f);
                c.run(a.data() + offset, b.data() + offset, cc.data() + offset, out.data() + offset, n);
                // The loop covers the whole buffer, not just the result: outside the range from
                // offset to offset + n the fill value -7 must have survived, which catches writes
                // before the start as well as past the end.
                for (int i = 0; i < Slack; ++i) {
                    const bool inside = i >= offset && i < offset + n;
                    const float want = inside ? c.ref(a[i], b[i], cc[i]) : -7.0f;
                    ASSERT_TRUE(SameFloat(out[i], want))
                        << c.name << " n=" << n << " offset=" << offset << " i=" << i << " got " << out[i]
                        << " want " << want;
                }
                // In place: the destination is the first source.
                std::vector<float> inPlace(a);
                // A routine that wrote an element before it had finished reading it would fail
                // here. The original a is left untouched, since the expected values are computed
                // from it.
                c.run(inPlace.data() + offset, b.data() + offset, cc.data() + offset, inPlace.data() + offset, n);
                for (int i = offset; i < offset + n; ++i)
                    ASSERT_TRUE(SameFloat(inPlace[i], c.ref(a[i], b[i], cc[i]))) << c.name << " in place";
            }
        }
    }
}

TEST_F(SimdVsRef, SquareRootsAreExactInVectorAndTail)
{
    // -4 with s = 2 gives exactly 4 everywhere: no approximate rsqrt.
    std::vector<float> src(11, -4.0f), dst(11);
    // Eleven elements are two groups of four, or one of eight, with three left over, so the same
    // input passes through both the vector body and the tail.
    ScaledSqrtAbsArray(src.data(), dst.data(), 11, 2.0f);
    for (float v : dst)
        EXPECT_EQ(v, 4.0f);
    SqrtAbsArray(src.data(), dst.data(), 11);
    for (float v : dst)
        EXPECT_EQ(v, 2.0f);
    // Zero is a case of its own: a square root formed as x times the reciprocal root would compute
    // 0 times infinity and give NaN.
    src.assign(11, 0.0f);
    SqrtAbsArray(src.data(), dst.data(), 11);
    for (float v : dst)
        EXPECT_EQ(v, 0.0f);
    std::vector<float> q(9, 3.0f);
    // The quotient must equal the correctly rounded 1/3, which a reciprocal estimate would in
    // general miss. Only the first nine of the eleven elements in dst are written and checked.
    ReciprocalArray(q.data(), dst.data(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dst[i], 1.0f / 3.0f);
}

TEST_F(SimdVsRef, Reductions)
{
    for (int offset = 0; offset < 4; ++offset) {
        for (int n = 0; n <= MaxLength; ++n) {
            auto a = RandomFloats(rng, Slack, -300.0f, 300.0f);
            // x points into a, so the values written through a below are seen by the routines as
            // well. With more than three elements, positions 1 and n - 1 are distinct.
            const float* x = a.data() + offset;
            // Sprinkle non-finite values that MinMaxArray must skip.
            if (n > 3) {
                a[offset + 1] = std::numeric_limits<float>::quiet_NaN();
                a[offset + n - 1] = std::numeric_limits<float>::infinity();
            }
            // The search starts from the largest finite float and its negative. With no finite
            // element, including n = 0, these start values are also what MinMaxArray must return.
            float mn = 3.4028235e38f, mx = -3.4028235e38f;
            int64_t below = 0;
            for (int i = 0; i < n; ++i) {
                if (std::isfinite(x[i])) {
                    mn = std::min(mn, x[i]);
                    mx = std::max(mx, x[i]);
                }
                // A comparison with NaN is false and infinity exceeds the bound, so neither of the
                // two planted values is counted.
                below += x[i] <= 17.5f;
            }
            float gotMin, gotMax;
            MinMaxArray(x, n, &gotMin, &gotMax);
            ASSERT_EQ(gotMin, mn) << "n=" << n;
            ASSERT_EQ(gotMax, mx) << "n=" << n;
            ASSERT_EQ(CountBelow(x, n, 17.5f), below) << "n=" << n;
            if (n > 3) {
                // The planted values are replaced by finite ones, because a single NaN would turn
                // the mean and the RMS below into NaN, and that never compares equal. The minimum,
                // maximum and count have already been checked by now.
                a[offset + 1] = 1.0f;
                a[offset + n - 1] = 2.0f;
            }
            if (n >= 1) {
                // Both sums are kept in double and rounded to float only once, at the end.
                // Accumulating in float would lose bits and fail the exact comparison.
                double sum = 0, sq = 0;
                for (int i = 0; i < n; ++i) {
                    sum += x[i];
                    double d = double(x[i]) - 5.5;
                    sq += d * d;
                }
                ASSERT_EQ(MeanOfArray(x, n), static_cast<float>(sum / n));
                ASSERT_EQ(RmsAround(x, n, 5.5f), static_cast<float>(std::sqrt(sq / n)));
            }
        }
    }
    const float five[] = {1, 2, 3, 4, 5};
    // The bound itself is included: with 5.0 all five elements count, with 4.5 only four.
    EXPECT_EQ(CountBelow(five, 5, 5.0f), 5);
    EXPECT_EQ(CountBelow(five, 5, 4.5f), 4);
    const float none[] = {NAN, INFINITY, -INFINITY, NAN, NAN};
    float mn, mx;
    // Five elements exceed a group of four, so non-finite values have to be skipped in the
    // remainder as well. The result is a minimum larger than the maximum, which tells that nothing
    // was found.
    MinMaxArray(none, 5, &mn, &mx);
    EXPECT_EQ(mn, 3.4028235e38f);
    EXPECT_EQ(mx, -3.4028235e38f);
}

TEST_F(SimdVsRef, BoxMeansFollowTheMirroredRunningSum)
{
    // The documented case: r = 1 over 1..5, scale 1/3.
    {
        std::vector<float> col(5 * 4);
        for (int p = 0; p < 5; ++p)
            for (int l = 0; l < 4; ++l)
                col[p * 4 + l] = static_cast<float>(p + 1);
        std::vector<float> out(20);
        // The third argument points to the last output row, here row 4 at element 16, not one past
        // the end. The calls further down form it as (n - 1) * stride.
        BoxMeanColumns4(col.data(), out.data(), out.data() + 16, 1, 4, 5, 1.0f / 3.0f);
        // The mirror shapes the ends: the first window is 2, 1, 2 and sums to 5, the last is 4, 5,
        // 4 and sums to 13. The comparison has a tolerance because 1/3 is not exact in binary.
        const float want[] = {5.0f / 3, 2, 3, 4, 13.0f / 3};
        for (int p = 0; p < 5; ++p)
            for (int l = 0; l < 4; ++l)
                EXPECT_NEAR(out[p * 4 + l], want[p], 1e-5) << p;
    }
    for (int lanes : {4, 8}) {
        for (int64_t n = 2; n <= 40; ++n) {
            // The radius stays below n because a single reflection reaches no further; at r = n
            // the mirrored index would fall outside the column.
            for (int64_t r = 0; r < std::min<int64_t>(n, 6); ++r) {
                const int64_t stride = lanes + 3; // columns are part of a wider plane
                // The calls start one element into the buffers, so the columns do not begin at the
                // start of the allocation; the four extra elements make room for that shift.
                auto src = RandomFloats(rng, n * stride + 4, 0.0f, 255.0f);
                std::vector<float> dst(n * stride + 4, -1.0f);
                const float scale = 1.0f / float(2 * r + 1);
                if (lanes == 4)
                    BoxMeanColumns4(src.data() + 1, dst.data() + 1, dst.data() + 1 + (n - 1) * stride, r, stride, n, scale);
                else
                    BoxMeanColumns8(src.data() + 1, dst.data() + 1, dst.data() + 1 + (n - 1) * stride, r, stride, n, scale);
                for (int l = 0; l < lanes; ++l) {
                    std::vector<float> column(n);
                    for (int64_t p = 0; p < n; ++p)
                        column[p] = src[1 + p * stride + l];
                    // Each lane is copied out and checked as an independent column, so a mix-up
                    // between neighbouring lanes shows up as a wrong value.
                    auto want = RefBoxColumn(column, r, scale);
                    for (int64_t p = 0; p < n; ++p)
                        ASSERT_TRUE(SameFloat(dst[1 + p * stride + l], want[p])) << lanes << " n=" << n << " r=" << r;
                }
                // The three columns between one row's lanes and the next row must keep their fill
                // value, because a caller may process a wide plane in strips.
                for (int64_t p = 0; p < n; ++p)
                    for (int64_t l = lanes; l < stride; ++l)
                        ASSERT_EQ(dst[1 + p * stride + l], -1.0f) << "wrote outside its columns";
            }
        }
    }
    for (int64_t n = 2; n <= MaxLength; ++n) {
        for (int64_t r = 0; r < std::min<int64_t>(n, 5); ++r) {
            // Each of the three rows is followed by five spare elements, so the routine has to
            // step by planeStride and not by n. The first spare element of every row is checked
            // below.
            const int64_t planeStride = n + 5;
            auto src = RandomFloats(rng, 3 * planeStride, -10.0f, 300.0f);
            std::vector<float> dst(3 * planeStride, -1.0f);
            // The scale is a plain factor and is not derived from the radius: 0.2 is used for
            // every r, although it yields a true mean only for r = 2.
            BoxMeanRows3(src.data(), dst.data(), n, r, planeStride, 0.2f);
            for (int k = 0; k < 3; ++k) {
                std::vector<float> row(src.begin() + k * planeStride, src.begin() + k * planeStride + n);
                auto want = RefBoxColumn(row, r, 0.2f);
                for (int64_t i = 0; i < n; ++i)
                    ASSERT_TRUE(SameFloat(dst[k * planeStride + i], want[i])) << "rows3 n=" << n << " r=" << r;
                ASSERT_EQ(dst[k * planeStride + n], -1.0f);
            }
        }
    }
    const float four[] = {1, 2, 3, 4};
    float tap[4];
    // A scale of 1 shows the bare sums: 2 + 1 + 2 = 5 at the left end and 3 + 4 + 3 = 10 at the
    // right, each with its inner neighbour counted twice.
    BoxMean3Tap(four, tap, 4, 1.0f);
    EXPECT_EQ(tap[0], 5);
    EXPECT_EQ(tap[1], 6);
    EXPECT_EQ(tap[2], 9);
    EXPECT_EQ(tap[3], 10);
    for (int offset = 0; offset < 4; ++offset) {
        for (int64_t n = 2; n <= MaxLength; ++n) {
            auto src = RandomFloats(rng, Slack, 0.0f, 255.0f);
            std::vector<float> dst(Slack, -1.0f);
            const float* x = src.data() + offset;
            BoxMean3Tap(x, dst.data() + offset, n, 0.5f);
            for (int64_t i = 0; i < n; ++i) {
                // Unlike the running sums above, each window is added afresh as left plus centre,
                // then right. RefBoxColumn could round differently, so it cannot serve as the
                // reference here.
                float l = x[MirrorRef(i - 1, n)], c = x[i], r = x[MirrorRef(i + 1, n)];
                ASSERT_TRUE(SameFloat(dst[offset + i], ((l + c) + r) * 0.5f)) << "3tap n=" << n;
            }
            ASSERT_EQ(dst[offset + n], -1.0f);
        }
    }
}

TEST_F(SimdVsRef, ArgMaxAcrossPlanes)
{
    std::uniform_int_distribution<int> level(-3, 5);
    for (int m = 1; m <= 8; ++m) {
        for (int n = 0; n <= MaxLength; ++n) {
            const int stride = n + 3;
            std::vector<float> planes(m * stride);
            for (float& v : planes)
                v = static_cast<float>(level(rng)); // small integers: many ties
            // One extra element per output serves as a guard; the check after the inner loop
            // expects index[n] to be unchanged.
            std::vector<float> best(n + 1, -9.0f);
            std::vector<uint8_t> index(n + 1, 99);
            ArgMaxAcrossPlanes(planes.data(), stride, m, best.data(), index.data(), n);
            for (int i = 0; i < n; ++i) {
                // The search starts at 0 and uses >=, so the later plane wins a tie: 2, 5, 5 gives
                // best 5 and index 2. A plane holding 0 can still claim the index, while values
                // below 0 never do.
                float want = 0.0f;
                int wantIndex = 0;
                for (int k = 0; k < m; ++k)
                    if (planes[k * stride + i] >= want) {
                        want = planes[k * stride + i];
                        wantIndex = k;
                    }
                ASSERT_EQ(best[i], want);
                ASSERT_EQ(index[i], wantIndex) << "m=" << m << " i=" << i;
            }
            ASSERT_EQ(index[n], 99);
        }
    }
    // Two planes of four, all negative: nothing reaches the starting value, so the result is 0
    // with index 0, although plane 0 does not contain a 0.
    const float negative[] = {-1, -2, -3, -4, -5, -6, -7, -8};
    float best[4];
    uint8_t index[4];
    ArgMaxAcrossPlanes(negative, 4, 2, best, index, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(best[i], 0.0f);
        EXPECT_EQ(index[i], 0);
    }
}

TEST_F(SimdVsRef, DownAndUpSampling)
{
    for (int offset = 0; offset < 4; ++offset) {
        for (int n = 0; n <= MaxLength; ++n) {
            const int stride = MaxLength + 5;
            auto src = RandomFloats(rng, 2 * stride + 4, 0.0f, 255.0f);
            std::vector<float> out(MaxLength, -1.0f);
            const float* r0 = src.data() + offset;
            Downsample2x2(r0, stride, out.data(), n);
            for (int k = 0; k < n / 2; ++k) {
                const float* r1 = r0 + stride;
                // The two rows are added first, column by column, and then the two column sums.
                // Another grouping of the same four values could round differently. An odd last
                // column is ignored, so n = 5 reads four columns.
                float want = ((r0[2 * k] + r1[2 * k]) + (r0[2 * k + 1] + r1[2 * k + 1])) * 0.25f;
                ASSERT_TRUE(SameFloat(out[k], want)) << "n=" << n << " k=" << k;
            }
            ASSERT_EQ(out[n / 2], -1.0f) << "n=" << n; // 5 columns write 2 outputs
        }
    }
    for (int rows = 1; rows <= 6; ++rows) {
        for (int flags = 0; flags < 4; ++flags) {
            // The two low bits of flags run through all four combinations of replicating the edge
            // or reading the real neighbour on either side.
            const bool repLeft = flags & 1, repRight = flags & 2;
            const int srcStride = 9, dstStride = 11;
            auto src = RandomFloats(rng, rows * srcStride + 2, 0.0f, 255.0f);
            std::vector<float> dst(2 * rows * dstStride, -1.0f);
            // Starting two elements in makes row[-1] a valid read in the first row too. Each row
            // has four source columns, which become eight output columns.
            const float* s = src.data() + 2; // columns 2..5, neighbours at 1 and 6
            Upsample2x(s, dst.data(), srcStride, rows, dstStride, repLeft, repRight);
            // Holds every source row after the horizontal step alone. The vertical step below then
            // blends whole rows of this table, so the order of the two passes is part of the
            // definition.
            std::vector<std::vector<float>> h(rows, std::vector<float>(8));
            for (int y = 0; y < rows; ++y) {
                const float* row = s + y * srcStride;
                for (int k = 0; k < 4; ++k) {
                    float left = k == 0 ? (repLeft ? row[0] : row[-1]) : row[k - 1];
                    float right = k == 3 ? (repRight ? row[3] : row[4]) : row[k + 1];
                    // Each source sample yields two outputs that take a quarter from the neighbour
                    // on their side: with neighbours 0 and 8 around a 4 they are 3 and 5. With a
                    // replicated edge both weights fall on the edge sample.
                    h[y][2 * k] = 0.25f * left + 0.75f * row[k];
                    h[y][2 * k + 1] = 0.75f * row[k] + 0.25f * right;
                }
            }
            for (int oy = 0; oy < 2 * rows; ++oy) {
                for (int x = 0; x < 8; ++x) {
                    float want;
                    // The first and last output rows have no source row beyond them and are taken
                    // from the horizontal step unblended. With a single source row these are the
                    // only two outputs, so h[f + 1] is never read past the end.
                    if (oy == 0)
                        want = h[0][x];
                    else if (oy == 2 * rows - 1)
                        want = h[rows - 1][x];
                    else {
                        // Output rows 1 and 2 both lie between source rows 0 and 1, rows 3 and 4
                        // between 1 and 2. Odd rows are nearer the upper source row and take three
                        // quarters of it, even rows the lower one.
                        int f = (oy - 1) / 2;
                        want = (oy % 2 == 1) ? 0.75f * h[f][x] + 0.25f * h[f + 1][x]
                                             : 0.25f * h[f][x] + 0.75f * h[f + 1][x];
                    }
                    ASSERT_TRUE(SameFloat(dst[oy * dstStride + x], want)) << "rows=" << rows << " oy=" << oy;
                }
                for (int x = 8; x < dstStride; ++x)
                    ASSERT_EQ(dst[oy * dstStride + x], -1.0f);
            }
        }
    }
}

TEST_F(SimdVsRef, IntegerRoutines)
{
    // The operands for MulHi16ToBytes stay within 0 to 32767, so their products are the same
    // whether the elements are read as signed or unsigned.
    std::uniform_int_distribution<int> byte(0, 255), word(0, 65535), half(0, 32767);
    std::uniform_int_distribution<uint32_t> dword;
    for (int offset = 0; offset < 4; ++offset) {
        for (int n = 0; n <= MaxLength; ++n) {
            std::vector<uint8_t> a8(Slack), b8(Slack);
            std::vector<uint16_t> a16(Slack), b16(Slack), h16(Slack), k16(Slack);
            std::vector<uint32_t> a32(Slack), b32(Slack);
            for (int i = 0; i < Slack; ++i) {
                a8[i] = byte(rng), b8[i] = byte(rng);
                a16[i] = word(rng), b16[i] = word(rng), h16[i] = half(rng), k16[i] = half(rng);
                a32[i] = dword(rng), b32[i] = dword(rng);
            }
            auto f = RandomFloats(rng, Slack, -100.0f, 300.0f);
            const int o = offset;

            std::vector<uint16_t> sum(Slack, 7);
            // This length is in bytes, not elements, hence 2 * n for n 16-bit values.
            AddInt16Arrays(a16.data() + o, b16.data() + o, sum.data() + o, 2 * n);
            // The accumulators start as copies of random data, so a routine that overwrites its
            // destination instead of adding to it fails. The originals stay available for the
            // expected values.
            std::vector<uint16_t> acc(a16);
            MulAddBytesToInt16(a8.data() + o, b8.data() + o, acc.data() + o, n);
            std::vector<float> facc(f);
            // f plays two parts here, as the weights and, through the copy in facc, as the
            // starting values of the sum.
            AddWeightedWords(a16.data() + o, f.data() + o, facc.data() + o, n);
            std::vector<uint16_t> scaled(Slack, 7);
            ScaleBytesToInt16(a8.data() + o, scaled.data() + o, n, 8);
            std::vector<uint8_t> hi(Slack, 7), grey8(Slack, 7), grey16(Slack, 7);
            MulHi16ToBytes(h16.data() + o, k16.data() + o, hi.data() + o, n);
            std::vector<uint16_t> hi32(Slack, 7);
            MulHi32To16(a32.data() + o, b32.data() + o, hi32.data() + o, n);
            // The third channel is the first one shifted by one element, which saves a buffer and
            // makes that pointer aligned differently from the first. It reads up to index o + n,
            // still well inside Slack.
            RGB2Grey8(a8.data() + o, b8.data() + o, a8.data() + o + 1, grey8.data() + o, n);
            RGB2Grey16(a16.data() + o, b16.data() + o, a16.data() + o + 1, grey16.data() + o, n);
            std::vector<float> asFloat(Slack, -1.0f), asScaled(Slack, -1.0f);
            BytesToFloat(a8.data() + o, asFloat.data() + o, n);
            ScaleBytesToFloat(a8.data() + o, asScaled.data() + o, n, 0.5f);
            std::vector<uint8_t> copy(Slack, 7);
            CopyBytes(a8.data() + o, copy.data() + o, n);

            for (int i = 0; i < Slack; ++i) {
                const bool in = i >= o && i < o + n;
                ASSERT_EQ(sum[i], in ? uint16_t(a16[i] + b16[i]) : 7);
                // The product is computed as int and the sum cut to 16 bits, so overflow wraps:
                // 65535 + 255 * 255 becomes 65024.
                ASSERT_EQ(acc[i], in ? uint16_t(a16[i] + a8[i] * b8[i]) : a16[i]);
                float p = float(a16[i]) * f[i];
                // Multiplying by 1/256 is exact for values of this size, so the only roundings are
                // those of the product and of the final addition.
                ASSERT_TRUE(SameFloat(facc[i], in ? f[i] + p * (1.0f / 256.0f) : f[i]));
                ASSERT_EQ(scaled[i], in ? uint16_t(8 * a8[i]) : 7);
                // The upper half of the product can be as large as 16383, so it is limited to 255
                // instead of being cut to its low byte.
                ASSERT_EQ(hi[i], in ? std::min<uint32_t>((uint32_t(h16[i]) * k16[i]) >> 16, 255) : 7);
                // The 64-bit product is shifted down by 32 and then cut to 16 bits, so the result
                // is bits 32 to 47 and anything above them is dropped.
                ASSERT_EQ(hi32[i], in ? uint16_t((uint64_t(a32[i]) * b32[i]) >> 32) : 7);
                ASSERT_EQ(grey8[i], in ? uint8_t((a8[i] + 2 * b8[i] + a8[i + 1]) >> 2) : 7);
                // The shift by 10 combines the division by 4 for the weights 1, 2, 1 with the step
                // from 16 to 8 bits: three channels at 65535 sum to 262140 and give 255.
                ASSERT_EQ(grey16[i], in ? uint8_t((a16[i] + 2 * b16[i] + a16[i + 1]) >> 10) : 7);
                ASSERT_EQ(asFloat[i], in ? float(a8[i]) : -1.0f);
                ASSERT_EQ(asScaled[i], in ? float(a8[i]) * 0.5f : -1.0f);
                ASSERT_EQ(copy[i], in ? a8[i] : 7);
            }
        }
    }
    // Nine 16-bit elements in 18 bytes, carries stay inside each element.
    uint16_t x[10] = {0x00FF, 0xFFFF, 1, 2, 3, 4, 5, 6, 7, 0xAAAA};
    uint16_t y[10] = {0x0001, 0x0001, 1, 1, 1, 1, 1, 1, 1, 0x1111};
    uint16_t z[10] = {};
    // 18 bytes are one 16-byte block and a single element more. 0x00FF + 1 must carry from the low
    // byte into the high one, 0xFFFF + 1 must wrap to 0 without touching its neighbour, and z[9]
    // lies past the length and stays 0.
    AddInt16Arrays(x, y, z, 18);
    EXPECT_EQ(z[0], 0x0100);
    EXPECT_EQ(z[1], 0x0000);
    EXPECT_EQ(z[8], 8);
    EXPECT_EQ(z[9], 0);
    const uint16_t top[1] = {32767};
    uint8_t clamped[1];
    // 32767 squared has 16383 in its upper half, far above a byte, so the clamp must give 255.
    MulHi16ToBytes(top, top, clamped, 1);
    EXPECT_EQ(clamped[0], 255);
}

TEST_F(SimdVsRef, BlockCostAndTentAccumulation)
{
    std::uniform_int_distribution<int> byte(0, 255), word(0, 65535);
    const int stride = 40;
    for (int trial = 0; trial < 20; ++trial) {
        // The three extra bytes leave room for the start offsets 0 to 3 used below.
        std::vector<uint8_t> a(16 * stride + 3), b(16 * stride + 3);
        for (auto& v : a)
            v = byte(rng);
        for (auto& v : b)
            v = byte(rng);
        const int o = trial % 4;
        uint32_t want = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                want += std::abs(a[o + r * stride + c] - b[o + r * stride + c]);
        ASSERT_EQ(BlockSAD16(a.data() + o, b.data() + o, stride), want);
    }
    std::vector<uint8_t> zero(16 * 16, 0), full(16 * 16, 255);
    // The largest possible sum is 256 * 255 = 65280, with every pixel differing by the full range.
    EXPECT_EQ(BlockSAD16(zero.data(), full.data(), 16), 65280u);

    // The two widths differ, so confusing them misplaces rows. Columns 5 to 36 of each accumulator
    // row are written, which leaves 5 untouched before them and 8 after.
    const int inStride = 37, accWidth = 45, offset = 5;
    std::vector<uint8_t> in8(32 * inStride);
    std::vector<uint16_t> in16(32 * inStride), w16(32 * 32);
    std::vector<uint32_t> w32(32 * 32);
    std::vector<float> inF(32 * inStride), wF(32 * 32);
    for (auto& v : in8)
        v = byte(rng);
    for (auto& v : in16)
        v = word(rng);
    for (int i = 0; i < 32 * 32; ++i) {
        // The weights for the 8-bit block stay below 256, so a product is at most 65025 and fits
        // 16 bits. In the 16-bit block the largest product, 65535 * 65535, just fits 32 bits, and
        // so does adding the starting 3.
        w16[i] = static_cast<uint16_t>(byte(rng));
        w32[i] = static_cast<uint32_t>(word(rng));
        wF[i] = static_cast<float>(byte(rng)) / 255.0f;
    }
    inF = RandomFloats(rng, 32 * inStride, 0.0f, 255.0f);
    // A non-zero start value tells adding from overwriting, and the reference buffers begin as
    // equal copies.
    std::vector<uint16_t> acc8(32 * accWidth, 3), ref8(acc8);
    std::vector<uint32_t> acc16(32 * accWidth, 3), ref16(acc16);
    std::vector<float> accF(32 * accWidth, 3.0f), refF(accF);
    std::vector<uint16_t*> rows8(32);
    std::vector<uint32_t*> rows16(32);
    std::vector<float*> rowsF(32);
    for (int r = 0; r < 32; ++r) {
        // Rows in reverse order: the routine must follow the pointer table.
        rows8[r] = acc8.data() + (31 - r) * accWidth;
        rows16[r] = acc16.data() + (31 - r) * accWidth;
        rowsF[r] = accF.data() + (31 - r) * accWidth;
    }
    AccumulateTentBlock8(in8.data(), inStride, w16.data(), rows8.data(), offset);
    AccumulateTentBlock16(in16.data(), inStride, w32.data(), rows16.data(), offset);
    AccumulateTentBlockFloat(inF.data(), inStride, wF.data(), rowsF.data(), offset);
    for (int r = 0; r < 32; ++r)
        for (int j = 0; j < 32; ++j) {
            // Repeats the reversed row table: input row 0 lands in accumulator row 31, and the
            // column offset is added to the row pointer.
            const int at = (31 - r) * accWidth + offset + j;
            ref8[at] = uint16_t(ref8[at] + in8[r * inStride + j] * w16[r * 32 + j]);
            ref16[at] = ref16[at] + uint32_t(in16[r * inStride + j]) * w32[r * 32 + j];
            float p = inF[r * inStride + j] * wF[r * 32 + j];
            refF[at] = refF[at] + p;
        }
    // Comparing whole buffers also covers the columns outside the block, which must still hold 3.
    EXPECT_EQ(acc8, ref8);
    EXPECT_EQ(acc16, ref16);
    for (size_t i = 0; i < accF.size(); ++i)
        ASSERT_TRUE(SameFloat(accF[i], refF[i]));
}

TEST_F(SimdVsRef, FloatToByteConversions)
{
    // The halves probe rounding to even, the values around 255 the upper limit. 1e10 does not fit
    // a 32-bit integer, so it must be limited before any conversion to one, and NaN has to become
    // 0.
    const float specials[] = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, 126.5f, 127.5f, 254.5f, 255.0f, 255.5f, 256.0f,
                              -0.5f, -3.0f, 1e10f, -1e10f, NAN, INFINITY, -INFINITY};
    for (int offset = 0; offset < 4; ++offset) {
        for (int n = 0; n <= MaxLength; ++n) {
            auto in = RandomFloats(rng, Slack, -20.0f, 280.0f);
            auto g = RandomFloats(rng, Slack, -20.0f, 280.0f);
            auto b = RandomFloats(rng, Slack, -20.0f, 280.0f);
            // Every third input is replaced by a special value. Adding n shifts the choice from
            // one length to the next, so each special value meets different positions in the
            // vector body and the tail.
            for (int i = 0; i < Slack; i += 3)
                in[i] = specials[(i / 3 + n) % (sizeof(specials) / sizeof(float))];
            const int o = offset;
            // The start column is a multiple of 8 between 0 and 248, for example 24 for n = 7. The
            // row cycles through the first four rows of 256 entries.
            const int64_t d = 8 * ((n * 5) % 32);
            const float* row = DitherTable + 256 * (n % 4);
            std::vector<uint8_t> plain(Slack, 7), scaled(Slack, 7), dithered(Slack, 7), grey(Slack, 7);
            FloatToBytes(in.data() + o, plain.data() + o, n);
            ScaleFloatToBytes(in.data() + o, scaled.data() + o, n, 0.75f);
            FloatToBytesDithered(in.data() + o, dithered.data() + o, n, row, d);
            RGB2GreyFloat(in.data() + o, g.data() + o, b.data() + o, grey.data() + o, n);
            for (int i = 0; i < Slack; ++i) {
                const bool inside = i >= o && i < o + n;
                const int k = i - o;
                ASSERT_EQ(plain[i], inside ? RefByte(in[i]) : 7) << "v=" << in[i];
                ASSERT_EQ(scaled[i], inside ? RefByte(0.75f * in[i]) : 7);
                // The column index wraps within its row of 256: from start column 248 the ninth
                // pixel uses entry 0 again. The dither value is added before rounding and
                // limiting.
                ASSERT_EQ(dithered[i], inside ? RefByte(in[i] + row[(d + k) & 0xFF]) : 7);
                // The sum is formed as first channel plus doubled second, then third, and scaled
                // last. The special values are only in the first channel, so infinities of
                // opposite sign never meet.
                float twoG = 2.0f * g[i];
                ASSERT_EQ(grey[i], inside ? RefByte(((in[i] + twoG) + b[i]) * 0.25f) : 7);
            }
        }
    }
}

TEST_F(SimdVsRef, FloatPlanesToRGB32)
{
    for (bool withAlpha : {false, true}) {
        for (int n = 0; n <= MaxLength; ++n) {
            auto r = RandomFloats(rng, n + 1, -10.0f, 200.0f);
            auto g = RandomFloats(rng, n + 1, -10.0f, 200.0f);
            auto b = RandomFloats(rng, n + 1, -10.0f, 200.0f);
            auto a = RandomFloats(rng, n + 1, 0.0f, 255.0f);
            if (n > 2)
                r[1] = NAN;
            std::vector<uint32_t> out(n + 1, 0xDEADBEEF);
            // A null alpha pointer selects conversion without blending; the background value 128
            // then has no effect.
            FloatPlanesToRGB32(r.data(), g.data(), b.data(), withAlpha ? a.data() : nullptr, out.data(), n, 1.25f,
                               4.0f, 128.0f);
            for (int i = 0; i < n + 1; ++i) {
                // Only whole groups of four pixels are converted: for n = 7 pixels 0 to 3 are
                // written, while 4 to 6 and the guard element keep the marker. Callers have to
                // handle the remainder themselves.
                if (i >= (n & ~3)) {
                    ASSERT_EQ(out[i], 0xDEADBEEFu) << "converted past the last group of four";
                    continue;
                }
                auto channel = [&](float v) {
                    float x = v * 1.25f + 4.0f;
                    if (withAlpha) {
                        // The factor is close to 1/255 and maps alpha to 0..1. Scale and offset
                        // are applied before blending, so alpha 0 gives exactly the background
                        // 128, whatever finite colour the pixel has.
                        float o = a[i] * 0.003921569f;
                        float back = 128.0f * (1.0f - o);
                        x = x * o + back;
                    }
                    return uint32_t(RefByte(x));
                };
                // The first channel goes to bits 16 to 23, the second to 8 to 15 and the third to
                // the lowest byte. The top byte stays 0 even with alpha, which is used for
                // blending only and not stored.
                ASSERT_EQ(out[i], (channel(r[i]) << 16) | (channel(g[i]) << 8) | channel(b[i])) << i;
            }
        }
    }
}

} // namespace
