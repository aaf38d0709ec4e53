// The packed form of the embedded GPU programs, the build-time packer and the
// unpack-once cache.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gpu/GPUProgramCache.h"
#include "gpu/PackedGPUProgram.h"

// The build packs this from multiply_add.cl; the byte-for-byte test below compares it with that
// source file.
extern const PackedGPUProgram PackedTestProgram;

namespace {

// Unpacks and reports success through ok. The slot starts as a non-null dummy, so a failure counts
// as one only if UnpackGPUProgram really sets it to null. On success the slot is a new[] array
// owned by the caller, and its length has to be read from the header.
std::vector<unsigned char> Unpack(const std::vector<unsigned char>& packed, bool& ok)
{
    unsigned char* slot = reinterpret_cast<unsigned char*>(1);
    UnpackGPUProgram({packed.data(), packed.size()}, slot);
    ok = slot != nullptr;
    if (!ok)
        return {};
    const std::uint32_t size = PackedGPUProgramUnpackedSize({packed.data(), packed.size()});
    std::vector<unsigned char> out(slot, slot + size);
    delete[] slot;
    return out;
}

// A program-like input: text with repeats and some noise.
std::vector<unsigned char> SampleProgram(std::size_t size)
{
    // The fixed seed makes the sample the same in each run. The words repeat and pack well; about
    // one round in five adds a random byte, which does not.
    std::mt19937 random(7);
    std::vector<unsigned char> data;
    const std::string words[] = {"__kernel ", "void ", "float ", "get_global_id(0)", "; ", "\n", "a[i] * b[i]"};
    while (data.size() < size) {
        const std::string& w = words[random() % 7];
        data.insert(data.end(), w.begin(), w.end());
        if (random() % 5 == 0)
            data.push_back(static_cast<unsigned char>(random()));
    }
    // The last word may overshoot, so the excess is cut off to give exactly the size asked for.
    // For size 0 the loop does not run and the result is empty.
    data.resize(size);
    return data;
}

}  // namespace

TEST(PackedProgram, HeaderCarriesSizesAndTheFixedProperties)
{
    const std::vector<unsigned char> program = SampleProgram(100000);
    const std::vector<unsigned char> packed = PackGPUProgram(program.data(), program.size());
    ASSERT_GT(packed.size(), 16u);
    EXPECT_LT(packed.size(), program.size() / 2);
    // The header is 16 bytes: the unpacked size in bytes 0 to 3, the stream length in 4 to 7, both
    // with the low byte first, and the properties in 8 to 15. The stream follows.
    const std::vector<unsigned char> properties(packed.begin() + 8, packed.begin() + 16);
    EXPECT_EQ(properties, (std::vector<unsigned char>{0x5D, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00}));
    // 100000 is 0x186A0, stored as A0 86 01 00. The top byte is cast first because shifting a
    // promoted int by 24 could reach its sign bit.
    const std::uint32_t unpacked = packed[0] | packed[1] << 8 | packed[2] << 16 | std::uint32_t(packed[3]) << 24;
    const std::uint32_t stream = packed[4] | packed[5] << 8 | packed[6] << 16 | std::uint32_t(packed[7]) << 24;
    EXPECT_EQ(unpacked, 100000u);
    EXPECT_EQ(stream, packed.size() - 16);
}

TEST(PackedProgram, UnpackingIsByteExact)
{
    // Size 0 matters because an empty program is still a success: ok must be true, so the slot
    // must be non-null although there are no bytes to read from it.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4097), std::size_t(300000)}) {
        const std::vector<unsigned char> program = SampleProgram(size);
        bool ok = false;
        EXPECT_EQ(Unpack(PackGPUProgram(program.data(), program.size()), ok), program) << size;
        EXPECT_TRUE(ok) << size;
    }
}

TEST(PackedProgram, TheBuildEmbedsTheProgramFileByteForByte)
{
    std::ifstream file(DOVRIN_SOURCE_DIR "/tests/gpu/programs/multiply_add.cl", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Stops here when the file could not be opened, since the comparisons below would mean nothing
    // against an empty source.
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(PackedTestProgram.bytes[8], 0x5D);
    EXPECT_EQ(PackedGPUProgramUnpackedSize(PackedTestProgram), source.size());
    unsigned char* slot = nullptr;
    UnpackGPUProgram(PackedTestProgram, slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(slot, slot + source.size()), source);
    delete[] slot;
}

TEST(PackedProgram, DamagedStreamsGiveNoProgram)
{
    const std::vector<unsigned char> program = SampleProgram(50000);
    const std::vector<unsigned char> packed = PackGPUProgram(program.data(), program.size());
    bool ok = true;

    // The stream cut in half: the decoder runs out of input.
    std::vector<unsigned char> cut(packed.begin(), packed.begin() + 16 + (packed.size() - 16) / 2);
    // The header's stream length is rewritten to match the shorter stream. Otherwise the length
    // check could refuse it first, and the decoder would not be tested.
    const std::uint32_t half = std::uint32_t(cut.size() - 16);
    for (int k = 0; k < 4; ++k)
        cut[4 + k] = std::uint8_t(half >> (8 * k));
    Unpack(cut, ok);
    EXPECT_FALSE(ok);

    // A header that claims more stream than there is.
    std::vector<unsigned char> overlong = packed;
    // Sets the top byte of the stream length, which then claims at least 0x7F000000 bytes, far
    // more than the buffer holds.
    overlong[7] = 0x7F;
    Unpack(overlong, ok);
    EXPECT_FALSE(ok);

    // Properties outside the format, and a header alone.
    std::vector<unsigned char> badProperties = packed;
    badProperties[8] = 225;
    Unpack(badProperties, ok);
    EXPECT_FALSE(ok);
    // Ten bytes are less than the 16-byte header, so the sizes are there but the properties are
    // incomplete.
    Unpack(std::vector<unsigned char>(packed.begin(), packed.begin() + 10), ok);
    EXPECT_FALSE(ok);

    // A stream that yields less than the header promises.
    std::vector<unsigned char> longer = packed;
    // 50000 is 0xC350, so the low byte goes from 0x50 to 0x51 without a carry and the header
    // promises 50001 bytes, one more than the stream yields.
    longer[0] = std::uint8_t(longer[0] + 1);
    Unpack(longer, ok);
    EXPECT_FALSE(ok);
}

TEST(PackedProgram, TheCacheUnpacksOnceAndRetriesAfterAFailure)
{
    const std::vector<unsigned char> program = SampleProgram(20000);
    const std::vector<unsigned char> packed = PackGPUProgram(program.data(), program.size());
    std::vector<unsigned char> cut = packed;
    // Only the header's length is halved here; the buffer keeps its full size and the decoder is
    // given half the stream.
    const std::uint32_t half = std::uint32_t((packed.size() - 16) / 2);
    for (int k = 0; k < 4; ++k)
        cut[4 + k] = std::uint8_t(half >> (8 * k));

    GPUProgramCache cache;
    // Non-null and non-zero start values show that a failed Get clears both outputs.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(1);
    std::uint64_t size = 1;
    EXPECT_FALSE(cache.Get({cut.data(), cut.size()}, bytes, size));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(cache.Filled());

    // The next request tries again, and the bytes are then shared.
    ASSERT_TRUE(cache.Get({packed.data(), packed.size()}, bytes, size));
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + size), program);
    const unsigned char* again = nullptr;
    ASSERT_TRUE(cache.Get({packed.data(), packed.size()}, again, size));
    EXPECT_EQ(again, bytes);
    // One failure and two successes count as one unpacking: the failure is not counted, and the
    // second success returned the same pointer from the cache.
    EXPECT_EQ(cache.Unpackings(), 1u);

    // Ends the life of the shared bytes, so both pointers obtained above are invalid from here on.
    // The counter survives, which is why the next unpacking makes it 2.
    cache.Free();
    EXPECT_FALSE(cache.Filled());
    ASSERT_TRUE(cache.Get({packed.data(), packed.size()}, bytes, size));
    EXPECT_EQ(cache.Unpackings(), 2u);
}

TEST(PackedProgram, ThePackerRefusesWhatItCannotDo)
{
    // A null source with a non-zero size is refused with an empty result, not an exception.
    EXPECT_TRUE(PackGPUProgram(nullptr, 10).empty());
}
