// The calibration target and its dialogs: the painted squares, patch and
// side bands, the size and name of the saved PNG and its write failure, the
// full-screen table giving up stay-on-top when closed, and the instruction
// texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ProfilingFixtures.h"
#include "shell/AppGlobals.h"
#include "dialogs/CalibrationTableDialog.h"
#include "dialogs/CalibrationTargetDialog.h"

namespace {

using namespace profiling_test;

// The colour table, by number (8 x group + 2 x row + column).
const QRgb Table[16] = {
    qRgb(0, 0, 0),       qRgb(128, 96, 128),  qRgb(32, 0, 32),     qRgb(80, 112, 80),
    qRgb(16, 48, 16),    qRgb(96, 64, 96),    qRgb(64, 32, 64),    qRgb(48, 80, 48),
    qRgb(160, 128, 160), qRgb(255, 255, 255), qRgb(144, 176, 144), qRgb(255, 224, 255),
    qRgb(192, 160, 192), qRgb(208, 240, 208), qRgb(176, 208, 176), qRgb(224, 192, 224),
};

// The red ground is neither a table colour nor one of the greys, so a pixel the painter missed
// can't match an expected value.
QImage Painted(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    PaintCalibrationTarget(width, height, height, &image);
    return image;
}

TEST(CalibrationTargetPaint, SquaresAndPatchHaveTheTableColours)
{
    // 1400 x 1050 is exactly 4:3, so the target fills the image and its coordinates need no band
    // offset.
    const QImage image = Painted(1400, 1050);
    const double W = 1400, H = 1050;
    // The layout follows from the gap g and the square side s. Here g = 1400 / 111.5 = 12.56, and
    // four squares with five gaps fill the height: s = (1050 - 62.78) / 4 = 246.8.
    const double g = W / 111.5;
    const double s = (H - 5 * g) / 4;
    // The left group starts one gap in. The right one is two squares and two gaps from the right
    // edge, at about 881, which leaves one gap between its squares and one after them.
    const double groupX[2] = {g, W - 2 * s - 2 * g};
    for (int group = 0; group < 2; ++group)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 2; ++column) {
                // Samples the middle of the square, where rounding of the fractional edges can't
                // matter.
                const int x = int(groupX[group] + column * (g + s) + s / 2);
                const int y = int(g + row * (g + s) + s / 2);
                // Group 1, row 2, column 1 is 8 + 4 + 1 = 13.
                const int number = 8 * group + 2 * row + column;
                EXPECT_EQ(image.pixel(x, y), Table[number] | 0xFF000000u)
                    << "square " << number << " at " << x << "," << y;
            }
    // No. 9 is group 1, row 0, column 1, white.
    EXPECT_EQ(QColor(image.pixel(int(groupX[1] + g + s + s / 2), int(g + s / 2))), QColor(255, 255, 255));

    // Across the width lie four squares, the patch and six gaps, so the patch gets what is left:
    // 1400 - 75.3 - 987.2 = about 337. It starts after three gaps and two squares, which puts its
    // centre in the middle of the image.
    const double patchWidth = W - 6 * g - 4 * s;
    const int patchX = int(3 * g + 2 * s + patchWidth / 2);
    EXPECT_EQ(QColor(image.pixel(patchX, 525)), QColor(112, 144, 112));
    // The gaps between squares are the grey field.
    EXPECT_EQ(QColor(image.pixel(int(g / 2), 525)), QColor(150, 150, 150));
}

TEST(CalibrationTargetPaint, WideFieldsGetGreySideBands)
{
    // The target is the largest 4:3 area that fits, centred. At 1680 x 1050 the height limits it:
    // 1400 wide with (1680 - 1400) / 2 = 140 on each side. At 1280 x 1024 the width does: 960 high
    // with 32 above and below.
    EXPECT_EQ(CalibrationTargetRect(1680, 1050), QRect(140, 0, 1400, 1050));
    EXPECT_EQ(CalibrationTargetRect(1280, 1024), QRect(0, 32, 1280, 960));
    // An odd remainder goes to the right and the bottom.
    EXPECT_EQ(CalibrationTargetRect(1405, 1050), QRect(2, 0, 1400, 1050));
    // The height is cut, not rounded: 101 x 3 / 4 = 75.75 gives 75. Of the 25 rows left, 12 go on
    // top and 13 below.
    EXPECT_EQ(CalibrationTargetRect(101, 100), QRect(0, 12, 101, 75));

    const QImage image = Painted(1680, 1050);
    // Mismatches are counted and checked once; a separate check for each of the 294000 pixels
    // could flood the log.
    int wrong = 0;
    for (int y = 0; y < 1050; ++y)
        for (int x = 0; x < 140; ++x) {
            wrong += image.pixel(x, y) != qRgb(150, 150, 150);
            // The mirrored column: x = 0..139 reads 1679 down to 1540, the right band.
            wrong += image.pixel(1679 - x, y) != qRgb(150, 150, 150);
        }
    EXPECT_EQ(wrong, 0);
    // The target itself starts right after the band.
    EXPECT_EQ(QColor(image.pixel(140 + 60, 60)), QColor(0, 0, 0));
}

// The saved image is the 4:3 area alone, without side bands. A desktop of 3840 x 1080 gives 1080 x
// 4 / 3 = 1440 wide, while 1024 x 768 is already 4:3 and stays whole.
TEST(CalibrationTargetPaint, SaveSizeFollowsTheDesktop)
{
    EXPECT_EQ(CalibrationTargetSaveSize(QSize(1680, 1050)), QSize(1400, 1050));
    EXPECT_EQ(CalibrationTargetSaveSize(QSize(1280, 1024)), QSize(1280, 960));
    EXPECT_EQ(CalibrationTargetSaveSize(QSize(1024, 768)), QSize(1024, 768));
    EXPECT_EQ(CalibrationTargetSaveSize(QSize(3840, 1080)), QSize(1440, 1080));
}

class CalibrationTargetDialogTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    QTemporaryDir temp;
    // Lives in the fixture, so it outlasts the ScopedModalResponder in the test body that points
    // to it.
    ProfilingResponder responder;
};

TEST_F(CalibrationTargetDialogTest, SaveWritesThePngUnderTheChosenName)
{
    ScopedModalResponder scope(&responder);
    CalibrationTargetDialog dialog(nullptr);
    // Taken from the actual desktop, so the test holds on any screen size.
    const QSize expected = CalibrationTargetSaveSize(CalibrationTargetDialog::desktopSize());
    // One answer per click, in order. The first has no extension and gets ".png"; the second
    // already ends in one, in capitals, and must stay as it is.
    responder.saveAnswers = {temp.filePath("target"), temp.filePath("TARGET.PNG")};
    dialog.saveTargetButton->click();
    dialog.saveTargetButton->click();

    ASSERT_EQ(responder.saveRequests.size(), 2);
    EXPECT_TRUE(responder.saveRequests[0].endsWith("/Calibration Target.png"))
        << responder.saveRequests[0].toStdString();
    EXPECT_EQ(responder.saveCaptions[0], "Select file name to save the Calibration Target");
    EXPECT_EQ(responder.saveFilters[0], "PNG (*.png)");
    EXPECT_TRUE(responder.boxes.isEmpty());

    // The names differ only in case, so finding two files further down needs a case-sensitive file
    // system.
    for (const char* name : {"target.png", "TARGET.PNG"}) {
        QImage saved;
        ASSERT_TRUE(saved.load(temp.filePath(name), "PNG")) << name;
        EXPECT_EQ(saved.size(), expected) << name;
        // The centre of the target is the patch, so this shows that the target was painted, not
        // only that the size is right.
        EXPECT_EQ(QColor(saved.pixel(saved.width() / 2, saved.height() / 2)), QColor(112, 144, 112)) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("target")));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("TARGET.PNG.png")));
    // Nothing else (no temporary file) is left.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A cancelled chooser saves nothing and says nothing.
    dialog.saveTargetButton->click();
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(CalibrationTargetDialogTest, UnwritableFileGivesTheImageSaveError)
{
    ScopedModalResponder scope(&responder);
    // Below a regular file nothing can be written, also for root.
    ASSERT_TRUE(WriteBytes(temp.filePath("file"), "x"));
    CalibrationTargetDialog dialog(nullptr);
    // The parent "file" is a regular file, so the path can't be created whatever rights the user
    // has.
    responder.saveAnswers = {temp.filePath("file/target.png")};
    dialog.saveTargetButton->click();
    // Fatal, because last() below needs a box to read.
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, "Error");
    EXPECT_TRUE(responder.last().text.contains("Dovrin tried to save image to file:"))
        << responder.last().text.toStdString();
    EXPECT_TRUE(responder.last().text.contains(temp.filePath("file/target.png")));
    EXPECT_TRUE(responder.last().text.contains("Error during saving image to the hard drive."));

    // A good file is not replaced by a failed save: a folder in the way.
    QDir().mkpath(temp.filePath("folder.png"));
    responder.saveAnswers = {temp.filePath("folder.png")};
    dialog.saveTargetButton->click();
    // Boxes add up over the test: one from the first failure and one from this.
    EXPECT_EQ(responder.boxes.size(), 2);
    EXPECT_TRUE(QFileInfo(temp.filePath("folder.png")).isDir());
}

// Runs the full-screen table from the Display button; `act` closes it.
struct TableObservation {
    // The defaults are the opposite of what the test expects, here and in the "after close" fields
    // below. A value that was never recorded therefore fails its check.
    bool found = false;
    bool stayOnTopWhileShown = false;
    bool fullScreenWhileShown = false;
    bool stayOnTopAfterClose = true;
    bool fullScreenAfterClose = true;
    QPoint buttonPos;
    QSize buttonSize;
    QSize tableSize;
};

// The click on the Display button does not return until the table is closed, so the observing code
// is queued beforehand and runs inside the table's own event loop. Its captures by reference stay
// valid, as this function is still waiting in click() at that time.
TableObservation RunTable(CalibrationTargetDialog& dialog, const std::function<void(CalibrationTableDialog*)>& act)
{
    TableObservation seen;
    QTimer::singleShot(0, [&] {
        // Null if no modal window is active or if it is of another type; `found` then stays false
        // and the caller's ASSERT reports it.
        auto* table = qobject_cast<CalibrationTableDialog*>(QApplication::activeModalWidget());
        if (!table)
            return;
        seen.found = true;
        seen.stayOnTopWhileShown = table->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.fullScreenWhileShown = table->windowState().testFlag(Qt::WindowFullScreen);
        seen.buttonPos = table->closeButton()->pos();
        seen.buttonSize = table->closeButton()->size();
        seen.tableSize = table->size();
        act(table);
        // Read after act has closed the table but before the nested event loop has returned to the
        // click handler. The table object must still exist here, so closing it must not delete it
        // at once.
        seen.stayOnTopAfterClose = table->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.fullScreenAfterClose = table->windowState().testFlag(Qt::WindowFullScreen);
    });
    dialog.displayTargetButton->click();
    return seen;
}

TEST_F(CalibrationTargetDialogTest, ClosingTheFullScreenTableClearsStayOnTop)
{
    ScopedModalResponder scope(&responder);
    CalibrationTargetDialog dialog(nullptr);
    // Shown first, so that the later check for a visible dialog tells something about returning
    // from the table.
    dialog.show();
    const TableObservation byButton =
        RunTable(dialog, [](CalibrationTableDialog* table) { table->closeButton()->click(); });
    ASSERT_TRUE(byButton.found);
    EXPECT_TRUE(byButton.stayOnTopWhileShown);
    EXPECT_TRUE(byButton.fullScreenWhileShown);
    EXPECT_FALSE(byButton.stayOnTopAfterClose);
    EXPECT_FALSE(byButton.fullScreenAfterClose);
    // The button sits centred just above the target's bottom edge.
    const QRect target = CalibrationTargetRect(byButton.tableSize.width(), byButton.tableSize.height());
    EXPECT_EQ(byButton.buttonPos.x(), (byButton.tableSize.width() - byButton.buttonSize.width()) / 2);
    // Uses top + height because QRect::bottom() is one pixel less. The button ends 8 pixels above
    // the target's lower edge, not the screen's, which matters when there are bands above and
    // below.
    EXPECT_EQ(byButton.buttonPos.y(), target.top() + target.height() - byButton.buttonSize.height() - 8);

    // Opens a second table from the same dialog. Escape is a separate way out and has to clear the
    // flag just as the button does.
    const TableObservation byEscape =
        RunTable(dialog, [](CalibrationTableDialog* table) { QTest::keyClick(table, Qt::Key_Escape); });
    ASSERT_TRUE(byEscape.found);
    EXPECT_TRUE(byEscape.stayOnTopWhileShown);
    EXPECT_FALSE(byEscape.stayOnTopAfterClose);
    EXPECT_TRUE(dialog.isVisible()) << "back to the target dialog";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the table is gone";
}

TEST_F(CalibrationTargetDialogTest, FormAndInstructionTextsAreExact)
{
    CalibrationTargetDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Profiling with Calibration Target");
    EXPECT_EQ(dialog.size(), QSize(624, 348));
    // Equal minimum and maximum sizes mean that the user can't resize the form.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.tabs->count(), 3);
    EXPECT_EQ(dialog.tabs->currentIndex(), 0);
    EXPECT_EQ(dialog.tabs->tabText(0), "Digital Camera Profiling");
    EXPECT_EQ(dialog.tabs->tabText(1), "Flatbed Scanner Profiling");
    EXPECT_EQ(dialog.tabs->tabText(2), "Film Scanner Profiling");
    EXPECT_EQ(dialog.buttonSeparatorWidget->width(), 20);
    EXPECT_EQ(dialog.displayTargetButton->text(), "Display target...");
    EXPECT_EQ(dialog.saveTargetButton->text(), "Save target...");
    EXPECT_TRUE(dialog.findChildren<QShortcut*>().isEmpty()) << "no F1 without the help document";

    // The adjacent literals join into one string, and the comparison covers every character, line
    // breaks included.
    EXPECT_EQ(dialog.digitalCameraProfilingEdit->toPlainText(),
              "To build a device noise profile for a specific shooting mode of your digital camera:\n"
              "\n"
              "1) Display on monitor or print out the Calibration Target on a sheet of white matte paper;\n"
              "2) Set the camera to a specific shooting mode (ISO level, compression, etc.);\n"
              "3) Set the camera focus on infinity (you have to get an out of focus image);\n"
              "4) Make sure the Calibration Target fills the whole frame and make a shot;\n"
              "5) Download this image from the camera and open it in Dovrin;\n"
              "6) Use the \"Profile > Auto Profile with Calibration Target\" menu item or press F3.");
    // Unlike the other two texts, this one ends with a line break, which is part of the exact
    // match.
    EXPECT_EQ(dialog.flatbedScannerProfilingEdit->toPlainText(),
              "To build a device noise profile for a specific scanning mode of your flatbed scanner:\n"
              "\n"
              "1) Print out the Calibration Target on a sheet of white matte paper;\n"
              "2) Set the scanner to a specific mode (resolution, light level, etc.);\n"
              "3) If possible set the scanner out of focus (an out of focus scan is preferred for profiling);\n"
              "4) Scan the Calibration Target and open the scan in Dovrin;\n"
              "5) Use the \"Profile > Auto Profile with Calibration Target\" menu item or press F3.\n");
    EXPECT_EQ(dialog.filmScannerProfilingEdit->toPlainText(),
              "To build a device noise profile for a specific scanning mode of your film scanner:\n"
              "\n"
              "1) Print out the Calibration Target on a sheet of white matte paper or open it on the screen;\n"
              "2) Set your camera to a specific shooting mode (film type, ISO rate, etc.);\n"
              "3) Set the camera focus on infinity (you have to get an out of focus shot);\n"
              "4) Make sure the Calibration Target fills the whole frame and make a shot;\n"
              "5) Develop the slide and put it into the scanner;\n"
              "6) Set the scanner to a specific mode (resolution, light level, etc.);\n"
              "7) Scan the slide and open the scan in Dovrin;\n"
              "8) Use the \"Profile > Auto Profile with Calibration Target\" menu item or press F3.");
    EXPECT_TRUE(dialog.digitalCameraProfilingEdit->isReadOnly());
}

// F1 exists only when the help document does, in all three dialogs.
TEST_F(CalibrationTargetDialogTest, HelpKeyOnlyWithTheHelpDocument)
{
    // Searches all descendants but counts only shortcuts bound to F1, so other shortcuts don't
    // disturb the result.
    auto f1Shortcuts = [](QWidget& w) {
        int count = 0;
        for (QShortcut* s : w.findChildren<QShortcut*>())
            count += s->key() == QKeySequence(Qt::Key_F1);
        return count;
    };
    const bool saved = gHelpFilePresent;
    for (bool present : {false, true}) {
        // Set before the dialogs are built. Each pass builds new ones, so the checks see what the
        // flag does at construction, not a later change to an open dialog.
        gHelpFilePresent = present;
        CalibrationTargetDialog target(nullptr);
        CalibrationTableDialog table(nullptr);
        BatchProfilerDialog batch(nullptr);
        EXPECT_EQ(f1Shortcuts(target), present ? 1 : 0);
        EXPECT_EQ(f1Shortcuts(table), present ? 1 : 0);
        EXPECT_EQ(f1Shortcuts(batch), present ? 1 : 0);
    }
    // The flag is global, and the form test above expects no shortcuts at all. The checks in the
    // loop are non-fatal, so a mismatch there does not skip this line.
    gHelpFilePresent = saved;
}

} // namespace
