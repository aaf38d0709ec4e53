#pragma once

#include <cstddef>
#include <cstdint>

// The user's filter settings: how strongly the noise of each frequency band
// (0 high, 1 medium, 2 low, 3 very low) and of each channel of the profile's
// colour space is judged and reduced, how much each band is sharpened, and
// six options. This 88-byte record is the body of a .dfp file byte for byte
// (little-endian floats); the pad bytes are kept zero.
struct FilterPreset {
    static constexpr int BandCount = 4;
    static constexpr int ChannelCount = 3;

    float bandNoiseLevel[BandCount];     // factor on the profile's noise level per band
    float bandReduction[BandCount];      // reduction amount per band (1 = full)
    float channelNoiseLevel[ChannelCount];
    float channelReduction[ChannelCount];
    float bandScaleFactor;               // carried in the file; the filter does not use it
    float bandSharpening[BandCount];
    uint8_t channelSharpen[ChannelCount]; // 1 = sharpening enabled in that channel
    uint8_t smoothEdges;                 // option "Smooth edges"
    uint8_t veryLowFreq;                 // option "Very low freq": four bands instead of three
    uint8_t highResolution;              // option "High resolution"
    uint8_t reducedQuality;              // 0 = option "High quality" on
    uint8_t sharpenUnlimited;            // 0 = sharpening option "Conservative" on
    uint8_t wideEnergyGate;              // no control on the filter settings panel
    uint8_t pad[3];

    // The default preset of colour space 1 (YCrCb).
    FilterPreset();

    // The default preset of a profile colour space: 0 RGB, 1 YCrCb,
    // 2 YCrCb Symmetric (others give the YCrCb one).
    static FilterPreset Default(int32_t colourSpace);
    // Sets every field to the default preset of the colour space.
    void Reset(int32_t colourSpace);

    // The filter settings panel sets noise levels from 0 to 2.5 (-100 to
    // +150 percent), reduction amounts from 0 to 1 and sharpening amounts
    // from 0 to 2.5, and every option byte to 0 or 1. A preset beyond these
    // bounds (with a margin for settings made by other means) cannot come
    // from this program, and its values would clip most of the picture or
    // multiply the sharpening: it is damaged.
    static constexpr float MaxNoiseLevel = 5.0f;
    static constexpr float MaxReduction = 1.5f;
    static constexpr float MaxSharpening = 5.0f;
    // The scale factor is carried but unused by the filter; every preset
    // this program writes holds 1.
    static constexpr float MaxScaleFactor = 5.0f;
    // True when every field lies within the bounds above (NaN never does).
    bool IsPlausible() const;
};

static_assert(sizeof(FilterPreset) == 88, "the .dfp body is the 88-byte record");
static_assert(offsetof(FilterPreset, bandSharpening) == 60, "layout of the .dfp body");
static_assert(offsetof(FilterPreset, channelSharpen) == 76, "layout of the .dfp body");
static_assert(offsetof(FilterPreset, wideEnergyGate) == 84, "layout of the .dfp body");
