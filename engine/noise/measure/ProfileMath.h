#pragma once
// Small pure routines shared by profile analysis: the soft threshold that
// turns every statistical test into a factor 0..1, a symmetric ratio
// mismatch, the mixing step behind two fixed pseudo-random sequences, a
// seeded permutation and a least-squares polynomial fit. None allocates,
// locks or keeps state.

#include <cstdint>

// c != 0: a ramp through x = c clamped to 0..1. With w = -0.25 (as every
// analysis test passes) it is 1 up to 0.75 c, 0 from 1.25 c, linear between.
// c = 0: 1 when x x w > 0, else 0.
float SoftThreshold(float x, float c, float w);

// larger / smaller - 1 of two non-zero values; 10000 when either is 0.
float RatioMismatch(float a, float b);

// 32-bit mixing step; a zero state stays zero.
uint32_t StepHash(uint32_t state);

// values[0..n-1] := a permutation of 0..n-1 that depends on n alone.
void RandomPermutation(int64_t* values, int64_t n);

// Least-squares coefficients c[0..m-1] (m 1..6) of y = sum c[r] x^r through
// n points, by Cramer's rule on the normal equations. The points must hold
// at least m distinct x values.
void FitPolynomial(const float* x, const float* y, int64_t n, double* coefficients, int64_t m);

// Determinant of the leading k x k part of a matrix of rows of 6 values.
double Determinant(const double (*matrix)[6], int64_t k);

// sum over i < m of c[i] x^i, x^0 being 1 also for x = 0.
double EvalPolynomial(const double* coefficients, int64_t m, double x);
