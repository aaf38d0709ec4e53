// A preset file whose float fields hold NaN, an infinity or a value far
// outside anything the settings panel sets is damaged: it is refused with
// the read-error code and leaves the preset as it was. Presets with values
// the panel sets load as before (the exact bounds: preset_bounds).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "core/text/PresetProfileMessages.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "noise/profile/ProfileVersion.h"

namespace {

constexpr int kFloatFields = 19;
// The body starts at 14, so float field f lies at 14 + 4 * f in the file; field 18 takes bytes 86
// to 89.
constexpr size_t kHeaderBytes = 14;
constexpr int32_t kDamaged = 2;

// The last two are finite and only just beyond 1000 in size, which shows that the reader checks a
// range and does not merely look for NaN and infinity.
const float kBadValues[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1000.5f, -1001.0f};

using Bytes = std::vector<uint8_t>;

// The file of a preset, as SaveFilterPreset writes it.
Bytes FileOf(const FilterPreset& preset)
{
    MemFile stream(&DefaultStandardAllocator);
    EXPECT_EQ(WriteFilterPreset(preset, &stream), 0);
    return Bytes(stream.Data(), stream.Data() + stream.Size());
}

// The same file in an older format that stores only 84 bytes of the record.
Bytes OldFileOf(const FilterPreset& preset, int versionIndex)
{
    // Only the three code characters change and the tail goes; the magic stays as written. The
    // result is 98 bytes long.
    Bytes file = FileOf(preset);
    std::memcpy(file.data(), ProfileVersionCode[versionIndex], 3);
    file.resize(kHeaderBytes + 84);
    return file;
}

void SetField(Bytes& file, int field, float value)
{
    // memcpy, because 14 + 4 * field is never a multiple of 4 and a float access there could be
    // misaligned.
    std::memcpy(file.data() + kHeaderBytes + 4 * size_t(field), &value, 4);
}

float FieldOf(const FilterPreset& preset, int field)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&preset) + 4 * field, 4);
    return v;
}

int32_t Read(FilterPreset& preset, const Bytes& file)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(file.data(), int64_t(file.size()));
    stream.Seek(0, false);
    return ReadFilterPreset(preset, &stream);
}

// A preset unlike every default, so that an unchanged preset is visible.
FilterPreset Marked()
{
    // The floats run from 3.25 to 21.25, so none equals a default of 0, 0.6 or 1.
    FilterPreset p = FilterPreset::Default(0);
    for (int i = 0; i < kFloatFields; ++i) {
        const float v = 3.25f + float(i);
        std::memcpy(reinterpret_cast<uint8_t*>(&p) + 4 * i, &v, 4);
    }
    return p;
}

} // namespace

TEST(PresetNonfinite, EveryFloatFieldRefusesNonFiniteAndHugeValues)
{
    const FilterPreset base = FilterPreset::Default(1);
    const FilterPreset marked = Marked();
    for (int field = 0; field < kFloatFields; ++field) {
        for (float bad : kBadValues) {
            for (int version : {ProfileCurrentVersion, 7, 6, 5}) {
                // Versions 5 and 6 keep 84 bytes of the record, while 7 shares the 88-byte body
                // with the current format and needs only its code swapped in.
                Bytes file = version >= 7 ? FileOf(base) : OldFileOf(base, version);
                if (version == 7)
                    std::memcpy(file.data(), ProfileVersionCode[7], 3);
                SetField(file, field, bad);
                FilterPreset preset = Marked();
                EXPECT_EQ(Read(preset, file), kDamaged)
                    << "field " << field << " value " << bad << " version " << version;
                // Comparing the whole record catches a reader that fills the preset first and
                // finds the bad value afterwards.
                EXPECT_EQ(std::memcmp(&preset, &marked, sizeof preset), 0)
                    << "field " << field;
            }
        }
    }
}

TEST(PresetNonfinite, ZeroDefaultsAndOneStillLoadInEveryField)
{
    for (int space = 0; space < 3; ++space) {
        const FilterPreset defaults = FilterPreset::Default(space);
        for (int field = 0; field < kFloatFields; ++field) {
            for (float good : {0.0f, -0.0f, FieldOf(defaults, field), 1.0f}) {
                Bytes file = FileOf(defaults);
                SetField(file, field, good);
                // Starting from the marked preset means that a read which reports 0 but stores
                // nothing fails below.
                FilterPreset preset = Marked();
                ASSERT_EQ(Read(preset, file), 0) << "field " << field << " value " << good;
                EXPECT_EQ(FieldOf(preset, field), good) << "field " << field;
                Bytes rest = FileOf(preset);
                // -0.0f equals 0.0f in the float comparison above, so a lost sign would pass
                // there. Writing the preset out again and comparing bytes shows it, along with
                // damage to the other fields.
                EXPECT_EQ(rest, file) << "field " << field;
            }
        }
    }
}

TEST(PresetNonfinite, DefaultPresetsLoadFromTheirFiles)
{
    // mkdtemp replaces the X characters in place, hence a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/dovrin-preset-nonfinite-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (int space = 0; space < 3; ++space) {
        const std::string path = std::string(folder) + "/default-" + std::to_string(space) + ".dfp";
        const FilterPreset defaults = FilterPreset::Default(space);
        ASSERT_EQ(SaveFilterPreset(defaults, path.c_str()), 0);
        FilterPreset back = Marked();
        EXPECT_EQ(LoadFilterPreset(back, path.c_str()), 0) << space;
        EXPECT_EQ(std::memcmp(&back, &defaults, sizeof back), 0) << space;
        // Also as the oldest supported format stores them.
        FilterPreset old = Marked();
        EXPECT_EQ(Read(old, OldFileOf(defaults, 5)), 0) << space;
        // 76 bytes are the 19 floats. The option bytes are left out because the old layout gives
        // highResolution 0 where the default is 1.
        EXPECT_EQ(std::memcmp(&old, &defaults, 76), 0) << space;
        // rmdir below removes only an empty folder, so each file has to go first.
        std::remove(path.c_str());
    }
    rmdir(folder);
}

TEST(PresetNonfinite, RefusalReadsAsAFileReadingOrFormatError)
{
    // Ties the number the reader returns to the message shown for it, so that neither can change
    // alone unnoticed.
    EXPECT_EQ(Dovrin::PresetLoadErrorText("bad.dfp", kDamaged),
              "Dovrin tried to load filter preset from file:\n bad.dfp.\n\nFile reading error or format error.");
}
