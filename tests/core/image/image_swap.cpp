// The image buffer's life: allocation and reuse, attaching, copies, and
// swapping pixels to a raw file and back, including the failures.

#include "core/image/Image.h"
#include "core/memory/Memory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives each test a private temporary folder, so files and links left by one test cannot affect
// another. Fill and Snapshot work on raw bytes, which lets the tests compare images of different
// formats without interpreting samples.
class ImageSwap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp needs the six X at the very end and replaces them in place, hence the writable
        // string; afterwards pattern holds the name of the folder it created.
        std::string pattern = ::testing::TempDir() + "image_swap_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The quotes keep a folder name with spaces in one piece. rm deletes symbolic links
        // themselves, not what they point to.
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    // Returns -1 when stat fails, which the tests use to check that a file does not exist.
    static int64_t FileSize(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    // The same seed gives the same bytes. A single-plane image has its three pointers on one
    // buffer, which is then written three times and keeps the last pass; a missing alpha plane is
    // skipped. Random bytes may form NaN in float planes, so results must be compared as bytes.
    static void Fill(Image& image, unsigned seed)
    {
        std::mt19937 rng(seed);
        const int64_t bytes = image.PlaneBytes();
        for (uint8_t* p : {image.plane[0], image.plane[1], image.plane[2], image.alphaPlane})
            if (p)
                for (int64_t i = 0; i < bytes; ++i)
                    p[i] = static_cast<uint8_t>(rng());
    }
    // Joins the planes in the order of the swap file: colour planes first, a shared plane only
    // once, then alpha. The image must hold its pixels when this is called.
    static std::vector<uint8_t> Snapshot(const Image& image)
    {
        std::vector<uint8_t> all;
        const int64_t bytes = image.PlaneBytes();
        const int planes = image.singlePlane ? 1 : 3;
        for (int k = 0; k < planes; ++k)
            all.insert(all.end(), image.plane[k], image.plane[k] + bytes);
        if (image.alphaPlane)
            all.insert(all.end(), image.alphaPlane, image.alphaPlane + bytes);
        return all;
    }
    std::string dir;
};

TEST_F(ImageSwap, FileHoldsExactlyThePlanesAndComesBackIdentical)
{
    // fileBytes is planes x 100 samples x bytes per sample: three float planes give 3 x 100 x 4 =
    // 1200, and grey with alpha in 8-bit gives 2 x 100 = 200.
    struct Case {
        ImageBitDepth depth;
        bool grey, alpha;
        int64_t fileBytes;
    } cases[] = {
        {BitDepth16, false, true, 800}, // 4 planes x 10 x 10 x 2
        {BitDepth8, true, false, 100},
        {BitDepthFloat, false, false, 1200},
        {BitDepth8, true, true, 200},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.Allocate(10, 10, c.depth, c.grey, c.alpha, false));
        Fill(image, 5);
        image.UpdateFingerprint();
        const uint32_t fingerprint = image.contentFingerprint;
        const auto before = Snapshot(image);
        // The cases share one path and SwapIn leaves the file, so from the second case on SwapOut
        // meets an older file. Going from 800 to 100 bytes would expose leftovers of the longer
        // one.
        const std::string path = Path("swap.raw");

        ASSERT_TRUE(image.SwapOut(path.c_str()));
        EXPECT_EQ(FileSize(path), c.fileBytes);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Only the owner may read or write the swapped pixels.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The file is the planes, raw, in order.
        std::vector<uint8_t> file(c.fileBytes);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
        std::fclose(f);
        EXPECT_EQ(file, before);

        // The pixels are gone but size and format remain. SwapIn receives nothing but a path, so
        // the image itself has to know how many bytes to expect and which planes to rebuild.
        // HasAlpha therefore still answers for the format while alphaPlane is null.
        EXPECT_TRUE(image.swappedOut);
        EXPECT_FALSE(image.allocated);
        EXPECT_EQ(image.plane[0], nullptr);
        EXPECT_EQ(image.alphaPlane, nullptr);
        EXPECT_EQ(image.width, 10);
        EXPECT_EQ(image.bitDepth, c.depth);
        EXPECT_EQ(image.HasAlpha(), c.alpha);
        EXPECT_FALSE(image.SwapOut(path.c_str())) << "already swapped out";

        ASSERT_TRUE(image.SwapIn(path.c_str()));
        EXPECT_FALSE(image.swappedOut);
        EXPECT_EQ(image.alphaPlane != nullptr, c.alpha);
        EXPECT_EQ(image.singlePlane, c.grey);
        // The file holds a grey plane once, so SwapIn has to point all three plane pointers at the
        // one buffer again.
        if (c.grey) {
            EXPECT_TRUE(image.plane[0] == image.plane[1] && image.plane[1] == image.plane[2]);
        }
        EXPECT_EQ(Snapshot(image), before);
        EXPECT_EQ(image.contentFingerprint, fingerprint);
        EXPECT_EQ(FileSize(path), c.fileBytes) << "SwapIn leaves the file";
        EXPECT_FALSE(image.SwapIn(path.c_str())) << "not swapped out any more";
    }
}

TEST_F(ImageSwap, TruncatedOrForeignFilesFailAndKeepTheImageSwappedOut)
{
    Image image;
    ASSERT_TRUE(image.Allocate(16, 8, BitDepth16, false, true, false));
    Fill(image, 9);
    const auto before = Snapshot(image);
    const std::string path = Path("cut.raw");
    ASSERT_TRUE(image.SwapOut(path.c_str()));
    ASSERT_EQ(truncate(path.c_str(), FileSize(path) - 1), 0);
    // Counted after SwapOut, when the image owns no planes; a failed SwapIn has to come back to
    // exactly this number.
    const int64_t liveBlocks = LiveBlocks[0].load();
    // The second attempt shows that a failure leaves the state as it was, so the caller can try
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(image.SwapIn(path.c_str())) << "attempt " << attempt;
        EXPECT_TRUE(image.swappedOut);
        EXPECT_FALSE(image.allocated);
        EXPECT_EQ(image.plane[0], nullptr);
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(LiveBlocks[0].load(), liveBlocks) << "no planes left behind";
    }
    // A longer file is not what was written either.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 16 x 8 samples of 2 bytes in four planes make 1024 bytes; 1025 must be refused just like the
    // 1023 left by the truncation.
    std::vector<uint8_t> tooLong(before.size() + 1, 0);
    std::fwrite(tooLong.data(), 1, tooLong.size(), f);
    std::fclose(f);
    EXPECT_FALSE(image.SwapIn(path.c_str()));
    EXPECT_FALSE(image.SwapIn(Path("missing.raw").c_str()));
    // A symbolic link is not followed, even to the right bytes.
    f = std::fopen(path.c_str(), "wb");
    // With the correct bytes back in the file, the link is the only reason left for the next
    // SwapIn to fail.
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);
    const std::string link = Path("link.raw");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(image.SwapIn(link.c_str()));
    // The good file still reads back.
    ASSERT_TRUE(image.SwapIn(path.c_str()));
    EXPECT_EQ(Snapshot(image), before);
}

TEST_F(ImageSwap, FailedSwapOutKeepsThePixels)
{
    Image image;
    ASSERT_TRUE(image.Allocate(20, 20, BitDepth8, false, false, false));
    Fill(image, 3);
    const auto before = Snapshot(image);
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(image.SwapOut(Path("no/such/folder.raw").c_str()));

    // A symbolic link at the path is refused and its target left alone.
    const std::string target = Path("target.txt"), link = Path("planted.raw");
    FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("keep me", f);
    std::fclose(f);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(image.SwapOut(link.c_str()));
    // The target still has the seven bytes of "keep me", so it was neither truncated nor
    // overwritten through the link.
    EXPECT_EQ(FileSize(target), 7);

    // A short write (file size limit below the 1200 bytes): failure, the
    // partial file removed, the pixels kept.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write reports an error that SwapOut can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; raising it again up to the unchanged hard limit needs no
    // privileges.
    small.rlim_cur = 500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string path = Path("short.raw");
    // The result is kept and checked only after limit and signal handler are restored, so the
    // test's own output is not written under the 500-byte limit.
    const bool swapped = image.SwapOut(path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(swapped);
    EXPECT_EQ(FileSize(path), -1) << "partial file removed";

    EXPECT_TRUE(image.allocated);
    EXPECT_FALSE(image.swappedOut);
    EXPECT_EQ(Snapshot(image), before);
    // The same path works once the limit is lifted, so the failure left the image fit for another
    // attempt.
    EXPECT_TRUE(image.SwapOut(path.c_str()));
}

TEST_F(ImageSwap, AttachedAndEmptyImagesSwapWithoutFiles)
{
    Image never;
    EXPECT_FALSE(never.SwapIn(Path("x").c_str())) << "never swapped";
    // Each buffer holds one 4 x 3 plane of bytes. The vectors keep ownership and are declared
    // before the image, so they outlive it.
    std::vector<uint8_t> a(12), b(12), c(12);
    Image attached;
    attached.Attach(a.data(), b.data(), c.data(), nullptr, 4, 3, BitDepth8, false);
    const std::string path = Path("attached.raw");
    EXPECT_TRUE(attached.SwapOut(path.c_str()));
    EXPECT_TRUE(attached.swappedOut);
    EXPECT_EQ(FileSize(path), -1) << "nothing written for attached planes";
    EXPECT_TRUE(attached.SwapIn(path.c_str())) << "the pixels never left";
    // Swapping an attached image in and out changes only its state; the plane pointer is still the
    // caller's buffer.
    EXPECT_EQ(attached.plane[1], b.data());
    attached.Free(); // the caller's buffers are not freed (ASan would tell)
    EXPECT_FALSE(attached.allocated);
}

TEST(ImageAllocate, ReusesBuffersWithinTenPercentPerSide)
{
    struct Case {
        int64_t fromW, fromH, toW, toH;
        bool keeps;
    } cases[] = {
        {105, 100, 100, 100, true},  // 100 >= 90 % of 105
        {112, 100, 100, 100, false}, // 100 < 90 % of 112
        {100, 100, 101, 100, false}, // growing always reallocates
        {100, 100, 100, 90, true},
        {100, 100, 100, 89, false},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.Allocate(c.fromW, c.fromH, BitDepth8, false, false, false));
        // The counters cover the whole process, so tests compare against an earlier reading, not a
        // fixed number. A kept buffer retains its old size and leaves the total alone, while a new
        // one changes it, because the two sizes differ in each case.
        const int64_t bytes = LiveBytes[0].load();
        ASSERT_TRUE(image.Allocate(c.toW, c.toH, BitDepth8, false, false, false));
        EXPECT_EQ(image.width, c.toW);
        EXPECT_EQ(image.height, c.toH);
        EXPECT_EQ(LiveBytes[0].load() == bytes, c.keeps) << c.fromW << "x" << c.fromH << " -> " << c.toW;
    }
    // Any change of format, layout, alpha or pinned kind reallocates.
    Image image;
    ASSERT_TRUE(image.Allocate(50, 50, BitDepth8, false, false, false));
    uint8_t* first = image.plane[0];
    ASSERT_TRUE(image.Allocate(50, 50, BitDepth8, false, false, false));
    EXPECT_EQ(image.plane[0], first);
    // Three blocks belong to this image now. Adding alpha makes four, the single plane without
    // alpha makes one, and Free leaves none, which gives the +1, -2 and -3 below.
    const int64_t blocks = LiveBlocks[0].load();
    ASSERT_TRUE(image.Allocate(50, 50, BitDepth8, false, true, false));
    EXPECT_EQ(LiveBlocks[0].load(), blocks + 1) << "three planes and the alpha plane";
    ASSERT_TRUE(image.Allocate(50, 50, BitDepth8, true, false, false));
    EXPECT_EQ(LiveBlocks[0].load(), blocks - 2) << "single plane: one block";
    EXPECT_TRUE(image.plane[0] == image.plane[1] && image.plane[1] == image.plane[2]);
    image.Free();
    EXPECT_EQ(LiveBlocks[0].load(), blocks - 3);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.plane[0], nullptr);
    EXPECT_TRUE(image.singlePlane) << "Free keeps the format";
}

TEST(ImageAllocate, OverflowingSizesFailInsteadOfAllocatingShort)
{
    const int64_t blocks = LiveBlocks[0].load();
    // The first two sizes come to 2^64 samples or more, so a product in 64 bits wraps to 0 and
    // would look like a tiny request if it were not checked.
    struct Case {
        int64_t w, h;
        ImageBitDepth depth;
    } cases[] = {
        {int64_t(1) << 62, 4, BitDepthFloat}, // w * 4 wraps
        {int64_t(1) << 32, int64_t(1) << 32, BitDepth8},
        {-1, 10, BitDepth8},
        {10, -1, BitDepth16},
        {int64_t(1) << 40, 1, BitDepth8}, // fits in 64 bits but no heap gives it
    };
    for (const Case& c : cases) {
        Image image;
        // Starting with a valid allocation shows that a failed one also releases the earlier
        // planes: the block count must return to the reading taken before the image existed.
        ASSERT_TRUE(image.Allocate(4, 4, BitDepth8, false, false, false));
        EXPECT_FALSE(image.Allocate(c.w, c.h, c.depth, false, false, true)) << c.w << "x" << c.h;
        EXPECT_FALSE(image.allocated);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.plane[0], nullptr);
        EXPECT_EQ(LiveBlocks[0].load(), blocks);
    }
    Image image;
    // The last argument selects how failure is reported: with true, as above, Allocate returns
    // false, and with false it throws. The image ends up empty either way.
    EXPECT_THROW(image.Allocate(int64_t(1) << 62, 4, BitDepthFloat, false, false, false), std::bad_alloc);
    EXPECT_FALSE(image.allocated);
}

TEST(ImageCopy, CopyFromCopyRectAndReleasePixels)
{
    Image source;
    ASSERT_TRUE(source.Allocate(6, 4, BitDepth16, false, true, false));
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 24; ++i)
            reinterpret_cast<uint16_t*>(source.plane[k])[i] = static_cast<uint16_t>(1000 * k + i * 257);
    for (int i = 0; i < 24; ++i)
        reinterpret_cast<uint16_t*>(source.alphaPlane)[i] = static_cast<uint16_t>(65535 - i);
    source.UpdateFingerprint();

    Image copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.width, 6);
    EXPECT_EQ(copy.contentFingerprint, source.contentFingerprint);
    // The copy has its own memory, so releasing the source later cannot take the copy's pixels
    // away.
    EXPECT_NE(copy.plane[0], source.plane[0]);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(copy.plane[k], source.plane[k], 48), 0);
    EXPECT_EQ(std::memcmp(copy.alphaPlane, source.alphaPlane, 48), 0);

    // (2, 1) 3 x 2 into 8-bit: v >> 8.
    Image rect;
    ASSERT_TRUE(source.CopyRect(2, 1, 3, 2, rect, BitDepth8));
    EXPECT_EQ(rect.width, 3);
    EXPECT_EQ(rect.bitDepth, BitDepth8);
    ASSERT_NE(rect.alphaPlane, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The rectangle is packed with 3 samples per row while the source has 6. Its first
            // sample is source index 2 + 1 * 6 = 8, so plane 1 holds 1000 + 8 * 257 = 3056, and
            // 3056 >> 8 = 11.
            const int i = (x + 2) + (y + 1) * 6;
            EXPECT_EQ(rect.plane[1][x + y * 3], (1000 + i * 257) >> 8);
            EXPECT_EQ(rect.alphaPlane[x + y * 3], (65535 - i) >> 8);
        }
    // Rectangles reaching outside the image are refused.
    EXPECT_FALSE(source.CopyRect(4, 0, 3, 1, rect, BitDepth8));
    EXPECT_FALSE(source.CopyRect(0, 3, 1, 2, rect, BitDepth8));
    EXPECT_FALSE(source.CopyRect(-1, 0, 1, 1, rect, BitDepth8));
    EXPECT_EQ(rect.width, 3) << "destination untouched";

    // A released image keeps size and format; a copy of it knows them too.
    source.ReleasePixels();
    EXPECT_TRUE(source.swappedOut);
    EXPECT_FALSE(source.allocated);
    EXPECT_EQ(source.width, 6);
    EXPECT_TRUE(source.HasAlpha());
    // The copy still held pixels from the first CopyFrom; taking over a released image drops them
    // and leaves only size and format.
    copy.CopyFrom(source);
    EXPECT_FALSE(copy.allocated);
    EXPECT_TRUE(copy.swappedOut);
    EXPECT_EQ(copy.width, 6);
    EXPECT_EQ(copy.bitDepth, BitDepth16);
    EXPECT_FALSE(source.CopyRect(0, 0, 1, 1, rect, BitDepth8));
}

} // namespace
