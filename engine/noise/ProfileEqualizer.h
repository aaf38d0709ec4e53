#pragma once

#include <cstddef>
#include <cstdint>

#include "noise/EqMergeMode.h"
#include "noise/EqPoint.h"

// Per R, G and B channel nine points at brightness 32 x b (b = 0..8) that
// correct a profile by brightness, with one level of undo. Layout as held
// in the profile: undo copy, merge mode, points, undo flag (1517 bytes of
// fields; the trailing pad is kept zero).
struct ProfileEqualizer {
    static constexpr int ChannelCount = 3;
    static constexpr int PointCount = 9;
    // Bytes of one channel's points, the unit in which they are stored and
    // checksummed.
    static constexpr int64_t ChannelBytes = PointCount * int64_t(sizeof(EqPoint));

    EqPoint undoPoints[ChannelCount][PointCount];
    EqMergeMode mergeMode = Replace;
    EqPoint points[ChannelCount][PointCount];
    uint8_t undoAvailable = 0;
    uint8_t pad[3] = {};

    // Every point back to scale 1, band factors 1, no measurements, no
    // flags; no undo copy. The merge mode stays.
    void Reset()
    {
        for (auto& channel : points)
            for (EqPoint& p : channel)
                p.Reset();
        undoAvailable = 0;
    }
};

static_assert(sizeof(ProfileEqualizer::points[0]) == 252, "a channel's points are 252 bytes");
static_assert(offsetof(ProfileEqualizer, undoAvailable) == 1516, "stored layout of the equalizer");
