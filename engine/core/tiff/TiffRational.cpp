/*
 * Approximates a double by a fraction of two 32-bit integers. After the range checks and the
 * shortcuts for saturating and whole values, it keeps two fractions, n/d and a/b, that start at
 * the whole numbers around the value, and narrows them until n/d is close enough or the terms grow
 * too large.
 */
#include "core/tiff/TiffRational.h"

#include "core/tiff/TiffError.h"

#include <cmath>

namespace {

const int kMaxSteps = 64;

} // namespace

double doubleToRational(double v, uint32_t& numerator, uint32_t& denominator, double tolerance)
{
    if (std::isnan(v) || (v != 0 && (v < 0 || v < 3e-10 || v > 4e10 || !(tolerance >= 0))))
        throw TiffError::format(TiffErrorCode::DirectoryError, "Cannot convert floating point number to rational: %e", v);
    // Nothing above 2^32 - 1 fits a 32-bit numerator over 1; such values
    // saturate. Below that, the truncation is exact.
    if (v >= 4294967295.0) {
        numerator = 0xFFFFFFFFu;
        denominator = 1;
        return static_cast<double>(numerator);
    }
    // The search runs in 64 bits; a step whose terms leave 32 bits ends it
    // with the closer of the two bounds found so far.
    uint64_t n = static_cast<uint64_t>(v);
    uint64_t d = 1;
    // Zero ends here as 0/1, before the tolerance is used.
    if (static_cast<double>(n) == static_cast<double>(d) * v) {
        numerator = static_cast<uint32_t>(n);
        denominator = 1;
        return v;
    }
    uint64_t a = n + 1;
    uint64_t b = 1;
    // For 0.75 with a tolerance below 0.3, the bounds 0/1 and 1/1 give g = 1/3 and are swapped; q
    // = 3 then makes a/b = 3/4 and n/d = 4/5. The next step finds g = 0, swaps 3/4 into n/d and
    // stops with no error.
    for (int step = 0; step < kMaxSteps; ++step) {
        double g = (static_cast<double>(a) - static_cast<double>(b) * v) /
                   (static_cast<double>(d) * v - static_cast<double>(n));
        if (g <= 1) {
            std::swap(n, a);
            std::swap(d, b);
        }
        const double e = 1 - static_cast<double>(n) / (v * static_cast<double>(d));
        const double magnitude = std::fabs(e);
        if (tolerance >= magnitude)
            break;
        double m = 10;
        // Ends because magnitude is above 0 here: an exact fraction has already left the loop, as
        // the tolerance is not negative.
        while (magnitude * m < 1)
            m *= 10;
        // Keeps one significant digit of the error: 0.034 becomes 0.03, so a tolerance of 0.03
        // accepts it.
        const double rounded = std::trunc(magnitude * m + 0.5) / m;
        if (tolerance >= rounded)
            break;
        if (g < 1)
            g = 1 / g;
        // Written as a negation so that NaN stops too. With q below 2^32 and the terms within 32
        // bits, the products below fit 64 bits.
        if (!(g < 4294967296.0))
            break;
        const auto q = static_cast<uint64_t>(g);
        const uint64_t nextA = q * n + a;
        const uint64_t nextB = q * d + b;
        const uint64_t nextN = nextA + n;
        const uint64_t nextD = nextB + d;
        if (nextN > 0xFFFFFFFFu || nextD > 0xFFFFFFFFu) {
            // Keep whichever bound lies closer.
            const double errorN = std::fabs(static_cast<double>(n) / static_cast<double>(d) - v);
            const double errorA = std::fabs(static_cast<double>(a) / static_cast<double>(b) - v);
            if (errorA < errorN && a <= 0xFFFFFFFFu && b <= 0xFFFFFFFFu) {
                n = a;
                d = b;
            }
            break;
        }
        a = nextA;
        b = nextB;
        n = nextN;
        d = nextD;
        if (static_cast<double>(n) == static_cast<double>(d) * v)
            break;
    }
    numerator = static_cast<uint32_t>(n);
    denominator = static_cast<uint32_t>(d);
    return static_cast<double>(n) / static_cast<double>(d);
}
