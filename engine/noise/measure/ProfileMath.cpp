/*
 * Arithmetic helpers that work only on their arguments and the caller's arrays. RandomPermutation
 * draws its swaps from StepHash, and FitPolynomial builds the normal equations and solves them
 * through Determinant, whose fixed row length of 6 caps the number of coefficients.
 */
#include "noise/measure/ProfileMath.h"

#include <algorithm>

float SoftThreshold(float x, float c, float w) {
  if (c == 0.0f) return x * w > 0.0f ? 1.0f : 0.0f;
  // With c = 2 and w = -0.25 this is 2.5 - x: 1 at x = 1.5, 0.5 at x = 2 and 0 at x = 2.5.
  const float v = x * ((0.5f / c) / w) + (w - 1.0f) * 0.5f / w;
  // NaN compares false on both sides and would pass through a clamp: a test
  // whose input is not a number gives no credit.
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

float RatioMismatch(float a, float b) {
  if (a == 0.0f || b == 0.0f) return 10000.0f;
  return a > b ? a / b - 1.0f : b / a - 1.0f;
}

uint32_t StepHash(uint32_t s) {
  uint32_t t = s + (s >> 16);
  t = t * 257u + (s >> 24);
  return (t << 16) + (s >> 16);
}

void RandomPermutation(int64_t* values, int64_t n) {
  if (n <= 0) return;
  uint64_t mask = 0;
  while (mask < static_cast<uint64_t>(n)) mask = (mask << 1) | 1u;
  // n = 1 gives 1, 2 and 3 give 3, 4..7 give 7: the bit length of n.
  for (int64_t i = 0; i < n; ++i) values[i] = i;
  uint32_t state = 123;
  for (int64_t i = 0; i < n; ++i) {
    // The mask keeps just enough low bits and the remainder folds the excess back: for n = 5 the
    // mask is 7, and 5 to 7 become 0 to 2. Swapping entries keeps the array a permutation whatever
    // j is.
    const int64_t j = static_cast<int64_t>((state & mask) % static_cast<uint64_t>(n));
    std::swap(values[i], values[j]);
    state = StepHash(state);
  }
}

double Determinant(const double (*a)[6], int64_t k) {
  if (k <= 0) return 0.0;
  if (k == 1) return a[0][0];
  double sum = 0.0;
  double minor[6][6];
  for (int64_t i = 0; i < k; ++i) {
    // The matrix without row i and column 0.
    int64_t row = 0;
    for (int64_t r = 0; r < k; ++r) {
      if (r == i) continue;
      for (int64_t q = 1; q < k; ++q) minor[row][q - 1] = a[r][q];
      ++row;
    }
    // Expansion along column 0: signs alternate with the row, and the recursion ends at a single
    // element.
    const double term = a[i][0] * Determinant(minor, k - 1);
    sum += (i % 2 == 0) ? term : -term;
  }
  return sum;
}

namespace {

double Power(double x, int64_t e) {
  double p = 1.0;  // 0^0 is 1
  for (int64_t i = 0; i < e; ++i) p *= x;
  return p;
}

}  // namespace

void FitPolynomial(const float* x, const float* y, int64_t n, double* coefficients, int64_t m) {
  // Keeps the 6 x 6 arrays in bounds; when more are asked for, only the first six coefficients are
  // written.
  m = std::clamp<int64_t>(m, 1, 6);
  double a[6][6] = {};
  double b[6] = {};
  for (int64_t r = 0; r < m; ++r) {
    for (int64_t q = 0; q < m; ++q) {
      double s = 0.0;
      for (int64_t p = 0; p < n; ++p) s += Power(x[p], r + q);
      a[r][q] = s;
    }
    double s = 0.0;
    for (int64_t p = 0; p < n; ++p) s += static_cast<double>(y[p]) * Power(x[p], r);
    b[r] = s;
  }
  const double d = Determinant(a, m);
  for (int64_t r = 0; r < m; ++r) {
    double replaced[6][6];
    for (int64_t i = 0; i < m; ++i)
      for (int64_t q = 0; q < m; ++q) replaced[i][q] = q == r ? b[i] : a[i][q];
    coefficients[r] = Determinant(replaced, m) / d;
  }
}

double EvalPolynomial(const double* c, int64_t m, double x) {
  double sum = 0.0;
  double power = 1.0;
  for (int64_t i = 0; i < m; ++i) {
    sum += c[i] * power;
    power *= x;
  }
  return sum;
}
