// Hostile structures: every one must give a directory list or a TiffError,
// never an access outside the buffer, a hang or a huge allocation.
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffIO.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffImageFile.h"
#include "core/tiff/TiffMemoryIO.h"
#include "core/tiff/support/TiffBlock.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Every allocation of this program is seen here, so a test can tell the
// largest single request the library made. Under the address sanitizer its
// allocator hook sees them; otherwise operator new is replaced.
namespace {
// Builds damaged TIFF blocks by hand and checks that the library drops the bad parts or raises a
// TiffError, without a large allocation. noteRequest keeps the largest single request in
// largestRequest, fed by the sanitizer hook or by the replaced operator new. The TiffHostile
// fixture clears that value before a test and compares it with kLargestAllowed afterwards, so the
// limit also covers tests that do not mention it. The test bodies assemble a TiffBlock, mostly run
// it through open, and inspect what survived. One test reads on a second thread, so the maximum
// must be atomic.
std::atomic<size_t> largestRequest{0};

// Keeps a running maximum without a lock. A failed exchange reloads seen: with seen 100 and n 200,
// another thread storing 300 makes the exchange fail, seen becomes 300 and the loop ends with 300
// kept. This runs inside the allocator, so it must not allocate.
void noteRequest(size_t n)
{
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define DOVRIN_ALLOCATION_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a compiler without __has_feature could not parse
// the call in the same condition as defined().
#define DOVRIN_ALLOCATION_HOOK 1
#endif
#endif

#ifdef DOVRIN_ALLOCATION_HOOK
// Part of the sanitizer runtime's public interface (its header ships with
// clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
    void (*)(const volatile void*));
namespace {
void mallocHook(const volatile void*, size_t n)
{
    noteRequest(n);
}
// Frees do not change a maximum, but the installer takes a pair of hooks.
void freeHook(const volatile void*) {}
// Initialising a global installs the hooks before main runs the tests. The call returns 0 on
// failure, which SetUp checks.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace
#else
namespace {
// Notes the size before calling malloc, so a huge request that fails is recorded too. Zero bytes
// become one, because malloc(0) may return null while operator new must not.
void* allocate(size_t n)
{
    noteRequest(n);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace
void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
// allocate takes its memory from malloc, so the delete forms are replaced as well and must all end
// in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

// 64u << 20 is 67108864 bytes. It bounds one request, not their sum, and the buffers of the test
// itself count too.
const size_t kLargestAllowed = 64u << 20;

class TiffHostile : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef DOVRIN_ALLOCATION_HOOK
        ASSERT_NE(hooksInstalled, 0);
#endif
        // Cleared here because requests made at start-up or by earlier tests would otherwise count
        // against this one.
        largestRequest = 0;
    }
    // Runs after a fatal assertion in the test body too, so the limit is checked even when a test
    // stopped early.
    void TearDown() override { EXPECT_LE(largestRequest.load(), kLargestAllowed); }

    // Opens the block read-only, runs inspect on the file, closes it.
    template <class Inspect>
    void open(const std::vector<uint8_t>& block, Inspect inspect)
    {
        TiffImageFile file;
        file.openMemory(static_cast<const void*>(block.data()), static_cast<int64_t>(block.size()), "r");
        // An ASSERT inside inspect returns from that callback alone, so the file is still closed.
        // A TiffError raised by opening is not caught here: blocks passed to this helper are
        // expected to open.
        inspect(file);
        file.closeFile();
    }
};

// Counts the levels below d: 0 without sub-directories, 2 for a chain of three directories. It
// recurses once per level, so it relies on the library having cut deep chains.
size_t depthOf(const TiffDirectory* d)
{
    size_t deepest = 0;
    for (const auto& item : d->subDirectories)
        for (const auto& sub : item.second)
            deepest = std::max(deepest, 1 + depthOf(sub.get()));
    return deepest;
}

// A main directory holding the given entries plus ImageWidth 1.
std::vector<uint8_t> oneDirectory(bool big, const std::function<std::vector<TiffBlock::Entry>(TiffBlock&)>& entries)
{
    TiffBlock b(big);
    // The directory offset at byte 4 is filled in once the directory has its place. The entries
    // callback runs before that, so it may append out-of-line values, which then lie in front of
    // the directory.
    b.header(0);
    std::vector<TiffBlock::Entry> list = entries(b);
    // This valid entry shows that the directory was read even when all the others are dropped.
    list.push_back(b.longEntry(256, 4, 1, 1));
    b.put32(4, static_cast<uint32_t>(b.appendDirectory(list)));
    return b.bytes;
}

TEST_F(TiffHostile, MemoryStreamChecksPositionsIn64Bits)
{
    std::vector<uint8_t> buffer(64);
    std::unique_ptr<TiffIO> io = openTiffMemory(buffer.data(), 64, 0, false);
    uint8_t four[4];
    // 60 + 4 is exactly 64, the last position where four bytes fit.
    io->handle->seek(60, 0);
    EXPECT_EQ(io->handle->read(four, 4), 4);
    // Seeking accepts these positions and the read or write refuses them. Cut to 32 bits,
    // 0x8000000000000000 would become 0 and look valid, so the check needs the full width.
    for (uint64_t at : {61ull, 0xFFFFFFF0ull, 0xFFFFFFFFFFFFFFF0ull, 0x8000000000000000ull}) {
        io->handle->seek(at, 0);
        try {
            io->handle->read(four, 4);
            FAIL() << at;
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code, TiffErrorCode::ReadError);
        }
        EXPECT_THROW(io->handle->write(four, 4), TiffError);
    }
    io->handle->seek(0, 0);
    // At position 0 a length of -1 gives an end of -1, which a comparison of the end with the
    // buffer size would let through.
    EXPECT_THROW(io->handle->read(four, -1), TiffError);
    EXPECT_THROW(io->handle->write(four, -1), TiffError);
    io->handle->seek(61, 0);
    try {
        io->handle->read(four, 4);
    } catch (const TiffError& e) {
        EXPECT_EQ(e.message(), "TiffMemoryIO::read - can't read beyond image buffer, current offset: 61, size: 4, "
                               "buffer size: 64");
    }
}

TEST_F(TiffHostile, OffsetsNearFourGigabytesAreRefused)
{
    // First directory far outside the block.
    TiffBlock b(false);
    b.header(0xFFFFFFF0u);
    b.bytes.resize(64);
    // An unreachable first directory gives an empty list, not an error.
    open(b.bytes, [](TiffImageFile& f) { EXPECT_TRUE(f.directories.empty()); });

    // A pointer, a value offset and a strip offset out there.
    open(oneDirectory(true, [](TiffBlock& t) {
        // 100 characters do not fit the four-byte value field, so tag 270 holds an offset that
        // leads nowhere. Tag 273 with a count of one carries its value inline and is well formed,
        // so its bad offset shows up only when the strip is read.
        return std::vector<TiffBlock::Entry>{t.longEntry(34665, 4, 1, 0xFFFFFFF0u), t.longEntry(270, 2, 100, 0xFFFFFFF0u),
            t.longEntry(273, 4, 1, 0xFFFFFFF0u), t.longEntry(279, 4, 1, 0x10), t.longEntry(257, 4, 1, 1),
            t.shortEntry(258, 3, 1, 8)};
    }),
        [](TiffImageFile& f) {
            TiffDirectory* d = f.getDirectory(0);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->getTag(34665), nullptr);
            EXPECT_EQ(d->getTag(270), nullptr);
            EXPECT_EQ(d->getImageWidth(), 1u);
            TiffImage* image = d->getImage();
            ASSERT_NE(image, nullptr);
            uint8_t row[1];
            EXPECT_THROW(image->readScanline(row, 0), TiffError);
        });
}

TEST_F(TiffHostile, HugeCountsAreDroppedBeforeAnythingIsAllocated)
{
    open(oneDirectory(false, [](TiffBlock& t) {
        // Several sizes wrap in 32 bits: 0x20000000 * 8, 0x80000000 * 2 and 0x40000000 * 4 become
        // 0, and 0xFFFFFFFF bytes from offset 8 would end at 7. A check of that width would pass
        // them, so sizes must be computed wider and compared with the block first.
        return std::vector<TiffBlock::Entry>{
            t.longEntry(282, 5, 0x20000000u, 8),   // RATIONAL, 4 GB of values
            t.longEntry(283, 10, 0xFFFFFFFFu, 8),  // SRATIONAL
            t.longEntry(300, 1, 0xFFFFFFFFu, 8),   // BYTE
            t.longEntry(301, 3, 0x80000000u, 8),   // SHORT
            t.longEntry(302, 4, 0x40000000u, 8),   // LONG
            t.longEntry(303, 12, 0x10000000u, 8),  // DOUBLE
            t.longEntry(305, 2, 0xFFFFFFFFu, 8),   // ASCII
            t.longEntry(330, 4, 0x3FFFFFFFu, 8),   // SubIFDs
        };
    }),
        [](TiffImageFile& f) {
            TiffDirectory* d = f.getDirectory(0);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->tags.size(), 1u); // only ImageWidth
            EXPECT_TRUE(d->subDirectories.empty());
        });
}

TEST_F(TiffHostile, RepeatedLargeValuesStopAtTheReadBudget)
{
    // 2000 tags each pointing at the same 60 kB: about 120 MB if all were
    // kept; the budget (a few times the block) stops them.
    TiffBlock b(false);
    b.header(0);
    b.bytes.resize(60000, 'x');
    std::vector<TiffBlock::Entry> entries;
    // The tags 1000 to 2999 are distinct and their value, bytes 100 to 59099, lies inside the
    // block. No single entry gives a reason to refuse it; only the total does.
    for (uint16_t i = 0; i < 2000; ++i)
        entries.push_back(b.longEntry(static_cast<uint16_t>(1000 + i), 7, 59000, 100));
    b.put32(4, static_cast<uint32_t>(b.appendDirectory(entries)));
    open(b.bytes, [&](TiffImageFile& f) {
        TiffDirectory* d = f.getDirectory(0);
        ASSERT_NE(d, nullptr);
        EXPECT_GT(d->tags.size(), 0u);
        // The block has 84006 bytes, so the bound is 4 * 84006 + 1048576 = 1384600 bytes, room for
        // 23 values of 59000.
        EXPECT_LE(d->tags.size() * 59000, b.bytes.size() * 4 + (1u << 20));
    });
}

// Reads a 100 000-deep chain of SubIFDs; runs on a worker-sized stack.
struct DeepChain {
    // Not owned; the block must stay alive until the thread has been joined.
    const std::vector<uint8_t>* block;
    size_t depth = 0;
    size_t directories = 0;
    // Set in place of letting the TiffError leave the thread, where the test body could not catch
    // it.
    bool failed = false;

    static void Run(void* argument)
    {
        auto* self = static_cast<DeepChain*>(argument);
        try {
            TiffImageFile file;
            file.openMemory(static_cast<const void*>(self->block->data()), static_cast<int64_t>(self->block->size()), "r");
            self->directories = file.directories.size();
            if (!file.directories.empty()) {
                self->depth = depthOf(file.getDirectory(0));
                // A copy and a write of what was kept must work on this
                // stack too.
                std::vector<uint8_t> out(1 << 16);
                TiffImageFile copy;
                copy.openMemory(out.data(), static_cast<int64_t>(out.size()), "w");
                copy.addDirectory()->copyFrom(*file.getDirectory(0));
                copy.closeFile();
            }
            file.closeFile();
        } catch (const TiffError&) {
            self->failed = true;
        }
    }
};

TEST_F(TiffHostile, DeepSubDirectoryChainIsCutOnASmallStack)
{
    TiffBlock b(false);
    b.header(8);
    const uint32_t levels = 100000;
    for (uint32_t i = 0; i < levels; ++i) {
        // Directory i starts at 8 + 18 * i and names the next one: the directory at 8 points to
        // 26, that one to 44. The last stores 0 and ends the chain.
        const auto next = static_cast<uint32_t>(8 + (i + 1) * TiffBlock::directorySize(1));
        b.appendDirectory({b.longEntry(330, 4, 1, i + 1 < levels ? next : 0)});
    }
    DeepChain job;
    job.block = &b.bytes;
    platform::Thread thread;
    // 0x120000 is 1179648 bytes, less than 12 for each of the 100000 levels, so a reader that
    // recursed to the end would overflow the stack.
    ASSERT_TRUE(thread.Start(&DeepChain::Run, &job, 0x120000));
    thread.Join();
    EXPECT_FALSE(job.failed);
    // With a dead recorder largestRequest would stay 0 and the limit in TearDown would pass
    // without proving anything.
    EXPECT_GE(largestRequest.load(), b.bytes.size()); // the recording works
    EXPECT_EQ(job.directories, 1u);
    // Cutting the chain is not an error: some levels must survive, but at most 17 below the main
    // directory.
    EXPECT_GE(job.depth, 3u);
    EXPECT_LE(job.depth, 17u);
}

TEST_F(TiffHostile, SubDirectoriesPointingBackOrFanningOutAreBounded)
{
    TiffBlock b(false);
    b.header(8);
    // Main at 8 with SubIFDs -> 26; the directory at 26 points back to 8
    // and to itself.
    b.appendDirectory({b.longEntry(330, 4, 1, 26)});
    b.appendDirectory({b.longEntry(330, 4, 1, 8), b.longEntry(34853, 4, 1, 26)});
    open(b.bytes, [](TiffImageFile& f) {
        ASSERT_EQ(f.directories.size(), 1u);
        TiffDirectory* sub = f.getDirectory(0)->getSubDirectory(330, 0);
        ASSERT_NE(sub, nullptr);
        // The pointers that would close a loop lose their tags too, so no entry remains without a
        // directory behind it.
        EXPECT_EQ(sub->getTag(330), nullptr);
        EXPECT_EQ(sub->getTag(34853), nullptr);
    });

    // One SubIFDs entry listing 100 000 offsets of one small directory.
    TiffBlock fan(true);
    fan.header(0);
    const auto leaf = static_cast<uint32_t>(fan.appendDirectory({fan.longEntry(256, 4, 1, 1)}));
    // The leaf takes bytes 8 to 25, so the list starts at 26. Its offsets are all 8 and valid when
    // taken alone; their number is the problem.
    const auto list = static_cast<uint32_t>(fan.bytes.size());
    for (int i = 0; i < 100000; ++i)
        fan.append32(leaf);
    fan.put32(4, static_cast<uint32_t>(fan.appendDirectory({fan.longEntry(330, 4, 100000, list)})));
    open(fan.bytes, [](TiffImageFile& f) {
        ASSERT_EQ(f.directories.size(), 1u);
        // The entry is dropped as a whole, not shortened to its first offsets.
        EXPECT_EQ(f.getDirectory(0)->getTag(330), nullptr);
    });
}

TEST_F(TiffHostile, MainChainsThatLoopEnd)
{
    for (int cycle : {1, 2, 3}) {
        SCOPED_TRACE(cycle);
        TiffBlock b(cycle == 2);
        b.header(8);
        for (int i = 0; i < cycle; ++i) {
            // With a cycle of 3 the directories at 8, 26 and 44 point to 26, 44 and back to 8.
            // With a cycle of 1 the directory points to itself.
            const auto next = static_cast<uint32_t>(8 + ((i + 1) % cycle) * TiffBlock::directorySize(1));
            b.appendDirectory({b.longEntry(256, 4, 1, static_cast<uint32_t>(i))}, next);
        }
        open(b.bytes, [&](TiffImageFile& f) {
            // Coming back to a directory already read ends the list without an error, so each one
            // appears once.
            ASSERT_EQ(f.directories.size(), static_cast<size_t>(cycle));
            EXPECT_EQ(f.getDirectory(static_cast<uint16_t>(cycle - 1))->getImageWidth(), static_cast<uint32_t>(cycle - 1));
        });
    }
}

TEST_F(TiffHostile, ChainEndingInATruncatedDirectoryKeepsWhatWasRead)
{
    TiffBlock b(false);
    b.header(8);
    // This directory fills bytes 8 to 25, so its next pointer 26 leads to the count below, where
    // the block ends.
    b.appendDirectory({b.longEntry(256, 4, 1, 5)}, 26);
    b.append16(40); // claims 40 entries, holds none
    open(b.bytes, [](TiffImageFile& f) { EXPECT_EQ(f.directories.size(), 1u); });

    // The same through a file descriptor, where reads come back short
    // instead of raising.
    char path[] = "/tmp/tiff_hostile_XXXXXX";
    // mkstemp writes the generated name into path, so that has to be a writable array. The file is
    // then opened again by this name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, b.bytes.data(), b.bytes.size()), static_cast<ssize_t>(b.bytes.size()));
    close(fd);
    TiffImageFile file;
    file.open(path, "r");
    EXPECT_EQ(file.directories.size(), 1u);
    file.closeFile();
    std::remove(path);
}

TEST_F(TiffHostile, ExifDirectoryWithBaselineTagsIsDiscarded)
{
    TiffBlock b(false);
    b.header(0);
    // 256 is ImageWidth, which belongs to an image directory. Its presence shows that the pointer
    // does not lead to EXIF data, and the whole target is dropped.
    const auto exif = static_cast<uint32_t>(b.appendDirectory({b.longEntry(33434, 4, 1, 1), b.longEntry(256, 4, 1, 1)}));
    b.put32(4, static_cast<uint32_t>(b.appendDirectory({b.longEntry(34665, 4, 1, exif), b.longEntry(257, 4, 1, 2)})));
    open(b.bytes, [](TiffImageFile& f) {
        TiffDirectory* d = f.getDirectory(0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getTag(34665), nullptr);
        EXPECT_EQ(d->getSubDirectory(34665, 0), nullptr);
        EXPECT_EQ(d->getImageLength(), 2u);
    });
    // An EXIF pointer stored as SHORT, or with two offsets, is not followed.
    open(oneDirectory(false, [](TiffBlock& t) {
        return std::vector<TiffBlock::Entry>{t.shortEntry(34665, 3, 1, 8), t.longEntry(34853, 3, 2, 8)};
    }),
        [](TiffImageFile& f) {
            EXPECT_EQ(f.getDirectory(0)->getTag(34665), nullptr);
            EXPECT_EQ(f.getDirectory(0)->getTag(34853), nullptr);
        });
}

// One faulty strip table. offsets and counts become tags 273 and 279, and reading up to row must
// fail with code.
struct StripCase {
    const char* name;
    uint32_t rowsPerStrip;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    uint32_t row;
    int32_t code;
};

TEST_F(TiffHostile, StripListsAndCountsThatDisagreeWithTheGeometry)
{
    // Width 4, 8 rows of 8-bit grey; 32 bytes of pixels at 8.
    const StripCase cases[] = {
        {"short offsets list", 2, {8}, {8, 8, 8, 8}, 4, TiffErrorCode::General},
        {"short byte-count list", 2, {8, 16, 24, 32}, {8}, 2, TiffErrorCode::General},
        {"zero byte count", 2, {8, 16, 24, 32}, {8, 0, 8, 8}, 2, TiffErrorCode::BadStripByteCount},
        {"negative byte count", 2, {8, 16, 24, 32}, {8, 0x80000000u, 8, 8}, 2, TiffErrorCode::BadStripByteCount},
        {"strip past the end", 2, {8, 16, 24, 0xFFFFFFF0u}, {8, 8, 8, 8}, 7, TiffErrorCode::ReadError},
        {"strip longer than the block", 2, {8, 16, 24, 32}, {8, 8, 8, 0x7FFFFFF0u}, 7, TiffErrorCode::ReadError},
        {"skip past a short strip", 8, {8}, {8}, 5, TiffErrorCode::General},
        {"row past a short strip", 8, {8}, {8}, 2, TiffErrorCode::General},
        {"zero rows per strip", 0, {8}, {32}, 0, TiffErrorCode::General},
    };
    // With 2 rows per strip a strip has 8 bytes, and row 4 needs strip 2, which a list of one
    // offset does not have. With 8 rows per strip but 8 bytes of data, rows 0 and 1 exist: row 2
    // fails when read in turn, row 5 while skipping towards it.
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBlock b(false);
        b.header(0);
        b.bytes.resize(40, 3);
        // Lists of four are reached by offset, here 40 for the offsets and 56 for the counts. A
        // list of one fits the value field, so the entry holds the number itself.
        const auto offsets = static_cast<uint32_t>(b.bytes.size());
        for (uint32_t v : c.offsets)
            b.append32(v);
        const auto counts = static_cast<uint32_t>(b.bytes.size());
        for (uint32_t v : c.counts)
            b.append32(v);
        const auto n = [](const std::vector<uint32_t>& v) { return static_cast<uint32_t>(v.size()); };
        b.put32(4, static_cast<uint32_t>(b.appendDirectory({
            b.longEntry(256, 4, 1, 4),
            b.longEntry(257, 4, 1, 8),
            b.shortEntry(258, 3, 1, 8),
            b.longEntry(273, 4, n(c.offsets), n(c.offsets) == 1 ? c.offsets[0] : offsets),
            b.longEntry(278, 4, 1, c.rowsPerStrip),
            b.longEntry(279, 4, n(c.counts), n(c.counts) == 1 ? c.counts[0] : counts),
        })));
        TiffImageFile file;
        file.openMemory(static_cast<const void*>(b.bytes.data()), static_cast<int64_t>(b.bytes.size()), "rc");
        TiffDirectory* d = file.getDirectory(0);
        ASSERT_NE(d, nullptr);
        try {
            // Inside the try because a case may be refused here as well as while reading.
            TiffImage* image = d->getImage();
            ASSERT_NE(image, nullptr);
            uint8_t row[4];
            // Up to row 3 the rows are read in turn; beyond that the loop goes from row 0 straight
            // to c.row, which makes the reader skip. For row 0 the step of 1 ends the loop after
            // one read.
            for (uint32_t r = 0; r <= c.row; r += (c.row > 3 ? c.row : 1))
                image->readScanline(row, r);
            FAIL() << "no error";
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code, c.code) << e.message();
        }
        file.closeFile();
    }
}

TEST_F(TiffHostile, PackBitsPacketsPastTheRowOrTheStripStayInTheirBuffers)
{
    // Rows of 5 bytes: a run of 128, then a literal that claims 128 bytes
    // with 3 left in the strip.
    TiffBlock b(false);
    b.header(0);
    // 0x81 is -127 as a signed byte and means 1 + 127 = 128 copies of 0x55, of which the row takes
    // 5. 0x7F announces 127 + 1 = 128 literal bytes.
    const uint8_t strip[] = {0x81, 0x55, 0x7F, 1, 2, 3};
    const auto at = static_cast<uint32_t>(b.append(strip, sizeof strip));
    b.put32(4, static_cast<uint32_t>(b.appendDirectory({
        b.longEntry(256, 4, 1, 5),
        b.longEntry(257, 4, 1, 2),
        b.shortEntry(258, 3, 1, 8),
        b.shortEntry(259, 3, 1, 32773),
        b.longEntry(273, 4, 1, at),
        b.longEntry(279, 4, 1, sizeof strip),
    })));
    open(b.bytes, [](TiffImageFile& f) {
        TiffImage* image = f.getDirectory(0)->getImage();
        ASSERT_NE(image, nullptr);
        std::vector<uint8_t> row(5);
        ASSERT_EQ(image->readScanline(row.data(), 0), 1);
        EXPECT_EQ(row, std::vector<uint8_t>(5, 0x55));
        try {
            image->readScanline(row.data(), 1);
            FAIL() << "no error";
        } catch (const TiffError& e) {
            EXPECT_EQ(e.message(), "PackBitsDecode: Not enough data for scanline 1");
        }
        // The three bytes that exist are delivered before the error, and the 123 unused bytes of
        // the run do not spill into this row.
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
    });
}

TEST_F(TiffHostile, GeometryThatWouldWrapIn32BitsIsRefused)
{
    std::vector<uint8_t> buffer(256);
    TiffImageFile file;
    file.openMemory(buffer.data(), 256, "w");
    TiffDirectory* d = file.addDirectory();
    // With the 4 samples of 16 bits set below, 0x40000000 pixels make a row of 2^33 bytes, which
    // is 0 in 32 bits.
    d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 0x40000000u));
    d->setTag(TiffLongEntry(257, TiffFieldType::Long, 1, 0xFFFFFFFFu));
    d->setTag(TiffShortEntry(258, TiffFieldType::Short, 1, 16));
    d->setTag(TiffShortEntry(277, TiffFieldType::Short, 1, 4));
    EXPECT_THROW(d->scanlineSize(), TiffError);
    d->setTag(TiffShortEntry(277, TiffFieldType::Short, 1, 1));
    d->setTag(TiffLongEntry(256, TiffFieldType::Long, 1, 3));
    EXPECT_EQ(d->scanlineSize(), 6u);
    // 6 * 0xFFFFFFFF is about 25.8 billion bytes and would shrink to 0xFFFFFFFA in 32 bits.
    EXPECT_THROW(d->vStripSize(0xFFFFFFFFu), TiffError);
    d->setTag(TiffShortEntry(284, TiffFieldType::Short, 1, 2));
    d->setTag(TiffShortEntry(277, TiffFieldType::Short, 1, 0));
    d->setTag(TiffLongEntry(278, TiffFieldType::Long, 1, 1));
    EXPECT_EQ(d->getImage(), nullptr); // separate planes of zero samples
    // Closing writes the six tags set above, 8 + 2 + 6 * 12 + 4 = 86 bytes, so the buffer must
    // have room for them.
    file.closeFile();
}

} // namespace
