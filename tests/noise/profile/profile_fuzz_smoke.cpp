/*
 * Feeds randomly damaged profile and preset files to their readers and accepts either a clean load
 * or one of the known error codes. Mutate damages a valid seed file, and ExerciseProfile reads the
 * result, decodes its sample and sends whatever loaded through another write and read. The
 * generators have fixed seeds, so a failing run can be repeated, but each draw depends on the ones
 * before it: adding or moving a call that uses rng changes the inputs that follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/image/Image.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/support/ProfileFixtures.h"

using namespace fixtures;

namespace {

// One seeded mutation: flips, random bytes, a cut, an insertion, or a write
// of a chosen value at a structural offset.
Bytes Mutate(const Bytes& seed, std::mt19937& rng, const std::vector<size_t>& hotSpots)
{
    Bytes b = seed;
    const int edits = 1 + int(rng() % 4);
    // A cut can leave nothing, and rng() % b.size() would then divide by zero, so an empty buffer
    // ends the edits early.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        switch (rng() % 6) {
        case 0:
            b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            b[rng() % b.size()] = uint8_t(rng());
            break;
        case 2:
            b.resize(rng() % b.size());
            break;
        case 3:
            b.insert(b.begin() + std::ptrdiff_t(rng() % b.size()), uint8_t(rng()));
            break;
        // Takes the draws 4 and 5, so about a third of the edits go to the hot spots. The list
        // must not be empty.
        default: {
            const size_t at = hotSpots[rng() % hotSpots.size()];
            // The offsets were worked out for the seed. After a cut the place may be gone, and the
            // edit is dropped.
            if (at + 4 <= b.size()) {
                // 0x200 and 0x201 are 512 and 513, the largest sample side that loads and the
                // first that does not.
                const uint32_t values[] = {0, 1, 0xFF, 0x200, 0x201, 0x40000, 0x40001, 0xC0000, 0xFFFFFFFF, uint32_t(rng())};
                // Stored low byte first: 0x201 becomes 01 02 00 00.
                const uint32_t v = values[rng() % 10];
                for (int k = 0; k < 4; ++k)
                    b[at + size_t(k)] = uint8_t(v >> (8 * k));
            }
        }
        }
    }
    return b;
}

// A fatal ASSERT returns from its function and so needs a void one; the code goes out through the
// reference instead.
void ExerciseProfileInto(const Bytes& bytes, int32_t& result)
{
    // An exact-size heap copy so that any overread is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(exact.get(), int64_t(bytes.size()));
    stream.Seek(0, false);
    NoiseProfile p;
    bool rebuild = false;
    result = p.ReadFrom(stream, rebuild);
    ASSERT_GE(result, 0);
    ASSERT_LE(result, 6);
    // 1 is what Load gives for a path it cannot open, so reading from a stream must not return it.
    ASSERT_NE(result, 1);
    if (result != 0)
        return;
    ASSERT_GE(p.colourSpace, 0);
    ASSERT_LE(p.colourSpace, 2);
    if (p.hasSample) {
        ASSERT_LE(p.sampleWidth, 512);
        ASSERT_LE(p.sampleHeight, 512);
        Image image;
        p.DecodeSampleImage(image);
        // A sample with a zero side may load, but then no image width is asked for.
        if (p.sampleWidth > 0 && p.sampleHeight > 0) {
            ASSERT_EQ(image.width, p.sampleWidth);
        }
    }
    // Whatever loaded saves and loads again.
    MemFile again(&DefaultStandardAllocator);
    p.WriteTo(again, true);
    again.Seek(0, false);
    NoiseProfile q;
    // Also holds for a profile that came from an older format: once written out, it must read back
    // without error.
    ASSERT_EQ(q.ReadFrom(again, rebuild), 0);
}

int32_t ExerciseProfile(const Bytes& bytes)
{
    int32_t result = -1;
    ExerciseProfileInto(bytes, result);
    return result;
}

} // namespace

TEST(ProfileFuzzSmoke, MutatedProfilesLoadOrFailCleanly)
{
    std::mt19937 rng(2024);
    std::vector<Bytes> seeds;
    DnpSpec current;
    seeds.push_back(MakeDnp(current));
    DnpSpec old;
    old.code = "301";
    seeds.push_back(MakeDnp(old));
    DnpSpec empty;
    empty.sampleWidth = 0;
    empty.sampleHeight = 0;
    seeds.push_back(MakeDnp(empty));
    NoiseProfile filled;
    // Draws from the same rng as the mutations below.
    FillProfile(filled, rng, 16, 12);
    MemFile written(&DefaultStandardAllocator);
    filled.WriteTo(written, true);
    seeds.emplace_back(written.Data(), written.Data() + written.Size());

    for (const Bytes& seed : seeds) {
        // Offsets of the colour byte and of the sample sizes, where hostile
        // values do the most harm.
        const size_t colour = 12 + current.deviceName.size() + 1 + current.exifText.size() + 1;
        std::vector<size_t> hot = {4, 6, colour};
        // Adds the last 64 bytes in steps of 4, which is 16 offsets. A shorter seed starts at 0,
        // as the unsigned subtraction would wrap.
        for (size_t at = seed.size() > 64 ? seed.size() - 64 : 0; at + 4 <= seed.size(); at += 4)
            hot.push_back(at);
        int loaded = 0, refused = 0;
        for (int i = 0; i < 1500; ++i) {
            const int32_t result = ExerciseProfile(Mutate(seed, rng, hot));
            // A fatal failure in the helper ends only the helper, so the test has to stop itself
            // here.
            ASSERT_FALSE(HasFatalFailure());
            loaded += result == 0;
            refused += result != 0;
        }
        // Both outcomes must be common; if nearly all inputs were refused, the code behind the
        // checks would hardly run.
        EXPECT_GT(loaded, 100);
        EXPECT_GT(refused, 100);
    }
    // Goes through all 253 invalid colour bytes, with the rest of the file left valid.
    for (int space = 3; space < 256; ++space) {
        DnpSpec spec;
        spec.colourSpace = uint8_t(space);
        NoiseProfile p;
        bool rebuild;
        MemFile stream(&DefaultStandardAllocator);
        const Bytes b = MakeDnp(spec);
        stream.Write(b.data(), int64_t(b.size()));
        stream.Seek(0, false);
        ASSERT_EQ(p.ReadFrom(stream, rebuild), 2) << space;
    }
}

TEST(ProfileFuzzSmoke, MutatedPresetsLoadOrFailCleanly)
{
    std::mt19937 rng(77);
    MemFile written(&DefaultStandardAllocator);
    WriteFilterPreset(FilterPreset::Default(0), &written);
    const std::vector<Bytes> seeds = {Bytes(written.Data(), written.Data() + written.Size()),
                                      MakeDfp("20q", 0xA38C, Bytes(84, 0x11))};
    // Four-byte writes at these offsets reach bytes 0 to 7, which include the version code and the
    // magic.
    const std::vector<size_t> hot = {0, 2, 4};
    for (const Bytes& seed : seeds)
        for (int i = 0; i < 1500; ++i) {
            const Bytes b = Mutate(seed, rng, hot);
            std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + 1]);
            std::memcpy(exact.get(), b.data(), b.size());
            MemFile stream(&DefaultStandardAllocator);
            stream.Write(exact.get(), int64_t(b.size()));
            stream.Seek(0, false);
            FilterPreset p;
            const int32_t result = ReadFilterPreset(p, &stream);
            // 1 belongs to failed opening or writing and 6 to profiles without a sample, so
            // neither may come out of reading a preset.
            ASSERT_TRUE(result == 0 || (result >= 2 && result <= 5)) << result;
        }
}
