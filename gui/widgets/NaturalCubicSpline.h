#pragma once

#include <vector>

// A natural cubic spline (second derivative zero at both ends) through n
// knots. Interval j (0 <= j <= n - 2) runs from x[j] to x[j+1] and carries the
// polynomial a[j] + u (b[j] + u (c[j] + u d[j])) with u = t - x[j]. The arrays
// are plain values, so a copy never shares coefficients with its source.
class NaturalCubicSpline
{
public:
    // Rebuilds from n knot positions (strictly increasing) and values.
    void build(const double* x, const double* y, int n);
    // The curve at t. Left of the first knot the first interval extends,
    // right of the last one the last interval does; a single knot gives its
    // value everywhere and no knots give 0.
    double evaluate(double t) const;

    int knotCount() const { return m_n; }
    const std::vector<double>& a() const { return m_a; }
    const std::vector<double>& b() const { return m_b; }
    const std::vector<double>& c() const { return m_c; }
    const std::vector<double>& d() const { return m_d; }
    const std::vector<double>& x() const { return m_x; }

private:
    int m_n = 0;
    std::vector<double> m_a, m_b, m_c, m_d, m_x;
};
