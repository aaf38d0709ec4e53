#pragma once

#include <cstddef>
#include <cstdint>

#include "noise/profile/EqMergeMode.h"
#include "noise/profile/EqPoint.h"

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

    // One level of undo (EqualizerOps.cpp).
    void SaveUndo();
    void Undo();
    // Fills the points that are not good in R, G and B from the good ones;
    // force 0 leaves points that were already filled in alone.
    void AutoComplete(uint8_t force);
    // 1 when all 27 points are cleanly measured, 1/3 when all are filled in.
    float FineTuningScore() const;
    // Merges one measurement per channel into the bin of its mean level.
    void StoreMeasurement(const float factorsR[4], const float factorsG[4], const float factorsB[4], float scaleR,
                          float scaleG, float scaleB, float meanR, float meanG, float meanB, uint8_t clippedR,
                          uint8_t clippedG, uint8_t clippedB);
};

static_assert(sizeof(ProfileEqualizer::points[0]) == 252, "a channel's points are 252 bytes");
static_assert(offsetof(ProfileEqualizer, undoAvailable) == 1516, "stored layout of the equalizer");
