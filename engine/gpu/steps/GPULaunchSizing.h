#pragma once

#include <cstdint>

// How the GPU steps size their launches: pure functions of the step's sizes
// and the launch configuration's caps, so that every rule can be checked
// without a device. A launch is a grid (work groups along x, y, z) and a
// block (work-group size); y and z are 1 unless a rule says otherwise.
struct GPULaunch {
    std::int32_t grid[3] = {1, 1, 1};
    std::int32_t block[3] = {1, 1, 1};
};

// One work item per item, work groups of min(items, cap). items >= 1 and
// cap >= 1.
GPULaunch LinearLaunch(std::int64_t items, std::uint64_t cap);
// Groups of four consecutive samples or floats: (n + 3) >> 2.
std::int64_t GroupsOfFour(std::int64_t n);

// One work item per pixel of a row, one row of groups per row: work groups
// of min(width, cap) along x, grid ceil(width / wg) x rows.
GPULaunch RowsLaunch(std::int64_t width, std::int64_t rows, std::uint64_t cap);
// The halving: one work item per destination pixel ((width / 2) x (height /
// 2), signed 32-bit halvings).
GPULaunch DownsampleLaunch(std::int32_t width, std::int32_t height, std::uint64_t cap);
// Bands of `rowsPerGroup` rows of one column per work item: grid y =
// ceil(height / rowsPerGroup).
GPULaunch BandLaunch(std::int64_t width, std::int64_t height, std::uint64_t cap, std::uint64_t rowsPerGroup);
// The wide horizontal mean: a narrow work group is widened to at least
// (w0 + 2 radius + 1) >> 1 items, w0 = min(width, cap).
GPULaunch WideRowsLaunch(std::int64_t width, std::int64_t height, std::uint64_t cap, std::int64_t radius);

// Kernel choices of the box filters (filter kernel numbers).
int BoxVKernel(std::uint32_t strategy, std::int64_t width);
int BoxHKernel(std::uint32_t strategy, std::int64_t radius);

// The directional mean at an angle other than 0 and pi/2: kernel 54 (one
// work item per pixel) on planes of at most `smallPixels` pixels, or of at
// most `smallPixelsR2` at radius 2 or less; kernel 55 (line periods)
// otherwise.
int DirectionalKernel(std::int64_t width, std::int64_t height, std::int64_t radius, std::uint64_t smallPixels,
                      std::uint64_t smallPixelsR2);
// tan(angle) in double from the float angle, rounded to float.
float DirectionalSlope(float angle);
// The integer period of the line at `angle`: t columns per o rows
// (truncated toward zero; t < 0 above pi/2).
void LinePeriod(float angle, std::int32_t* t, std::int32_t* o);
// The line-period kernel's launch: one work item per line, in work groups
// of min(lineGroup, lines), one row of groups. The lines are the plane's
// extent across the main axis plus the template's rise along it. False (and
// nothing set) when the period cannot be launched: t of 0 or |t| above
// lineRows, o below 1, an empty plane.
bool LineLaunch(std::int32_t width, std::int32_t height, std::uint64_t lineGroup, std::uint64_t lineRows,
                std::int32_t t, std::int32_t o, GPULaunch* launch);
