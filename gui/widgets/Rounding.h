#pragma once

#include <cmath>

// The two roundings the GUI uses. Qt 6's qRound rounds -12.5 to -13, which
// neither of them does, so the widgets never call it.

// Halves away from zero: pixel positions and stepped values of widgets.
inline int RoundHalfAway(double x)
{
    return static_cast<int>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5));
}

// Halves up, negatives included (floor(x + 0.5)): zoomed image geometry.
inline int RoundHalfUp(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}
