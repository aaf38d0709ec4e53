// Conversion of stored float values to written rationals.
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffRational.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Runs doubleToRational over a table of known fractions, values near the 32-bit limits, a wide
// sweep of magnitudes and inputs it must refuse. The table demands one exact pair, while the
// sweeps accept a fraction that lies near enough to the input. The same tolerance goes into these
// calls except where a bad tolerance is itself the subject.
const double kTolerance = 3e-10;

struct Case {
    double value;
    uint32_t numerator;
    uint32_t denominator;
};

TEST(TiffRational, KnownValuesGiveTheFirstFractionWithinTolerance)
{
    // The float casts change the expected pair: 1.0 / 60 rounded to float is no longer close
    // enough to 1/60, so the search ends at 319566/19173959.
    const Case cases[] = {
        {0.0, 0, 1},
        {0.5, 1, 2},
        {4.5, 9, 2},
        {35.5, 71, 2},
        {72.0, 72, 1},
        {static_cast<float>(1.0 / 60), 319566, 19173959},
        {static_cast<float>(5.6), 11744051, 2097152},
        {static_cast<float>(1e-9), 1, 1000000028},
        {3e9, 3000000000u, 1},
        {2147483648.0, 2147483648u, 1},
        {4294967295.0, 4294967295u, 1},
        {4294967296.0, 4294967295u, 1},
        {1e10, 4294967295u, 1}, // beyond 32 bits: saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // No case expects 7, so a result that was left unwritten shows up, even for 0.0.
        uint32_t n = 7;
        uint32_t d = 7;
        doubleToRational(c.value, n, d, kTolerance);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
}

TEST(TiffRational, ValuesAboveTwoToThe31WithFractionsEndNearTheValue)
{
    // Here a 32-bit search would wrap; the result must be the nearest
    // fraction that still fits, found in a bounded number of steps.
    for (double v : {2147483648.5, 3e9 + 0.25, 4294967294.75, 4294967294.4}) {
        SCOPED_TRACE(v);
        uint32_t n = 0;
        uint32_t d = 0;
        doubleToRational(v, n, d, kTolerance);
        ASSERT_GT(d, 0u);
        // Above 2^31 a denominator of 2 would need a numerator beyond 32 bits, so 1 is what
        // remains: 4294967294.4 becomes 4294967294/1 and misses by 0.4.
        EXPECT_LE(std::fabs(static_cast<double>(n) / d - v), 0.5);
    }
}

TEST(TiffRational, ResultsStayWithinToleranceAcrossScales)
{
    for (double v = 3.1e-10; v < 4e9; v *= 1.7) {
        uint32_t n = 0;
        uint32_t d = 0;
        doubleToRational(v, n, d, kTolerance);
        ASSERT_GT(d, 0u) << v;
        // The error is relative; an absolute limit would let a result of zero pass for the tiny
        // values.
        const double error = std::fabs(static_cast<double>(n) / d / v - 1);
        // Tiny values run out of 32-bit denominators first.
        EXPECT_LT(error, v < 1e-6 ? 1e-3 : 1e-6) << v;
    }
}

TEST(TiffRational, OutOfDomainValuesRaiseDirectoryError)
{
    // 1e10 saturates in the table above but 4.1e10 must throw, so the upper end of the domain lies
    // between them.
    const double bad[] = {
        std::numeric_limits<double>::quiet_NaN(), -1.0, 1e-12, 4.1e10, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        SCOPED_TRACE(v);
        uint32_t n = 0;
        uint32_t d = 0;
        try {
            doubleToRational(v, n, d, kTolerance);
            FAIL() << "no error";
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code, TiffErrorCode::DirectoryError);
            // Searching backwards from position 0 can match just the start of the message, so this
            // tests the prefix.
            EXPECT_EQ(e.message().rfind("Cannot convert floating point number to rational: ", 0), 0u);
        }
    }
    uint32_t n = 0;
    uint32_t d = 0;
    EXPECT_THROW(doubleToRational(2.0, n, d, -1), TiffError);
    EXPECT_THROW(doubleToRational(2.0, n, d, std::numeric_limits<double>::quiet_NaN()), TiffError);
}

} // namespace
