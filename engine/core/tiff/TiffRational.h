#pragma once

#include <cstdint>

// Finds numerator and denominator for a non-negative value by a
// continued-fraction search, stopping at the first fraction within the
// relative tolerance. Integers below 2^32 convert exactly, values from 2^32
// to 4e10 saturate at 4294967295/1, and the search is bounded, so every
// call ends. Values outside [3e-10, 4e10] other than 0, negative values,
// NaN and a negative tolerance raise DirectoryError.
double doubleToRational(double value, uint32_t& numerator, uint32_t& denominator, double tolerance);
