#include "widgets/NaturalCubicSpline.h"

#include <algorithm>

void NaturalCubicSpline::build(const double* x, const double* y, int n)
{
    if (n < 0)
        n = 0;
    m_n = n;
    // Every coefficient starts at zero: the last knot's b, c and d belong to
    // no interval but must never be read uninitialised.
    m_a.assign(n, 0.0);
    m_b.assign(n, 0.0);
    m_c.assign(n, 0.0);
    m_d.assign(n, 0.0);
    m_x.assign(n, 0.0);
    for (int j = 0; j < n; ++j) {
        m_a[j] = y[j];
        m_x[j] = x[j];
    }
    if (n < 2)
        return;

    // Tridiagonal system for the second derivatives M[1..n-2] with M[0] =
    // M[n-1] = 0: mu M[i-1] + 2 M[i] + lambda M[i+1] = rhs, solved by one
    // forward sweep (mu becomes the elimination factor, lambda the reduced
    // right-hand side) and back substitution.
    std::vector<double> mu(n, 0.0), lambda(n, 0.0), rhs(n, 0.0), m(n, 0.0);
    for (int i = 2; i <= n - 1; ++i) {
        const double h0 = x[i - 1] - x[i - 2];
        const double h1 = x[i] - x[i - 1];
        const double s0 = (y[i - 1] - y[i - 2]) / h0;
        const double s1 = (y[i] - y[i - 1]) / h1;
        mu[i - 1] = h1 / (h0 + h1);
        lambda[i - 1] = 1.0 - mu[i - 1];
        rhs[i - 1] = 6.0 * (s1 - s0) / (h0 + h1);
    }
    mu[0] = 0.0;
    lambda[0] = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        const double p = mu[i - 2] * lambda[i - 1] + 2.0;
        mu[i - 1] = -mu[i - 1] / p;
        lambda[i - 1] = (rhs[i - 1] - lambda[i - 2] * lambda[i - 1]) / p;
    }
    m[n - 1] = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        m[k - 1] = m[k] * mu[k - 1] + lambda[k - 1];
        const double h = x[k] - x[k - 1];
        m_d[k - 1] = (m[k] - m[k - 1]) / h / 6.0;
        m_c[k - 1] = m[k - 1] / 2.0;
        m_b[k - 1] = (y[k] - y[k - 1]) / h - h * (h * m_d[k - 1] + m_c[k - 1]);
    }
}

double NaturalCubicSpline::evaluate(double t) const
{
    if (m_n <= 0)
        return 0.0;
    if (m_n == 1)
        return m_a[0];
    const int i = int(std::lower_bound(m_x.begin(), m_x.end(), t) - m_x.begin());
    // Only intervals 0..n-2 carry coefficients; a query past the last knot
    // (rounding may put one there) extends the last interval.
    const int j = std::clamp(i - 1, 0, m_n - 2);
    const double u = t - m_x[j];
    return m_a[j] + u * (m_b[j] + u * (m_c[j] + u * m_d[j]));
}
