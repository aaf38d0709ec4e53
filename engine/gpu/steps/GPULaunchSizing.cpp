/*
 * Turns a step's sizes and the configured caps into grids and blocks by host arithmetic alone.
 * Most launches cut the extent to the cap to get the work group, then divide the extent by that
 * group, rounding up, so the last group may reach past the extent. The kernel-number functions
 * only choose; the caller pairs the number with a matching launch. For slanted lines LinePeriod
 * runs first, and LineLaunch may refuse its result.
 */
#include "gpu/steps/GPULaunchSizing.h"

#include <cmath>

namespace {

// A cap above INT64_MAX is clamped before the cast, so it means no limit instead of turning
// negative.
std::int64_t MinSigned(std::int64_t a, std::uint64_t b)
{
    const std::int64_t bs = b > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(b);
    return a < bs ? a : bs;
}

// b must not be 0. 1000 items in groups of 256 give 1255 / 256 = 4.
std::int32_t CeilDiv(std::int64_t a, std::int64_t b)
{
    return std::int32_t((std::uint64_t(a) + std::uint64_t(b) - 1) / std::uint64_t(b));
}

}  // namespace

GPULaunch LinearLaunch(std::int64_t items, std::uint64_t cap)
{
    GPULaunch l;
    const std::int64_t wg = MinSigned(items, cap);
    l.block[0] = std::int32_t(wg);
    l.grid[0] = CeilDiv(items, wg);
    return l;
}

std::int64_t GroupsOfFour(std::int64_t n)
{
    return (n + 3) >> 2;
}

GPULaunch RowsLaunch(std::int64_t width, std::int64_t rows, std::uint64_t cap)
{
    GPULaunch l;
    const std::int64_t wg = MinSigned(width, cap);
    l.block[0] = std::int32_t(wg);
    l.grid[0] = CeilDiv(width, wg);
    l.grid[1] = std::int32_t(rows);
    return l;
}

GPULaunch DownsampleLaunch(std::int32_t width, std::int32_t height, std::uint64_t cap)
{
    return RowsLaunch(width / 2, height / 2, cap);
}

GPULaunch BandLaunch(std::int64_t width, std::int64_t height, std::uint64_t cap, std::uint64_t rowsPerGroup)
{
    GPULaunch l = RowsLaunch(width, 1, cap);
    // Replaces the single row passed above: 1080 rows in bands of 16 give 68 groups.
    l.grid[1] = CeilDiv(height, std::int64_t(rowsPerGroup));
    return l;
}

GPULaunch WideRowsLaunch(std::int64_t width, std::int64_t height, std::uint64_t cap, std::int64_t radius)
{
    GPULaunch l;
    const std::int64_t w0 = MinSigned(width, cap);
    // Width 1920, cap 64, radius 40: (64 + 81) >> 1 = 72, so the group exceeds the cap and the
    // grid is 27. At radius 10 the formula gives 42 and 64 stays.
    const std::int32_t widened = std::int32_t((std::uint64_t(w0) + std::uint64_t(2 * radius + 1)) >> 1);
    const std::int32_t wg = std::int32_t(w0) > widened ? std::int32_t(w0) : widened;
    l.block[0] = wg;
    l.grid[0] = CeilDiv(width, wg);
    l.grid[1] = std::int32_t(height);
    return l;
}

int BoxVKernel(std::uint32_t strategy, std::int64_t width)
{
    switch (strategy) {
    case 0:
        return 47;
    case 1:
        return 48;
    case 3:
        return width % 4 == 0 ? 49 : 48;
    default:
        return 50;
    }
}

int BoxHKernel(std::uint32_t strategy, std::int64_t radius)
{
    if (strategy == 0)
        return 51;
    if (radius == 1 && strategy != 1)
        return 53;
    return 52;
}

int DirectionalKernel(std::int64_t width, std::int64_t height, std::int64_t radius, std::uint64_t smallPixels,
                      std::uint64_t smallPixelsR2)
{
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels <= smallPixels || (pixels <= smallPixelsR2 && radius <= 2))
        return 54;
    return 55;
}

float DirectionalSlope(float angle)
{
    return float(std::tan(double(angle)));
}

void LinePeriod(float angle, std::int32_t* t, std::int32_t* o)
{
    const float slope = DirectionalSlope(angle);
    // Shallow lines advance several columns per row, steep ones several rows per column: 0.3 has
    // slope 0.309 and gives 3 by 1, 1.2 has slope 2.57 and gives 1 by 2.
    if (angle <= 0.7853982f || angle > 2.3561945f) {
        *t = std::int32_t(std::trunc(1.0f / slope));
        *o = 1;
    } else if (angle < 1.5707964f) {
        *t = 1;
        *o = std::int32_t(std::trunc(slope));
    } else {
        *t = -1;
        *o = -std::int32_t(std::trunc(slope));
    }
}

bool LineLaunch(std::int32_t width, std::int32_t height, std::uint64_t lineGroup, std::uint64_t lineRows,
                std::int32_t t, std::int32_t o, GPULaunch* launch)
{
    // INT32_MIN is refused here because negating it below would overflow.
    if (t == 0 || t == INT32_MIN || o < 1 || width <= 0 || height <= 0)
        return false;
    const std::int32_t at = t < 0 ? -t : t;
    const std::int32_t g = std::int32_t(lineRows) / at;
    if (g <= 0)
        return false;
    // The kernel's lines: the template offset across at every position of
    // the cross axis, plus as many before it as the template rises over
    // the main axis (off(n - 1) = (4 (n - 1) p + 3 q) / 4q).
    const bool steep = at == 1;
    const std::int64_t p = steep ? 1 : o, q = steep ? o : at;
    const std::int64_t n = steep ? height : width, m = steep ? width : height;
    // For t = 3, o = 1 on 1920 x 1080: 1080 + (4 * 1919 + 9) / 12 = 1720 lines.
    const std::int64_t lines = m + (4 * (n - 1) * p + 3 * q) / (4 * q);
    const std::int64_t wg = MinSigned(lines, lineGroup);
    // Reached when lineGroup is 0; CeilDiv would divide by it.
    if (wg <= 0)
        return false;
    launch->block[0] = std::int32_t(wg);
    launch->block[1] = 1;
    launch->block[2] = 1;
    launch->grid[0] = CeilDiv(lines, wg);
    launch->grid[1] = 1;
    launch->grid[2] = 1;
    return true;
}
