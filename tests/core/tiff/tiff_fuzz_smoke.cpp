// Seeded mutations of valid structures, each opened, read, copied, written
// and reopened. Anything but a TiffError (or a sanitizer report) is a bug.
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffImageFile.h"
#include "core/tiff/support/TiffBlock.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace {

// Feeds sample TIFF blocks, first intact and then damaged by seeded edits, through a full life
// cycle and adds up how far they got. exercise opens a block, prints its tags, reads rows of the
// first directory, copies that directory into a shared output buffer and opens the result again,
// counting into an Outcome. A TiffError is caught near the stage that raised it, while another
// exception type escapes and fails the test. A second test follows chosen metadata through a copy
// and checks it after reopening.
struct Outcome {
    int opened = 0;
    int rowsRead = 0;
    int written = 0;
    int reopened = 0;
    int errors = 0;
};

void readRows(TiffDirectory* d, Outcome& outcome)
{
    // A null image adds neither rows nor an error, and the directory still goes on to the copy.
    TiffImage* image = d->getImage();
    if (!image)
        return;
    const uint32_t length = d->getImageLength();
    std::vector<uint8_t> row(image->getUnitSize() + 16u);
    // The cap of 64 rows keeps a mutated length such as 0xFFFFFFFF from turning one input into
    // billions of reads. Rows read before an exception stay counted.
    for (uint32_t r = 0; r < length && r < 64; ++r)
        if (image->readScanline(row.data(), r) == 1)
            ++outcome.rowsRead;
}

// The printed text is thrown away; the point is to run print on the tags of the whole tree.
// Recursion ends at a directory without sub-directories.
void walk(const TiffDirectory* d, int depth)
{
    for (const auto& item : d->tags) {
        std::ostringstream text;
        item.second->print(text);
    }
    for (const auto& item : d->subDirectories)
        for (const auto& sub : item.second)
            walk(sub.get(), depth + 1);
}

// One input can add several errors, because reading, copying and reopening have their own
// handlers. A failure while opening or printing adds one and skips the rest.
void exercise(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, Outcome& outcome)
{
    TiffImageFile source;
    try {
        source.openMemory(static_cast<const void*>(input.data()), static_cast<int64_t>(input.size()), "r");
        ++outcome.opened;
        for (TiffDirectory* d : source.directories)
            walk(d, 0);
        if (TiffDirectory* first = source.getDirectory(0)) {
            // Caught here and not by the outer handler, so damaged pixels do not prevent the copy
            // of the same directory.
            try {
                readRows(first, outcome);
            } catch (const TiffError&) {
                ++outcome.errors;
            }
            TiffImageFile copy;
            uint64_t size = 0;
            try {
                // A big-endian block starts with 'M', so the copy keeps the byte order of its
                // input. input[0] needs a non-empty block, which holds because mutate leaves at
                // least 8 bytes.
                copy.openMemory(output.data(), static_cast<int64_t>(output.size()), input[0] == 'M' ? "wb" : "w");
                copy.addDirectory()->copyFrom(*first);
                copy.closeFile(&size);
                ++outcome.written;
            } catch (const TiffError&) {
                ++outcome.errors;
                copy.closeFile();
            }
            // size is still 0 when addDirectory or copyFrom raised, so bytes left in output by an
            // earlier input are not reopened.
            if (size > 0) {
                TiffImageFile again;
                try {
                    again.openMemory(static_cast<const void*>(output.data()), static_cast<int64_t>(size), "r");
                    if (again.getDirectory(0))
                        ++outcome.reopened;
                } catch (const TiffError&) {
                    ++outcome.errors;
                }
                again.closeFile();
            }
        }
    } catch (const TiffError&) {
        ++outcome.errors;
    }
    source.closeFile();
}

void mutate(std::vector<uint8_t>& bytes, std::mt19937& random)
{
    // n must be above 0. The loop below runs only on more than 8 bytes, which keeps size - 8 and
    // size - 4 positive.
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const uint32_t interesting[] = {0, 1, 2, 8, 0x7F, 0x80, 0xFF, 0xFFFF, 0x8000, 0x7FFFFFFF, 0x80000000u,
        0xFFFFFFF0u, 0xFFFFFFFFu, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size() - 2)};
    const int edits = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < edits && bytes.size() > 8; ++i) {
        switch (pick(5)) {
        case 0:
            bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1u << pick(8));
            break;
        case 1: {
            // at is at most size - 5, so four bytes fit. The low byte goes first whatever the
            // order of the block: 0x8000 is stored as 00 80 00 00.
            const size_t at = pick(bytes.size() - 4);
            const uint32_t v = interesting[pick(sizeof(interesting) / sizeof(interesting[0]))];
            for (int k = 0; k < 4; ++k)
                bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
            break;
        }
        case 2: {
            const size_t at = pick(bytes.size() - 2);
            const uint32_t v = interesting[pick(sizeof(interesting) / sizeof(interesting[0]))];
            bytes[at] = static_cast<uint8_t>(v >> 8);
            bytes[at + 1] = static_cast<uint8_t>(v);
            break;
        }
        case 3:
            // The new length lies between 8 and size - 1, so the header survives. A cut to exactly
            // 8 ends the loop early.
            bytes.resize(8 + pick(bytes.size() - 8));
            break;
        default:
            bytes[pick(bytes.size())] = static_cast<uint8_t>(random());
            break;
        }
    }
}

TEST(TiffFuzzSmoke, MutatedStructuresOnlyEverRaiseTiffErrors)
{
    const std::vector<uint8_t> seeds[] = {
        makeSampleStructure(false, false),
        makeSampleStructure(true, false),
        makeSampleStructure(false, true),
        makeSampleStructure(true, true),
    };
    std::vector<uint8_t> output(1 << 18);
    Outcome clean;
    for (const auto& seed : seeds)
        exercise(seed, output, clean);
    // The unmutated seeds open, decode every row, copy and reopen.
    EXPECT_EQ(clean.opened, 4);
    EXPECT_EQ(clean.rowsRead, 4 * 6);
    EXPECT_EQ(clean.reopened, 4);
    EXPECT_EQ(clean.errors, 0);

    // The sequence of mt19937 is fixed by the C++ standard, so a failing iteration can be
    // reproduced.
    std::mt19937 random(20261217);
    Outcome outcome;
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> bytes = seeds[i % 4];
        mutate(bytes, random);
        exercise(bytes, output, outcome);
    }
    // Most mutations still leave something to read, copy and reopen.
    EXPECT_GT(outcome.opened, 10000);
    EXPECT_GT(outcome.reopened, 5000);
    // Zero errors would mean that the mutations no longer reach the error paths.
    EXPECT_GT(outcome.errors, 0);
}

TEST(TiffFuzzSmoke, SampleKeepsExifMakerNoteAndInteroperabilityThroughACopy)
{
    for (bool big : {false, true}) {
        const std::vector<uint8_t> block = makeSampleStructure(big, false);
        std::vector<uint8_t> output(1 << 16);
        uint64_t size = 0;
        {
            TiffImageFile source;
            source.openMemory(static_cast<const void*>(block.data()), static_cast<int64_t>(block.size()), "r");
            ASSERT_EQ(source.directories.size(), 2u);
            const TiffDirectory* exif = source.getDirectory(0)->getSubDirectory(34665, 0);
            ASSERT_NE(exif, nullptr);
            EXPECT_GT(exif->makerNoteOffset, 0);
            ASSERT_NE(exif->getSubDirectory(40965, 0), nullptr);
            ASSERT_NE(source.getDirectory(0)->getSubDirectory(34853, 0), nullptr);
            TiffImageFile copy;
            // The mode is "w" for both values of big, so the big-endian run also converts the byte
            // order.
            copy.openMemory(output.data(), static_cast<int64_t>(output.size()), "w");
            copy.addDirectory()->copyFrom(*source.getDirectory(0));
            copy.closeFile(&size);
            source.closeFile();
        }
        TiffImageFile again;
        again.openMemory(static_cast<const void*>(output.data()), static_cast<int64_t>(size), "r");
        const TiffDirectory* d = again.getDirectory(0);
        ASSERT_NE(d, nullptr);
        // Tags 273 and 279 locate strips inside the source block; in the copy they would point at
        // unrelated bytes.
        EXPECT_EQ(d->getTag(273), nullptr);
        EXPECT_EQ(d->getTag(279), nullptr);
        EXPECT_FLOAT_EQ(d->getXResolution(), 300.0f);
        const TiffDirectory* exif = d->getSubDirectory(34665, 0);
        ASSERT_NE(exif, nullptr);
        EXPECT_FLOAT_EQ(*exif->getValue<float>(33434), 1.0f / 60);
        const auto* note = exif->getValue<std::vector<int8_t>>(37500);
        ASSERT_NE(note, nullptr);
        // A directory of two entries takes 2 + 2 * 12 + 4 = 30 bytes.
        EXPECT_EQ(note->size(), TiffBlock::directorySize(2));
        ASSERT_NE(exif->getSubDirectory(40965, 0), nullptr);
        EXPECT_EQ(*exif->getSubDirectory(40965, 0)->getValue<std::string>(1), "R98");
        again.closeFile();
    }
}

} // namespace
