/*
 * Draws form widgets off screen with grab() and checks pixels and bounding boxes against positions
 * worked out from the widget's size. Each test sets a state, grabs the picture and reads it; a
 * later change of state shows only in a new grab. Dump() writes pictures only when a folder is
 * named in the environment, so it has no part in the checks. The colours looked for stand apart
 * from frames and backgrounds, because a match has to mean that the widget drew there.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "FormTestUtil.h"
#include "core/image/Image.h"
#include "noise/profile/NoiseProfile.h"
#include "support/TestImages.h"
#include "widgets/FlatGroupBox.h"
#include "widgets/HistogramWidget.h"
#include "widgets/PreviewFrame.h"
#include "widgets/ProfileInfoBox.h"
#include "widgets/VerticalLine.h"

using namespace formtest;

namespace {

// The bounding box of the pixels that are pure green (the test images'
// colour), which the frame's grey line and background never are.
QRect GreenArea(const QImage& img)
{
    // Uniting a null QRect with another gives the other, so the first green pixel needs no special
    // case. Without green the box stays null, which is what the check after setImage(nullptr)
    // expects.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.green() > 200 && c.red() < 40 && c.blue() < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

TEST(FormDisplayWidgets, PreviewFrameScalesDownNeverUpAndCentres)
{
    PreviewFrame frame;
    frame.setFrameShape(QFrame::Box);
    frame.setLineWidth(1);
    frame.resize(102, 102);
    const auto big = MakeTestImage(400, 300, BitDepth8, false, false,
                                   [](int, int, int plane) { return plane == 1 ? 255 : 0; });
    frame.setImage(big.get());
    EXPECT_EQ(frame.shownImage(), big.get());
    // The frame line of one pixel leaves 100 x 100 inside, starting at (1, 1). 400 x 300 shrinks
    // to 100 x 75, and of the 25 spare rows 12 go above it, so it starts at row 1 + 12 = 13.
    EXPECT_EQ(GreenArea(frame.grab().toImage()), QRect(1, 13, 100, 75));
    Dump(&frame, "preview_big");

    const auto small = MakeTestImage(50, 40, BitDepth8, false, false,
                                     [](int, int, int plane) { return plane == 1 ? 255 : 0; });
    frame.setImage(small.get());
    // Drawn at its own size: 50 spare columns and 60 spare rows put it at 1 + 25 = 26 and 1 + 30 =
    // 31.
    EXPECT_EQ(GreenArea(frame.grab().toImage()), QRect(26, 31, 50, 40));
    frame.setImage(small.get()); // the same image again: only a repaint
    EXPECT_EQ(frame.shownImage(), small.get());

    // Copy mode keeps a private copy that outlives the caller's image.
    frame.setCopyImage(true);
    // Switching the mode drops the picture shown, so setImage() has to be called again.
    EXPECT_EQ(frame.shownImage(), nullptr);
    {
        // This image is gone after the closing brace, so the grab that follows can only draw from
        // the frame's copy. 65535 is full green in 16 bits and must give the same result as 255
        // did in 8.
        const auto temp = MakeTestImage(50, 40, BitDepth16, false, false,
                                        [](int, int, int plane) { return plane == 1 ? 65535 : 0; });
        frame.setImage(temp.get());
        EXPECT_NE(frame.shownImage(), temp.get());
    }
    EXPECT_EQ(GreenArea(frame.grab().toImage()), QRect(26, 31, 50, 40));
    frame.setImage(nullptr);
    EXPECT_EQ(frame.shownImage(), nullptr);
    EXPECT_EQ(GreenArea(frame.grab().toImage()), QRect());

    QSignalSpy doubled(&frame, &PreviewFrame::doubleClicked);
    Send(&frame, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(doubled.count(), 1);
}

TEST(FormDisplayWidgets, HistogramBarFollowsTheValueAndIgnoresOutOfRange)
{
    HistogramWidget h;
    // 101 columns for the values 0 to 100 make one column per unit, so a value of 50 ends at
    // column 50.
    h.resize(101, 10);
    h.setValue(Qt::blue, 0, 100, 50);
    // 101 is above the maximum and, in the next call, 5 is below the minimum of 10. Both calls are
    // dropped whole: value and colour stay those of the blue call.
    h.setValue(Qt::red, 0, 100, 101);
    h.setValue(Qt::red, 10, 100, 5);
    EXPECT_EQ(h.value(), 50);
    EXPECT_EQ(h.barColor(), QColor(Qt::blue));
    QImage img = h.grab().toImage();
    EXPECT_EQ(img.pixelColor(25, 5), QColor(Qt::blue));
    // Column 50 carries the bar's grey outline, while column 25 lies in its fill and column 75
    // beyond its end.
    EXPECT_EQ(img.pixelColor(50, 0), QColor(96, 96, 96));
    EXPECT_NE(img.pixelColor(75, 5), QColor(Qt::blue));

    h.setValue(Qt::blue, 0, 100, 100);
    img = h.grab().toImage();
    // At the maximum the outline runs round the whole widget.
    for (int x = 0; x < 101; ++x) {
        EXPECT_EQ(img.pixelColor(x, 0), QColor(96, 96, 96)) << x;
        EXPECT_EQ(img.pixelColor(x, 9), QColor(96, 96, 96)) << x;
    }
    EXPECT_EQ(img.pixelColor(0, 5), QColor(96, 96, 96));
    EXPECT_EQ(img.pixelColor(100, 5), QColor(96, 96, 96));
    EXPECT_EQ(img.pixelColor(50, 5), QColor(Qt::blue));
    Dump(&h, "histogram_full");
}

TEST(FormDisplayWidgets, ProfileInfoBoxNamesClippedChannels)
{
    NoiseProfile profile;
    // In colour space 0, flags 0 and 2 are named R and B. One flag gives "channel", two give
    // "channels" with the names joined by a comma.
    profile.colourSpace = 0;
    profile.areaClipped[0] = profile.areaClipped[1] = profile.areaClipped[2] = 0;
    EXPECT_EQ(ProfileInfoBox::ClippingText(profile), QStringLiteral("not detected"));
    profile.areaClipped[2] = 1;
    EXPECT_EQ(ProfileInfoBox::ClippingText(profile), QStringLiteral("in B channel!"));
    profile.areaClipped[0] = 1;
    EXPECT_EQ(ProfileInfoBox::ClippingText(profile), QStringLiteral("in R, B channels!"));
    profile.areaClipped[0] = 0;

    ProfileInfoBox box;
    // The box keeps a pointer, so clearing a flag in the profile shows in the next grab without
    // another call. The profile has to outlive the box.
    box.profile = &profile;
    box.resize(320, box.preferredHeight());
    EXPECT_EQ(box.preferredHeight(), 4 * QFontMetrics(box.font()).height() + 12);
    // Only the clipping line is red: its text in the first line's band.
    auto redRows = [&box]() {
        const QImage img = box.grab().toImage();
        // The scan runs from top to bottom, so first keeps the highest red row and last ends on
        // the lowest; -1 means that no red was drawn.
        int first = -1, last = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
            }
        return std::make_pair(first, last);
    };
    const auto rows = redRows();
    Dump(&box, "profile_info_clipped");
    ASSERT_GE(rows.first, 0);
    EXPECT_LT(rows.second, QFontMetrics(box.font()).height() + 2);
    profile.areaClipped[2] = 0;
    EXPECT_EQ(redRows().first, -1);
    Dump(&box, "profile_info_clean");
}

TEST(FormDisplayWidgets, FlatGroupBoxLinesAndMargins)
{
    FlatGroupBox box;
    box.resize(60, 20);
    EXPECT_EQ(box.contentsMargins().top(), 2);
    QPalette pal = box.palette();
    // Uncommon values, so that a default palette colour cannot match by chance. The palette is set
    // before the style notice is given, so the new colours are in place by then.
    pal.setColor(QPalette::Dark, QColor(10, 20, 30));
    pal.setColor(QPalette::Light, QColor(250, 240, 230));
    box.setPalette(pal);
    box.onStylistStyleChanged();
    const QImage img = box.grab().toImage();
    for (int x = 0; x < 60; ++x) {
        EXPECT_EQ(img.pixelColor(x, 0), QColor(10, 20, 30)) << x;
        EXPECT_EQ(img.pixelColor(x, 1), QColor(250, 240, 230)) << x;
    }
    EXPECT_NE(img.pixelColor(30, 2), QColor(10, 20, 30));

    box.setTitle(QStringLiteral("Output"));
    EXPECT_EQ(box.contentsMargins().top(), QFontMetrics(box.font()).height());
    QFont bigger = box.font();
    bigger.setPixelSize(30);
    // The top margin follows the title's font: a larger font alone must move it, or a taller title
    // would run into the contents.
    box.setFont(bigger);
    EXPECT_EQ(box.contentsMargins().top(), QFontMetrics(bigger).height());
    box.resize(200, 40);
    Dump(&box, "flat_group_box");

    VerticalLine line;
    line.setPalette(pal);
    line.onStylistStyleChanged();
    // Raised puts Light in column 0 and Dark in column 1, the reverse of the group box, which has
    // Dark first.
    line.setFrameShadow(QFrame::Raised);
    line.resize(2, 10);
    // Limits the line inside a widget 10 high: row 5 is still drawn and row 7 is not.
    line.lineHeight = 6;
    const QImage l = line.grab().toImage();
    EXPECT_EQ(l.pixelColor(0, 5), QColor(250, 240, 230));
    EXPECT_EQ(l.pixelColor(1, 5), QColor(10, 20, 30));
    EXPECT_NE(l.pixelColor(0, 7), QColor(250, 240, 230));
}
