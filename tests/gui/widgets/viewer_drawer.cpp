/*
 * Draws small synthetic images through BresenhamDrawer and compares single output pixels with
 * values worked out by hand. Many sources encode their own coordinates as colours, so an output
 * colour tells which source pixel was sampled. The drawer keeps its mode, levels, alternative
 * image and mask between draws, so the tests change one setting at a time and the order of steps
 * within a test matters. The images are held by the tests and handed over as raw pointers, so they
 * must outlive the drawing.
 */
#include "widgets/BresenhamDrawer.h"

#include "support/TestImages.h"

#include "core/image/ColourSpace.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Red = x, green = y, blue = x + y (mod 256).
std::unique_ptr<Image> Coordinates(int w, int h, ImageBitDepth depth = BitDepth8)
{
    // 257 is 65535 / 255, so a 16-bit image holds the same colours as the 8-bit one: 255 becomes
    // 65535. One set of expected values then serves both depths.
    const double unit = depth == BitDepth16 ? 257.0 : 1.0;
    return MakeTestImage(w, h, depth, false, false, [unit](int x, int y, int p) {
        return (p == 0 ? x % 256 : p == 1 ? y % 256 : (x + y) % 256) * unit;
    });
}

// The source area is derived from the output size: 12 pixels at zoom 3 cover 4 source pixels. The
// magenta fill makes any pixel the drawer leaves untouched stand out in a comparison.
QImage Render(AbstractDrawer& drawer, double x, double y, int w, int h, double zoom)
{
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    drawer.draw(out, QRectF(x, y, w / zoom, h / zoom), zoom);
    return out;
}

} // namespace

TEST(ViewerDrawer, ZoomOneShowsTheAreaPixelForPixel)
{
    for (ImageBitDepth depth : {BitDepth8, BitDepth16}) {
        auto image = Coordinates(40, 30, depth);
        BresenhamDrawer drawer(image.get());
        const QImage out = Render(drawer, 7, 5, 13, 11, 1.0);
        for (int j = 0; j < 11; ++j)
            for (int i = 0; i < 13; ++i)
                ASSERT_EQ(out.pixel(i, j), qRgb(7 + i, 5 + j, 12 + i + j)) << i << "," << j;
    }
}

TEST(ViewerDrawer, NearestNeighbourAtZoomThreeAndOneThird)
{
    auto image = Coordinates(30, 30);
    BresenhamDrawer drawer(image.get());
    const QImage big = Render(drawer, 2, 4, 12, 9, 3.0);
    // Integer division repeats each source pixel three times: output columns 0, 1 and 2 show
    // source column 2, and column 3 shows source column 3.
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(big.pixel(i, j), qRgb(2 + i / 3, 4 + j / 3, 6 + i / 3 + j / 3)) << i << "," << j;

    const QImage small = Render(drawer, 0, 0, 10, 10, 1.0 / 3.0);
    for (int i = 0; i < 10; ++i) {
        // At one third, each output pixel takes the first of three source pixels without
        // averaging; output 9 shows source 27, where an average would give 28.
        EXPECT_EQ(qRed(small.pixel(i, 0)), 3 * i);
        EXPECT_EQ(qGreen(small.pixel(0, i)), 3 * i);
    }
}

TEST(ViewerDrawer, LevelFiftyIsNeutralInEveryMode)
{
    for (int m = 0; m < AbstractDrawer::ModeCount; ++m) {
        // Starting from -1 shows that both outputs are really written, as neither expected value
        // is -1.
        float scale = -1, offset = -1;
        AbstractDrawer::ComputeLevels(AbstractDrawer::Mode(m), 50, 12.0f, 200.0f, scale, offset);
        EXPECT_EQ(scale, 1.0f) << m;
        EXPECT_EQ(offset, 0.0f) << m;
    }
    auto deep = MakeFlatImage(4, 4, BitDepth16, false, 65535);
    // The neutral levels must also leave the depth conversion exact: full 16-bit white has to come
    // out as 255, not 254.
    BresenhamDrawer d16(deep.get());
    EXPECT_EQ(Render(d16, 0, 0, 4, 4, 1).pixel(1, 1), qRgb(255, 255, 255));
    auto byte = MakeFlatImage(4, 4, BitDepth8, true, 200);
    BresenhamDrawer d8(byte.get());
    EXPECT_EQ(Render(d8, 0, 0, 4, 4, 1).pixel(2, 3), qRgb(200, 200, 200));
}

TEST(ViewerDrawer, ChromaLevelsScaleAroundTheNeutralValue)
{
    auto image = MakeTestImage(8, 2, BitDepth8, false, false, [](int, int, int p) { return p == 0 ? 200 : 100; });
    float r = 200, g = 100, b = 100, y, cr, cb;
    RGB2YCrCb(&r, &g, &b, &y, &cr, &cb, 1);
    BresenhamDrawer drawer(image.get());
    drawer.mode = AbstractDrawer::ModeCr;
    AbstractDrawer::ComputeLevels(drawer.mode, 100, 0, 255, drawer.levelScale, drawer.levelOffset);
    // Level 100 doubles the distance from the neutral 128, since 128 + 2 * (cr - 128) = 2 * cr -
    // 128. A value of 150 would become 172. Level 0 removes the distance, so everything turns to
    // 128.
    EXPECT_EQ(qRed(Render(drawer, 0, 0, 8, 2, 1).pixel(5, 1)), BresenhamDrawer::ExportTo8(2 * cr - 128));
    AbstractDrawer::ComputeLevels(drawer.mode, 0, 0, 255, drawer.levelScale, drawer.levelOffset);
    EXPECT_EQ(Render(drawer, 0, 0, 8, 2, 1).pixel(5, 1), qRgb(128, 128, 128));

    // Mode Y shows the luma as grey.
    drawer.mode = AbstractDrawer::ModeY;
    // The drawer still holds the flattening levels set for Cr, so they must be reset by hand
    // before luma can be compared.
    drawer.levelScale = 1;
    drawer.levelOffset = 0;
    EXPECT_EQ(qGreen(Render(drawer, 0, 0, 8, 2, 1).pixel(7, 0)), BresenhamDrawer::ExportTo8(y));
}

TEST(ViewerDrawer, ChannelAndFrequencyModes)
{
    auto image = Coordinates(16, 16);
    BresenhamDrawer drawer(image.get());
    drawer.mode = AbstractDrawer::ModeG;
    EXPECT_EQ(Render(drawer, 0, 0, 16, 16, 1).pixel(3, 9), qRgb(9, 9, 9));
    drawer.mode = AbstractDrawer::ModeYMid;
    // No frequency image is set yet, so a frequency mode must give an even mid grey instead of
    // reading through a null pointer.
    const QImage pending = Render(drawer, 0, 0, 16, 16, 1);
    EXPECT_EQ(pending.pixel(0, 0), qRgb(127, 127, 127));
    EXPECT_EQ(pending.pixel(15, 15), qRgb(127, 127, 127));

    // The planes hold 10, 11 and 12, so the grey value names the plane that was read: ModeYMid
    // takes plane 1 and ModeCbLow plane 2.
    auto bands = MakeTestImage(16, 16, BitDepthFloat, false, false, [](int, int, int p) { return 10.0 + p; });
    drawer.srcFreqImage = bands.get();
    EXPECT_EQ(Render(drawer, 0, 0, 16, 16, 1).pixel(4, 4), qRgb(11, 11, 11));
    drawer.mode = AbstractDrawer::ModeCbLow;
    EXPECT_EQ(Render(drawer, 0, 0, 16, 16, 1).pixel(4, 4), qRgb(12, 12, 12));
    EXPECT_EQ(AbstractDrawer::modeCaption(AbstractDrawer::Mode(11)), QStringLiteral("Cr Mid"));
    EXPECT_EQ(AbstractDrawer::modeCaption(AbstractDrawer::ModeNormal), QStringLiteral("Normal"));
}

TEST(ViewerDrawer, AlternativeImageAndMask)
{
    auto src = MakeFlatImage(20, 10, BitDepth8, false, 10);
    auto alt = MakeFlatImage(6, 4, BitDepth8, false, 250);
    BresenhamDrawer drawer(src.get());
    drawer.altImage = alt.get();
    // The rectangle covers columns 5 to 10 and rows 3 to 6. The checks on rows 2 and 7 lie just
    // outside it.
    drawer.altRect = QRect(5, 3, 6, 4);
    QImage out = Render(drawer, 0, 0, 20, 10, 1);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(qRed(out.pixel(x, 4)), x >= 5 && x <= 10 ? 250 : 10) << x;
    EXPECT_EQ(qRed(out.pixel(6, 2)), 10);
    EXPECT_EQ(qRed(out.pixel(6, 7)), 10);
    // Zoomed with an area starting inside the alternative image.
    out = Render(drawer, 8, 3, 8, 4, 2.0);
    // With the area starting at column 8 and zoom 2, outputs 0 to 5 show columns 8 to 10, which
    // are still inside the alternative image. Output 6 shows column 11, the first one outside.
    EXPECT_EQ(qRed(out.pixel(0, 0)), 250);
    EXPECT_EQ(qRed(out.pixel(5, 0)), 250);
    EXPECT_EQ(qRed(out.pixel(6, 0)), 10);

    drawer.showAlt = false;
    EXPECT_EQ(qRed(Render(drawer, 0, 0, 20, 10, 1).pixel(6, 4)), 10);
    drawer.showAlt = true;

    auto mask = MakeFlatImage(20, 10, BitDepth8, true, 128);
    drawer.maskImage = mask.get();
    drawer.maskRect = QRect(0, 0, 20, 10);
    // The mask weighs the two images by 128 and 127 out of 255: (32000 + 1270) / 255 is about
    // 130.5. Where there is no alternative image, as at column 2, the source value stays 10
    // whatever the mask says.
    const int blended = BresenhamDrawer::ExportTo8((128.0f * 250 + 127.0f * 10) * (1.0f / 255.0f));
    out = Render(drawer, 0, 0, 20, 10, 1);
    EXPECT_EQ(qRed(out.pixel(7, 5)), blended);
    EXPECT_EQ(qRed(out.pixel(2, 5)), 10);

    float c0, c1, c2, fourth;
    int format = -1;
    drawer.pixelValues(7, 5, c0, c1, c2, fourth, format);
    // pixelValues reports the blended value too, rounded to a whole number, here 130, so the
    // readout follows what is drawn.
    EXPECT_FLOAT_EQ(c0, std::round((128.0f * 250 + 127.0f * 10) / 255.0f));
    EXPECT_EQ(format, int(BitDepth8));
    drawer.pixelValues(1, 1, c0, c1, c2, fourth, format);
    EXPECT_FLOAT_EQ(c0, 10.0f);
    EXPECT_FLOAT_EQ(fourth, 255.0f);

    drawer.resetAltImage();
    EXPECT_EQ(drawer.altImage, nullptr);
    EXPECT_TRUE(drawer.altRect.isEmpty());
}

TEST(ViewerDrawer, FourthBufferBlendsWithTheBackdrop)
{
    for (bool grey : {false, true}) {
        // Plane 3 is the fourth buffer: 0 in the first four columns lets the white backdrop
        // through, and 255 from column 4 on keeps the image value 40.
        auto image = MakeTestImage(9, 1, BitDepth8, grey, true, [](int x, int, int p) {
            return p == 3 ? (x < 4 ? 0 : 255) : 40;
        });
        BresenhamDrawer drawer(image.get());
        const QImage out = Render(drawer, 0, 0, 9, 1, 1);
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(qRed(out.pixel(x, 0)), x < 4 ? 255 : 40) << x << " grey " << grey;
    }
}

TEST(ViewerDrawer, TinyImagesAtTheSmallestZoom)
{
    auto image = Coordinates(5, 5);
    BresenhamDrawer drawer(image.get());
    QImage one(1, 1, QImage::Format_RGB32);
    // Five pixels at 0.05 come to only a quarter of an output pixel, yet the one pixel must still
    // be drawn, from source (0, 0).
    drawer.draw(one, QRectF(0, 0, 5, 5), 0.05);
    EXPECT_EQ(one.pixel(0, 0), qRgb(0, 0, 0));
    auto thin = Coordinates(1, 300);
    BresenhamDrawer thinDrawer(thin.get());
    QImage column(1, 15, QImage::Format_RGB32);
    thinDrawer.draw(column, QRectF(0, 0, 1, 300), 0.05);
    // 300 rows at 0.05 fill 15 output rows, one for every 20 source rows, so output row 1 shows
    // source row 20.
    EXPECT_EQ(qGreen(column.pixel(0, 1)), 20);
    QImage empty;
    // Nothing is checked afterwards: the call passes if it returns from a null image without
    // crashing.
    drawer.draw(empty, QRectF(0, 0, 5, 5), 1.0);
    // Rounding past the right and bottom edges repeats the last pixel.
    QImage over(7, 7, QImage::Format_RGB32);
    drawer.draw(over, QRectF(0, 0, 5, 5), 1.0);
    EXPECT_EQ(over.pixel(6, 6), qRgb(4, 4, 8));
}
