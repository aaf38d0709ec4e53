// Cancelling a load from another thread, and header-only loads that never
// ask for planes.

#include "core/imagefiles/ImageIO.h"
#include "core/memory/Memory.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

using Dovrin::ImageIO;
using Dovrin::ImageIOResult;

namespace {

// Checks that a load can be stopped through the object's cancel flag and that reading only the
// header requests no plane memory. A cancelled load gives code 13 and keeps the size read from the
// header, but holds no planes and no source times; this helper checks that state for the tests
// below. The last argument of Load decides whether a cancel asked earlier is forgotten (true) or
// still counts (false). For the header-only test a recording heap is installed around the one call
// to be measured.
void ExpectCancelled(const ImageIO& image, const ImageIOResult& result, int64_t w, int64_t h) {
    EXPECT_EQ(result.code, 13);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_FALSE(image.allocated);
    EXPECT_TRUE(image.swappedOut);
    EXPECT_EQ(image.plane[0], nullptr);
    EXPECT_FALSE(image.hasSourceTimes);
}

std::atomic<int64_t> largestRequest{0};
void* RecordingHeap(size_t bytes) {
    int64_t seen = largestRequest.load();
    // A failed exchange reloads the current maximum into seen, so the loop ends once this size is
    // stored or a larger one is found.
    while (int64_t(bytes) > seen && !largestRequest.compare_exchange_weak(seen, int64_t(bytes))) {
    }
    return std::malloc(bytes);
}

}  // namespace

TEST(LoadCancel, CancelFromAnotherThreadDuringLzwStrips) {
    ScratchFolder folder;
    TiffSpec spec;
    spec.width = 2400;
    spec.height = 1600;
    spec.photometric = 2;
    spec.samples = 3;
    spec.compression = COMPRESSION_LZW;
    // Gives 1600 / 4 = 400 strips, so the load is long enough for a cancel to arrive midway.
    spec.rowsPerStrip = 4;
    const std::string path = folder.Path("large.tif");
    ASSERT_TRUE(WriteTiffFile(path, spec));

    // The other thread keeps asking until the load returns, so a cancel is
    // in place once the reader has cleared the flag at its start and is
    // reading strips.
    ImageIO image;
    std::atomic<bool> done{false};
    ImageIOResult result;
    std::thread loader([&] {
        // The result is written before done is set and read only after the join, so the two
        // threads never touch it together.
        result = image.Load(path.c_str(), false, true);
        done = true;
    });
    while (!done.load()) {
        image.Cancel();
        std::this_thread::yield();
    }
    loader.join();
    ExpectCancelled(image, result, 2400, 1600);
    EXPECT_EQ(image.sourceType, Dovrin::FileTypeTiff);

    // The same object loads the file in full afterwards.
    ASSERT_EQ(image.Load(path.c_str(), false, true).code, 0);
    EXPECT_EQ(image.plane[1][5 + 7 * 2400], Pattern8(5, 7, 1));
}

TEST(LoadCancel, CancelAskedBeforeTheLoadCountsWhenNotReset) {
    ScratchFolder folder;
    TiffSpec tiff;
    tiff.compression = COMPRESSION_PACKBITS;
    ASSERT_TRUE(WriteTiffFile(folder.Path("a.tif"), tiff));
    JpegSpec jpeg;
    ASSERT_TRUE(WriteJpegFile(folder.Path("a.jpg"), jpeg));
    PngSpec png;
    png.width = 3;
    png.height = 2;
    png.rows = {std::vector<uint8_t>(9, 1), std::vector<uint8_t>(9, 2)};
    ASSERT_TRUE(WritePngFile(folder.Path("a.png"), png));
    struct Case {
        const char* name;
        int64_t w, h;
    } cases[] = {{"a.tif", 16, 12}, {"a.jpg", 40, 24}, {"a.png", 3, 2}};
    for (const Case& c : cases) {
        ImageIO image;
        image.Cancel();
        // False keeps the flag set above, so the load stops although nobody cancels during it.
        const ImageIOResult r = image.Load(folder.Path(c.name).c_str(), false, false);
        ExpectCancelled(image, r, c.w, c.h);
        // The cancelled load has used up the request.
        EXPECT_FALSE(image.cancelLoad.load());
        // With the reset the earlier cancel is forgotten.
        image.Cancel();
        EXPECT_EQ(image.Load(folder.Path(c.name).c_str(), false, true).code, 0) << c.name;
    }
}

TEST(LoadInfo, LargeJpegAllocatesNoPlanes) {
    ScratchFolder folder;
    JpegSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    const std::string path = folder.Path("big.jpg");
    ASSERT_TRUE(WriteJpegFile(path, spec));
    // Reset after the file is written, so only LoadInfo is measured.
    largestRequest = 0;
    SetSystemHeap(RecordingHeap, nullptr);
    ImageIO image;
    const ImageIOResult r = image.LoadInfo(path.c_str(), true);
    // Restored before the assertion, which could leave the test early with the recording heap
    // still installed.
    SetSystemHeap(nullptr, nullptr);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(image.width, 6000);
    EXPECT_EQ(image.height, 4000);
    EXPECT_FALSE(image.allocated);
    EXPECT_TRUE(image.swappedOut);
    EXPECT_EQ(image.plane[0], nullptr);
    EXPECT_FALSE(image.singlePlane);
    EXPECT_TRUE(image.hasSourceTimes);
    // One 8-bit plane would take 6000 * 4000 = 24,000,000 bytes, far above this 1 MiB bound.
    EXPECT_LT(largestRequest.load(), 1 << 20);
}
