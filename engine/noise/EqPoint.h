#pragma once

#include <cstdint>

// One equalizer point: how strong the noise is at one brightness relative to
// the profile, with a per-band correction. 28 bytes; the profile file stores
// a channel's nine points as one 252-byte unit in exactly this layout, and
// the change checksum covers the same bytes, so the pad byte is kept zero.
struct EqPoint {
    static constexpr int BandCount = 4;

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
};

static_assert(sizeof(EqPoint) == 28, "the profile file stores points as 28-byte records");
