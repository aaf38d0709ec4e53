#pragma once
// Free helpers of the profile equalizer: the brightness bin of a mean level,
// the level a channel's curve gives a band at a brightness, how many analysis scales an area allows, and the fill of one channel's
// points from its measured ones.

#include <cstdint>

struct EqPoint;
struct ProfileEqualizer;

// trunc((level + 16) / 32) clamped to 0..8; a level that is not a number
// gives 0.
int64_t BrightnessBin(float level);

// The noise channel c's equalizer gives band b at brightness `level`
// (0..256, clamped): scale times band factor, interpolated between the
// points either side as the filter's noise curves are.
float EqualizerBandLevel(const ProfileEqualizer& eq, int c, int b, float level);

// How many of 16, 32, 64, 128 both sides reach, counting up from 16 and
// stopping at the first size missed: 0..4.
int64_t FineTuneScaleCount(int64_t width, int64_t height);

// Fills the points of one channel that are not good from the good ones: one
// good point gives its scale everywhere; two a line, more a parabola between
// the outer good bins, and outside them the mean of the two nearest good
// scales. force 0 leaves points with autoFilled 1 alone.
void AutoCompleteChannel(EqPoint* points, uint8_t force);
