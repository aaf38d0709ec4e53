/*
 * Fills a filter preset with its starting values, which depend on the colour space only through
 * the channel reductions.
 */
#include "noise/FilterPreset.h"

FilterPreset::FilterPreset()
{
    // Starts from a space other than 0, so channels 1 and 2 are fully reduced.
    Reset(1);
}

FilterPreset FilterPreset::Default(int32_t colourSpace)
{
    FilterPreset preset;
    preset.Reset(colourSpace);
    return preset;
}

void FilterPreset::Reset(int32_t colourSpace)
{
    for (int b = 0; b < BandCount; ++b) {
        bandNoiseLevel[b] = 1.0f;
        bandReduction[b] = 1.0f;
        // Only band 0 is sharpened by default.
        bandSharpening[b] = b == 0 ? 1.0f : 0.0f;
    }
    // RGB reduces all channels alike; the YCrCb spaces reduce the
    // colour-difference channels fully and luminance less.
    const float chroma = colourSpace == 0 ? 0.6f : 1.0f;
    for (int c = 0; c < ChannelCount; ++c) {
        channelNoiseLevel[c] = 1.0f;
        // Space 0 gives 0.6 throughout; others give 0.6, then 1.0.
        channelReduction[c] = c == 0 ? 0.6f : chroma;
        channelSharpen[c] = 0;
    }
    bandScaleFactor = 1.0f;
    smoothEdges = 0;
    veryLowFreq = 0;
    highResolution = 1;
    reducedQuality = 0;
    sharpenUnlimited = 0;
    wideEnergyGate = 1;
    pad[0] = pad[1] = pad[2] = 0;
}
