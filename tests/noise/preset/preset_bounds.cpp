// A preset holds only what the filter settings panel can set, with a
// margin: noise levels 0 to 2.5, reduction amounts 0 to 1, sharpening 0 to
// 2.5 and option bytes 0 or 1 are the panel's range. Values beyond the
// bounds (every level -5 or 999, a sharpening switch of 255) would clip
// most of the picture; such a file is damaged and refused with code 2,
// leaving the preset as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"

namespace {

constexpr int32_t kDamaged = 2;

struct FloatField {
    const char* name;
    size_t offset;
    int count;
    float panelMax;
    float bound;
};

const FloatField kFloatFields[] = {
    {"bandNoiseLevel", offsetof(FilterPreset, bandNoiseLevel), 4, 2.5f, FilterPreset::MaxNoiseLevel},
    {"bandReduction", offsetof(FilterPreset, bandReduction), 4, 1.0f, FilterPreset::MaxReduction},
    {"channelNoiseLevel", offsetof(FilterPreset, channelNoiseLevel), 3, 2.5f, FilterPreset::MaxNoiseLevel},
    {"channelReduction", offsetof(FilterPreset, channelReduction), 3, 1.0f, FilterPreset::MaxReduction},
    {"bandScaleFactor", offsetof(FilterPreset, bandScaleFactor), 1, 1.0f, FilterPreset::MaxScaleFactor},
    {"bandSharpening", offsetof(FilterPreset, bandSharpening), 4, 2.5f, FilterPreset::MaxSharpening},
};

const size_t kOptionBytes[] = {offsetof(FilterPreset, channelSharpen),     offsetof(FilterPreset, channelSharpen) + 1,
                               offsetof(FilterPreset, channelSharpen) + 2, offsetof(FilterPreset, smoothEdges),
                               offsetof(FilterPreset, veryLowFreq),        offsetof(FilterPreset, highResolution),
                               offsetof(FilterPreset, reducedQuality),     offsetof(FilterPreset, sharpenUnlimited),
                               offsetof(FilterPreset, wideEnergyGate)};

void SetFloat(FilterPreset& p, size_t offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(&p) + offset, &v, 4); }
void SetByte(FilterPreset& p, size_t offset, uint8_t v) { reinterpret_cast<uint8_t*>(&p)[offset] = v; }

// Writes the preset with the program's own writer (which checks nothing)
// and reads it back into a preset that starts out as `into`.
int32_t RoundTrip(const FilterPreset& written, FilterPreset& into)
{
    MemFile stream(&DefaultStandardAllocator);
    EXPECT_EQ(WriteFilterPreset(written, &stream), 0);
    stream.Seek(0, false);
    return ReadFilterPreset(into, &stream);
}

// Every float field at the panel's low or high end, every option byte 0 or 1.
FilterPreset PanelExtreme(bool high)
{
    FilterPreset p = FilterPreset::Default(1);
    for (const FloatField& f : kFloatFields)
        for (int i = 0; i < f.count; ++i)
            SetFloat(p, f.offset + 4 * i, high ? f.panelMax : 0.0f);
    for (size_t offset : kOptionBytes)
        SetByte(p, offset, high ? 1 : 0);
    return p;
}

} // namespace

TEST(PresetBounds, ThePanelsExtremesAndTheBoundsLoad)
{
    for (bool high : {false, true}) {
        const FilterPreset extreme = PanelExtreme(high);
        FilterPreset back = FilterPreset::Default(0);
        ASSERT_EQ(RoundTrip(extreme, back), 0) << high;
        EXPECT_EQ(std::memcmp(&back, &extreme, sizeof back), 0) << high;
    }
    for (const FloatField& f : kFloatFields)
        for (int i = 0; i < f.count; ++i) {
            FilterPreset atBound = FilterPreset::Default(1);
            SetFloat(atBound, f.offset + 4 * i, f.bound);
            FilterPreset back;
            EXPECT_EQ(RoundTrip(atBound, back), 0) << f.name << "[" << i << "]";
        }
}

TEST(PresetBounds, EachFieldBeyondItsBoundIsRefusedAndChangesNothing)
{
    const FilterPreset before = PanelExtreme(true);
    for (const FloatField& f : kFloatFields)
        for (int i = 0; i < f.count; ++i)
            for (float bad : {-5.0f, 999.0f, std::nextafter(f.bound, 1e9f), -0.001f, NAN}) {
                FilterPreset written = FilterPreset::Default(1);
                SetFloat(written, f.offset + 4 * i, bad);
                FilterPreset into = before;
                EXPECT_EQ(RoundTrip(written, into), kDamaged) << f.name << "[" << i << "] = " << bad;
                EXPECT_EQ(std::memcmp(&into, &before, sizeof into), 0) << f.name;
            }
    for (size_t offset : kOptionBytes)
        for (uint8_t bad : {uint8_t(2), uint8_t(255)}) {
            FilterPreset written = FilterPreset::Default(1);
            SetByte(written, offset, bad);
            FilterPreset into = before;
            EXPECT_EQ(RoundTrip(written, into), kDamaged) << "byte " << offset << " = " << int(bad);
            EXPECT_EQ(std::memcmp(&into, &before, sizeof into), 0) << "byte " << offset;
        }
}

TEST(PresetBounds, EveryLevelAtMinusFiveOr999IsRefused)
{
    for (float bad : {-5.0f, 999.0f}) {
        FilterPreset written = FilterPreset::Default(1);
        for (float& v : written.bandNoiseLevel)
            v = bad;
        for (float& v : written.channelNoiseLevel)
            v = bad;
        FilterPreset into;
        EXPECT_EQ(RoundTrip(written, into), kDamaged) << bad;
    }
}

TEST(PresetBounds, DefaultPresetsOfEveryColourSpaceArePlausible)
{
    for (int space = 0; space < 3; ++space)
        EXPECT_TRUE(FilterPreset::Default(space).IsPlausible()) << space;
}
