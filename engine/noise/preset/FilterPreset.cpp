/*
 * Supplies the default filter settings and judges whether a record holds believable ones. The
 * constructor and Default both go through Reset, which writes every byte of the record, so no
 * field or pad byte is left undefined when the record is later copied out whole. IsPlausible
 * changes nothing and gives one verdict for the whole record.
 */
#include "noise/preset/FilterPreset.h"

FilterPreset::FilterPreset()
{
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
        bandSharpening[b] = b == 0 ? 1.0f : 0.0f;
    }
    // RGB reduces all channels alike; the YCrCb spaces reduce the
    // colour-difference channels fully and luminance less.
    const float chroma = colourSpace == 0 ? 0.6f : 1.0f;
    // Channel 0 gets 0.6 in every colour space: space 0 gives 0.6, 0.6, 0.6 and space 1 gives 0.6,
    // 1, 1.
    for (int c = 0; c < ChannelCount; ++c) {
        channelNoiseLevel[c] = 1.0f;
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

namespace {

// Written so that NaN fails too.
bool Within(float value, float low, float high)
{
    // Every comparison with NaN is false, so turning this into a rejection test (value < low ||
    // value > high) would let NaN through. Both bounds are inclusive.
    return value >= low && value <= high;
}

bool AllWithin(const float* values, int count, float low, float high)
{
    for (int i = 0; i < count; ++i)
        if (!Within(values[i], low, high))
            return false;
    return true;
}

} // namespace

bool FilterPreset::IsPlausible() const
{
    // The scale factor is checked although the filter ignores it, because a wild value there still
    // shows a damaged record. The pad bytes are not looked at.
    if (!AllWithin(bandNoiseLevel, BandCount, 0.0f, MaxNoiseLevel)
        || !AllWithin(channelNoiseLevel, ChannelCount, 0.0f, MaxNoiseLevel)
        || !AllWithin(bandReduction, BandCount, 0.0f, MaxReduction)
        || !AllWithin(channelReduction, ChannelCount, 0.0f, MaxReduction)
        || !AllWithin(bandSharpening, BandCount, 0.0f, MaxSharpening)
        || !Within(bandScaleFactor, 0.0f, MaxScaleFactor))
        return false;
    // The sharpening switch multiplies the amount: only 0 and 1 are meant.
    const uint8_t options[] = {channelSharpen[0], channelSharpen[1], channelSharpen[2], smoothEdges,
                               veryLowFreq,       highResolution,    reducedQuality,    sharpenUnlimited,
                               wideEnergyGate};
    for (uint8_t option : options)
        if (option > 1)
            return false;
    return true;
}
