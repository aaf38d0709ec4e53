// The AVX2 loops against the SSE2 ones: every routine with a wide path is run
// with the wide loops off and on, on random data with NaN, infinities, zeros,
// denormals and huge values sprinkled in, at lengths that end in every
// position of a group of eight and at unaligned starts. The outputs must be
// the same bytes (NaN payloads included): the filter's result may not
// depend on the CPU it runs on.

#include "core/SimdArray.h"
#include "core/SimdWide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

class WidePaths : public testing::Test {
protected:
    void SetUp() override
    {
        if (!SimdWide::Supported())
            GTEST_SKIP() << "this CPU has no AVX2";
    }
    void TearDown() override { SimdWide::Enable(true); }
};

std::vector<float> Sample(std::mt19937& rng, size_t n, float spread)
{
    std::uniform_real_distribution<float> dist(-spread, spread);
    std::uniform_int_distribution<int> pick(0, 39);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 1e-40f, -3e38f, 3e38f};
    std::vector<float> v(n);
    for (float& x : v) {
        const int k = pick(rng);
        x = k < 8 ? specials[k] : dist(rng);
    }
    return v;
}

// Runs `fill(out)` with the wide loops off and on; the two outputs must match.
template <class T>
void ExpectSame(const std::function<void(std::vector<T>&)>& fill, size_t size, const char* what, int length)
{
    std::vector<T> narrow(size, T(7)), wide(size, T(7));
    SimdWide::Enable(false);
    fill(narrow);
    SimdWide::Enable(true);
    fill(wide);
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
    const Binary binary[] = {
        [](const float* a, const float* b, float* o, int64_t n) { MultiplyArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { MultiplyAddArrays(a, b, a, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { DivideByOffsetArray(a, b, o, n, 0.0001f); },
        [](const float* a, const float* b, float* o, int64_t n) { SubtractArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { AddArrays(a, b, o, n); },
        [](const float* a, const float* b, float* o, int64_t n) { AddScaledArray(a, b, o, n, 0.75f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitByMagnitude(a, b, o, n, 3.0f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitByMagnitude(a, b, o, n, 1e30f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitDeviation(a, b, o, n, 2.0f); },
        [](const float* a, const float* b, float* o, int64_t n) { LimitDeviation(a, b, o, n, -1.0f); },
    };
    std::mt19937 rng(20261217);
    for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 63, 64, 100, 257}) {
        for (int offset : {0, 1, 3}) {
            const size_t size = static_cast<size_t>(length + 16);
            const std::vector<float> a = Sample(rng, size, 10.0f);
            const std::vector<float> b = Sample(rng, size, 10.0f);
            int k = 0;
            for (const Unary& f : unary) {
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

} // namespace
