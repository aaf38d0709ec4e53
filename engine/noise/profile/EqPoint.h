#pragma once

#include <cstdint>

// One equalizer point: how strong the noise is at one brightness relative to
// the profile, with a per-band correction. 28 bytes; the profile file stores
// a channel's nine points as one 252-byte unit in exactly this layout, and
// the change checksum covers the same bytes, so the pad byte is kept zero.
struct EqPoint {
    static constexpr int BandCount = 4;
    // The largest scale or band factor a point may hold: the noise curves
    // multiply the two, and far larger values overflow the filter's floats.
    // The profile reader refuses a file beyond it, so nothing the program
    // stores may pass it either.
    static constexpr float MaxMagnitude = 1e6f;

    float scale = 1.0f;
    float bandFactor[BandCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t measureCount = 0;
    uint8_t autoFilled = 0;
    uint8_t clipped = 0;
    uint8_t suspect = 0;
    uint8_t pad = 0;

    // Scale 1, band factors 1, no measurement, no flags.
    void Reset()
    {
        scale = 1.0f;
        for (float& f : bandFactor)
            f = 1.0f;
        measureCount = 0;
        autoFilled = 0;
        clipped = 0;
        suspect = 0;
        pad = 0;
    }

    // A value entered or filled in: scale, band factors 1, no measurement,
    // autoFilled 1, suspect when scale > 3; clipped unchanged.
    void Init(float newScale);
    // Combines a new measurement with the point by `mode` (an EqMergeMode;
    // other values change nothing). Returns `newScale`.
    float Merge(const float factors[BandCount], uint8_t newClipped, int32_t mode, float newScale);
    // Measured and trusted: a measurement, not filled in, not clipped, not
    // suspect.
    bool Good() const { return measureCount != 0 && autoFilled == 0 && clipped == 0 && suspect == 0; }
    // The noise level the point gives band b, relative to the profile's
    // band level: scale times band factor.
    float BandLevel(int b) const { return scale * bandFactor[b]; }
};

static_assert(sizeof(EqPoint) == 28, "the profile file stores points as 28-byte records");
