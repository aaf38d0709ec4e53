// The desktop program loads presets through the same reader as DovrinCL: a
// preset beyond the bounds of what its own panel sets is refused with code
// 2 and leaves the task's filter settings as they were; the panel's
// extremes load.

#include <QSignalSpy>
#include <cstring>
#include <gtest/gtest.h>

#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "tasks/DVTask.h"
#include "tasks/TaskTestUtil.h"

namespace {

QString SavedPreset(const char* name, const FilterPreset& preset)
{
    // The save is expected to succeed even for values out of bounds, so it is the load that has to
    // refuse them. EXPECT is used because the ASSERT macros of GoogleTest cannot stand in a
    // function that returns a value.
    const QString path = SharedTestFolder().path(QString::fromLatin1(name));
    EXPECT_EQ(SaveFilterPreset(preset, path.toLocal8Bit().constData()), 0);
    return path;
}

}  // namespace

TEST(PresetBoundsDesktop, ATaskRefusesPresetsBeyondThePanelsBounds)
{
    SharedTestFolder();
    ResetTestOptions();
    DVTask task;
    FilterPreset mine = *task.filterSettings();
    // A value other than the default, so that a refused load that reset the settings would be
    // noticed as well.
    mine.bandReduction[0] = 0.25f;
    task.SetFilterSettings(mine, false);
    const FilterPreset before = *task.filterSettings();

    FilterPreset minusFive = FilterPreset::Default(1);
    FilterPreset huge = FilterPreset::Default(1);
    for (int b = 0; b < FilterPreset::BandCount; ++b) {
        minusFive.bandNoiseLevel[b] = -5.0f;
        huge.bandNoiseLevel[b] = 999.0f;
    }
    FilterPreset option = FilterPreset::Default(1);
    option.smoothEdges = 7;
    const struct {
        const char* file;
        FilterPreset preset;
    } refused[] = {{"minus5.dfp", minusFive}, {"huge.dfp", huge}, {"option.dfp", option}};
    for (const auto& c : refused) {
        EXPECT_EQ(task.LoadPreset(SavedPreset(c.file, c.preset)), 2) << c.file;
        // Comparing the bytes of the whole struct covers each field, so a load that stops halfway
        // cannot leave a mix behind.
        EXPECT_EQ(std::memcmp(task.filterSettings(), &before, sizeof before), 0) << c.file;
        EXPECT_NE(task.presetName(), SharedTestFolder().path(QString::fromLatin1(c.file)));
    }

    // 2.5 is accepted in both band arrays, between the refused -5 and 999. Equality with the whole
    // preset also shows that the earlier 0.25 gives way to the file's value.
    FilterPreset strongest = FilterPreset::Default(1);
    for (int b = 0; b < FilterPreset::BandCount; ++b) {
        strongest.bandNoiseLevel[b] = 2.5f;
        strongest.bandSharpening[b] = 2.5f;
    }
    strongest.channelSharpen[0] = 1;
    const QString path = SavedPreset("strongest.dfp", strongest);
    ASSERT_EQ(task.LoadPreset(path), 0);
    EXPECT_EQ(std::memcmp(task.filterSettings(), &strongest, sizeof strongest), 0);
    EXPECT_EQ(task.presetName(), path);
}
