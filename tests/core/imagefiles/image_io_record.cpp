// The ImageIO record: saved JPEG segments, copying metadata between images,
// the metadata reset and its prepared output file.

#include "core/imagefiles/ImageIO.h"
#include "core/support/ExifBlockBuilder.h"
#include "core/support/ImageFileFixtures.h"
#include "core/tiff/TiffDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Dovrin::ImageIO;
using Dovrin::SavedMarkerList;

// Exercises what an ImageIO holds besides its pixels: saved JPEG segments keyed by marker code, a
// TIFF/EXIF directory, PNG data, the EXIF summary and the path of a prepared file. The segment
// list is first driven on its own; the later tests work through ImageIO objects, mostly filled by
// loading small files written to a scratch folder. They follow that state through copying,
// clearing, destruction and a failed load. Each test builds its own objects and files, so their
// order does not matter.
TEST(SavedMarkers, PutRefusesEmptyOversizedAndTheThirtyThirdCode) {
    SavedMarkerList list;
    // One byte more than is accepted, so one buffer serves both sides of the limit. A JPEG
    // segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 = 65533 for the
    // payload.
    std::vector<uint8_t> big(65534, 1);
    EXPECT_FALSE(list.Put(0xE1, nullptr, 4));
    EXPECT_FALSE(list.Put(0xE1, big.data(), 0));
    EXPECT_FALSE(list.Put(0xE1, big.data(), 65534));
    EXPECT_TRUE(list.Put(0xE1, big.data(), 65533));
    // The three refused calls must not leave an entry behind.
    EXPECT_EQ(list.count, 1);
    // Codes 0x11 to 0x2F add 31 entries to the 0xE1 already held, which fills the list at 32.
    for (int i = 1; i < 32; ++i) {
        const uint8_t payload[2] = {uint8_t(i), 0};
        ASSERT_TRUE(list.Put(uint8_t(0x10 + i), payload, 2));
    }
    const uint8_t payload[3] = {7, 8, 9};
    EXPECT_FALSE(list.Put(0xFE, payload, 3));
    // Replacing any code already held still works.
    EXPECT_TRUE(list.Put(0x15, payload, 3));
    // The replacement reuses the entry of 0x15, which held two bytes until now, so the count stays
    // and only length and data change.
    EXPECT_EQ(list.count, 32);
    ASSERT_NE(list.Find(0x15), nullptr);
    EXPECT_EQ(list.Find(0x15)->length, 3u);
    EXPECT_EQ(list.Find(0x15)->data[2], 9);
    EXPECT_EQ(list.Find(0xFE), nullptr);
    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items[0].data, nullptr);
}

TEST(ImageIORecord, NewObjectDefaults) {
    ImageIO image;
    EXPECT_EQ(image.quality, 75);
    EXPECT_FLOAT_EQ(image.xResolution, 72.0f);
    EXPECT_FLOAT_EQ(image.yResolution, 72.0f);
    EXPECT_EQ(image.sourceType, Dovrin::FileTypeNone);
    EXPECT_EQ(image.png, nullptr);
    EXPECT_EQ(image.exifFile, nullptr);
    EXPECT_EQ(image.tempPath, nullptr);
    EXPECT_FALSE(image.cancelLoad.load());
    EXPECT_EQ(image.exif.present, 0);
}

TEST(ImageIORecord, CopyMetadataCopiesEverythingButPixels) {
    ScratchFolder folder;
    // A TIFF source brings an EXIF directory; a JPEG one markers.
    TiffSpec spec;
    ASSERT_TRUE(WriteTiffFile(folder.Path("s.tif"), spec));
    ImageIO tiff;
    ASSERT_EQ(tiff.Load(folder.Path("s.tif").c_str(), false, true).code, 0);
    ASSERT_NE(tiff.exifDirectory, nullptr);
    const uint8_t payload[4] = {1, 2, 3, 4};
    // Put in by hand, so that a single source holds both a directory and a segment.
    ASSERT_TRUE(tiff.markers.Put(0xE5, payload, 4));
    tiff.quality = 90;
    tiff.xResolution = 300;
    tiff.exif.present = 1;
    tiff.exif.iso = 800;
    tiff.exif.isoPresent = 1;
    PngSpec png;
    png.width = 2;
    png.height = 1;
    png.colourType = 0;
    png.rows = {{1, 2}};
    png.physUnit = 1;
    png.physX = png.physY = 3780;
    ASSERT_TRUE(WritePngFile(folder.Path("p.png"), png));
    ImageIO pngImage;
    ASSERT_EQ(pngImage.Load(folder.Path("p.png").c_str(), false, true).code, 0);
    // Adds a PNG record to the TIFF object; its source type has to remain TIFF, as checked on the
    // copy.
    tiff.CopyPngMetadata(pngImage);

    ImageIO copy;
    // Gives the target planes to lose: CopyMetadata must drop them, not just leave an empty object
    // empty.
    ASSERT_TRUE(copy.Allocate(4, 4, BitDepth8, true, false, false));
    copy.CopyMetadata(tiff);
    EXPECT_FALSE(copy.allocated);
    EXPECT_EQ(copy.plane[0], nullptr);
    ASSERT_NE(copy.exifDirectory, nullptr);
    // Different pointers with equal content show a deep copy, so either object can be destroyed
    // first.
    EXPECT_NE(copy.exifDirectory, tiff.exifDirectory);
    EXPECT_NE(copy.exifDirectory->getTag(256), nullptr);
    EXPECT_EQ(copy.exifDirectory->getTag(273), nullptr);  // strip offsets describe the other file
    ASSERT_EQ(copy.markers.count, 1);
    EXPECT_NE(copy.markers.items[0].data, tiff.markers.items[0].data);
    EXPECT_EQ(copy.markers.items[0].data[3], 4);
    EXPECT_EQ(copy.quality, 90);
    EXPECT_FLOAT_EQ(copy.xResolution, 300.0f);
    EXPECT_EQ(copy.sourceType, Dovrin::FileTypeTiff);
    EXPECT_TRUE(copy.hasSourceTimes);
    EXPECT_EQ(copy.sourceModifyTime, tiff.sourceModifyTime);
    // Compares padding bytes too, so a summary copied member by member could fail here.
    EXPECT_EQ(0, std::memcmp(&copy.exif, &tiff.exif, sizeof(copy.exif)));
    ASSERT_NE(copy.png, nullptr);
    EXPECT_NE(copy.png, tiff.png);
    EXPECT_EQ(copy.png->resolutionX, 3780u);

    // From a bare source nothing stays; a summary without its present flag
    // is not copied even when other fields are set.
    ImageIO bare;
    bare.exif.iso = 400;
    bare.exif.isoPresent = 1;
    // The target still holds everything from the first copy, so these checks show that old
    // metadata is replaced and not merged.
    copy.CopyMetadata(bare);
    EXPECT_EQ(copy.exifDirectory, nullptr);
    EXPECT_EQ(copy.exifFile, nullptr);
    EXPECT_EQ(copy.markers.count, 0);
    EXPECT_EQ(copy.png, nullptr);
    EXPECT_EQ(copy.exif.iso, 0);
    EXPECT_EQ(copy.quality, 75);
}

TEST(ImageIORecord, ClearAndDestructorRemoveThePreparedFile) {
    ScratchFolder folder;
    for (bool destroy : {false, true}) {
        const std::string path = folder.Path(destroy ? "d.tmp" : "c.tmp");
        ASSERT_TRUE(WriteBytes(path, {1, 2, 3}));
        auto* image = new ImageIO();
        // The object takes over this heap string; the test itself never frees it.
        image->tempPath = strdup(path.c_str());
        if (destroy) {
            delete image;
        } else {
            image->Clear();
            EXPECT_EQ(image->tempPath, nullptr);
            delete image;
        }
        struct stat status;
        EXPECT_NE(stat(path.c_str(), &status), 0) << path;
    }
}

TEST(ImageIORecord, FailedLoadLeavesTheClearedState) {
    ScratchFolder folder;
    TiffSpec spec;
    ASSERT_TRUE(WriteTiffFile(folder.Path("s.tif"), spec));
    ImageIO image;
    ASSERT_EQ(image.Load(folder.Path("s.tif").c_str(), false, true).code, 0);
    // Starts like a PNG signature but ends after six bytes, so the second load fails on an object
    // the first one filled.
    ASSERT_TRUE(WriteBytes(folder.Path("bad.png"), {0x89, 'P', 'N', 'G', 0, 0}));
    EXPECT_EQ(image.Load(folder.Path("bad.png").c_str(), false, true).code, 11);
    EXPECT_FALSE(image.allocated);
    EXPECT_EQ(image.exifDirectory, nullptr);
    EXPECT_EQ(image.sourceType, Dovrin::FileTypeNone);
    EXPECT_FALSE(image.hasSourceTimes);
    EXPECT_EQ(image.exif.present, 0);
}
