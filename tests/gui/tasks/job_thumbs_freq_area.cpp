/*
 * Checks the parts around a task: thumbnail scaling and locking, the start and discard rules of
 * the frequency image, the import of clipboard pictures and the flags of a profiling area. Sources
 * are made in memory with chosen sizes and values, so the expected numbers can be worked out by
 * hand. The thumbnail and frequency tests overlap work on purpose to see what a caller gets while
 * a result is not ready. The clipboard tests replace the clipboard's contents, and each sets its
 * own picture before importing.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <thread>

#include "core/imagefiles/ImageIO.h"
#include "tasks/ClipboardImport.h"
#include "tasks/DVTask.h"
#include "tasks/FreqImage.h"
#include "tasks/ProfileAreaInfo.h"
#include "tasks/TestLatch.h"
#include "tasks/Thumbnail.h"
#include "tasks/TaskTestUtil.h"

TEST(ThumbnailFit, SidesFollowTheSourceShape)
{
    struct Case {
        int w, h, tw, th;
    };
    // Pictures are fitted into 190 x 140 with their shape kept and fractions cut off: 4000 x 3000
    // is limited by its height, and 140 x 4000 / 3000 = 186.7 gives 186. A side does not fall
    // below 1: for 40 x 100000 the width would be 0.056.
    const Case cases[] = {
        {4000, 3000, 186, 140}, {3000, 4000, 105, 140}, {1000, 100, 190, 19}, {40, 100000, 1, 140},
        {100000, 40, 190, 1},   {190, 140, 190, 140},
    };
    for (const Case& c : cases) {
        const QSize s = Thumbnail::fitSize(c.w, c.h, QSize(190, 140));
        EXPECT_EQ(s, QSize(c.tw, c.th)) << c.w << "x" << c.h;
    }
    EXPECT_EQ(Thumbnail::maxSize(), QSize(190, 140));
}

TEST(ThumbnailFit, ResamplesAndReportsDirtyOnce)
{
    Image source;
    FillNoisy(source, 400, 300, 5.0, 1);
    ImageFileInfo identity;
    // The size is the part of the identity that the test varies: 123 again is no change, 124 is
    // one.
    identity.size = 123;
    Thumbnail thumb;
    QSignalSpy dirty(&thumb, &Thumbnail::becameDirty);
    thumb.setSource(identity, &source, false);
    Image copy;
    Thumbnail::Record record;
    record.image = &copy;
    thumb.tryGetImage(record);
    EXPECT_FALSE(record.busy);
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.width, 186);
    EXPECT_EQ(record.height, 140);
    EXPECT_EQ(copy.width, 186);

    thumb.setIdentity(identity);
    EXPECT_EQ(dirty.count(), 0);
    ImageFileInfo changed = identity;
    changed.size = 124;
    thumb.setIdentity(changed);
    EXPECT_EQ(dirty.count(), 1);
    thumb.setIdentity(ImageFileInfo());
    // The empty identity differs as well, but the thumbnail is already dirty, so no second signal
    // is sent.
    EXPECT_EQ(dirty.count(), 1);
    Thumbnail::Record after;
    thumb.tryGetImage(after);
    EXPECT_FALSE(after.valid);
}

TEST(ThumbnailFit, BusyThumbnailCopiesNothing)
{
    Image source;
    FillNoisy(source, 400, 300, 5.0, 2);
    Thumbnail thumb;
    TestLatch::Arm("Thumbnail::update");
    // The latch blocks setSource inside the update, so it needs a thread of its own; on this one
    // the test would wait for itself.
    std::thread writer([&] { thumb.setSource(ImageFileInfo(), &source, false); });
    ASSERT_TRUE(TestLatch::WaitHeld("Thumbnail::update"));
    Image copy;
    Thumbnail::Record record;
    record.image = &copy;
    // No real width is -5, so finding it afterwards shows that a busy thumbnail left the field
    // alone.
    record.width = -5;
    thumb.tryGetImage(record);
    EXPECT_TRUE(record.busy);
    EXPECT_FALSE(copy.allocated);
    EXPECT_EQ(record.width, -5);
    // The release must come before the join, or the writer would stay held and the join would not
    // return.
    TestLatch::Release("Thumbnail::update");
    writer.join();
    thumb.tryGetImage(record);
    EXPECT_FALSE(record.busy);
    EXPECT_TRUE(copy.allocated);
}

TEST(FreqImageJob, SecondStartIsRefusedWhileComputing)
{
    SharedTestFolder();
    Image source;
    FillNoisy(source, 128, 96, 8.0, 3);
    FreqImage freq;
    freq.onImageChanged(&source);
    EXPECT_FALSE(freq.isOutOfDate());
    // With the initial channel there is nothing to compute, so a start is refused until
    // setChannel() picks one.
    EXPECT_FALSE(freq.startCalculation());
    QSignalSpy changed(&freq, &FreqImage::freqImageChanged);
    freq.setChannel(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(freq.isOutOfDate());
    EXPECT_TRUE(freq.startCalculation());
    EXPECT_FALSE(freq.startCalculation());
    ASSERT_TRUE(WaitUntil([&] { return !freq.inProgress(); }));
    EXPECT_FALSE(freq.isOutOfDate());
    // Two signals in all: one from setChannel() and one from the finished result. A result that is
    // up to date refuses another start, as the last check of this part shows.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(freq.result()->width, 128);
    EXPECT_FALSE(freq.startCalculation());

    // A change while computing discards that result.
    freq.setChannel(1);
    ASSERT_TRUE(freq.startCalculation());
    freq.setChannel(3);
    // The running job is given up at once and the image is out of date for channel 3, so the
    // caller has to start again.
    EXPECT_FALSE(freq.inProgress());
    EXPECT_TRUE(freq.isOutOfDate());

    // A swapped-out source is not usable.
    source.ReleasePixels();
    freq.onImageChanged(&source);
    // Channel 3 is still selected, yet without pixels the image does not count as out of date, so
    // a caller that tests this starts no job.
    EXPECT_FALSE(freq.isOutOfDate());
}

TEST(ClipboardImport, ResolutionGreyAlphaAndNoImage)
{
    QClipboard* clipboard = QGuiApplication::clipboard();

    QImage colour(7, 5, QImage::Format_RGB32);
    colour.fill(qRgb(200, 100, 50));
    // Dots per metre times 0.0254 gives dots per inch: 3780 becomes 96.012 and 2835 becomes
    // 72.009.
    colour.setDotsPerMeterX(3780);
    colour.setDotsPerMeterY(2835);
    clipboard->setImage(colour);
    Dovrin::ImageIO target;
    ASSERT_EQ(ImportClipboardImage(target), 0);
    EXPECT_FLOAT_EQ(target.xResolution, 96.012f);
    EXPECT_FLOAT_EQ(target.yResolution, 72.009f);
    // A size the image cannot carry (QImage refuses 0) still reads as 72.
    EXPECT_FLOAT_EQ(DpiFromDotsPerMeter(0), 72.0f);
    EXPECT_EQ(target.width, 7);
    EXPECT_FALSE(target.singlePlane);
    EXPECT_EQ(target.plane[0][0], 200);
    EXPECT_EQ(target.plane[1][0], 100);
    EXPECT_EQ(target.plane[2][0], 50);
    EXPECT_FALSE(target.HasAlpha());

    // Grey with alpha, premultiplied as clipboards often give it.
    QImage grey(4, 3, QImage::Format_ARGB32_Premultiplied);
    grey.fill(qRgba(60, 60, 60, 120));
    clipboard->setImage(grey);
    Dovrin::ImageIO greyTarget;
    ASSERT_EQ(ImportClipboardImage(greyTarget), 0);
    // Equal red, green and blue make the import use a single plane, although the picture's format
    // has colour.
    EXPECT_TRUE(greyTarget.singlePlane);
    ASSERT_TRUE(greyTarget.HasAlpha());
    // Undoing the premultiplication gives 60 x 255 / 120 = 127.5, so the check below accepts both
    // 127 and 128.
    EXPECT_EQ(greyTarget.alphaPlane[5], 120);
    // Premultiplied 60 at opacity 120 is the straight value 127.5.
    EXPECT_NEAR(greyTarget.plane[0][5], 127.5, 1.0);

    // Indexed grey without alpha.
    QImage indexed(3, 2, QImage::Format_Grayscale8);
    indexed.fill(90);
    clipboard->setImage(indexed);
    Dovrin::ImageIO indexedTarget;
    ASSERT_EQ(ImportClipboardImage(indexedTarget), 0);
    EXPECT_TRUE(indexedTarget.singlePlane);
    EXPECT_FALSE(indexedTarget.HasAlpha());
    EXPECT_EQ(indexedTarget.plane[0][0], 90);

    // Text replaces the picture on the clipboard. The import then returns 10 and leaves the target
    // as the first import made it.
    clipboard->setText(QStringLiteral("no picture"));
    EXPECT_EQ(ImportClipboardImage(target), 10);
    EXPECT_EQ(target.width, 7);
    EXPECT_EQ(target.plane[0][0], 200);
}

TEST(ClipboardImport, PastedTaskSourceIsNamedClipboard)
{
    SharedTestFolder();
    // A pasted picture has no folder of its own, so its output name is built from the save folder
    // set here.
    gOpenSaveDirs->setImageSaveDir(SharedTestFolder().dir.path());
    QImage colour(140, 130, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    QGuiApplication::clipboard()->setImage(colour);
    DVTask task;
    ASSERT_EQ(task.PasteSrcImage(), 0);
    EXPECT_TRUE(task.fromClipboard());
    EXPECT_EQ(task.SrcImageName(false), QStringLiteral("clipboard"));
    EXPECT_EQ(task.outputImage()->fileName(), SharedTestFolder().path("clipboard_filtered.jpg"));
}

namespace {

// A noisy area whose planes are set by a function of (x, y, plane).
void FillArea(Image& image, int w, int h, const std::function<double(int, int, int)>& value)
{
    // The function is called once for each sample, plane after plane, so noise drawn inside it
    // differs between the planes of one pixel. Values are clamped to 0..255 before the cast to a
    // byte, and the fingerprint is updated last, when the pixels are final.
    image.Allocate(w, h, BitDepth8, false, false, false);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.plane[p][int64_t(y) * w + x] =
                    uint8_t(std::lround(std::min(255.0, std::max(0.0, value(x, y, p)))));
    image.UpdateFingerprint();
}

}  // namespace

TEST(AreaInfo, ClippedAndNonUniformChannelNames)
{
    SharedTestFolder();
    DVTask task;
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 4.0);
    // Red and blue sit at 255, the top of the 8-bit range, and count as clipped; green varies
    // around 120, far from both ends.
    FillArea(*task.source(), 200, 200, [&](int, int, int p) { return p == 1 ? 120.0 + noise(rng) : 255.0; });
    ProfileAreaInfo info;
    info.update(QRect(10, 10, 128, 128), &task);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.areaImage->width, 128);
    EXPECT_EQ(info.clippedChannelCount(), 2);
    EXPECT_EQ(info.clippedNames, QStringLiteral("R, B"));

    // Even luma under large patches of changing colour: the colour
    // channels fail.
    const double patch[7] = {1.2, -0.8, 0.3, -1.5, 0.9, -0.2, 1.6};
    FillArea(*task.source(), 200, 200, [&](int x, int y, int p) {
        // Blocks of 64 pixels are numbered three to a row, so the 192 x 192 area measured below
        // holds blocks 0 to 8. The shift by 3 gives the two colour channels different patterns:
        // block 0 has cr = 25 x 1.2 = 30 and cb = 25 x -1.5 = -37.5.
        const int block = (x / 64) + 3 * (y / 64);
        const double cr = 25.0 * patch[block % 7];
        const double cb = 25.0 * patch[(block + 3) % 7];
        const double luma = 128.0 + noise(rng);
        const double r = luma + 1.402 * cr;
        const double b = luma + 1.772 * cb;
        // Solved from 0.299 r + 0.587 g + 0.114 b = luma, so brightness stays around 128 while the
        // colour changes. The largest offset, 1.772 x 40 = 70.9 in blue, keeps the values well
        // inside 0..255, so clipping does not disturb the result.
        const double g = (luma - 0.299 * r - 0.114 * b) / 0.587;
        return p == 0 ? r : p == 1 ? g : b;
    });
    info.update(QRect(0, 0, 192, 192), &task);
    EXPECT_EQ(info.nonUniformChannelCount(), 2) << info.nonUniformNames.toStdString();
    EXPECT_EQ(info.nonUniformNames, QStringLiteral("Cr, Cb"));

    // No source: an empty area, flags from the engine's measurement.
    DVTask empty;
    info.update(QRect(0, 0, 50, 50), &empty);
    // A valid info does not promise pixels: a caller has to look at areaImage->allocated before
    // using them.
    EXPECT_TRUE(info.valid);
    EXPECT_FALSE(info.areaImage->allocated);
    EXPECT_EQ(info.clippedChannelCount(), 0);
}
