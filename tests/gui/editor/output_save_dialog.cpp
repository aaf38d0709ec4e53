// The interactive save dialog of the output image: its checks of the file
// type against the output's bit depth, what it hands back, its filters,
// start folder and remembered folders.

#include <gtest/gtest.h>

#include <memory>

#include "PageTestKit.h"
#include "editor/OutputImageSaving.h"

namespace {

// Calls AskOutputImageFileName with scripted answers and compares its return value, file name,
// quality and EXIF flag, and the boxes it shows. The responder plays both the save dialog and the
// message boxes and records each call, so the tests can check what was asked and in which order.
// The function reads the global options and remembered folders, and a successful choice changes
// those folders; SetUp therefore resets them. The last test reaches the same dialog through the
// ModalResponder slot.
const char* const Ask16 =
    "Selected output file format does not support images with bitdepth higher than 16 bits per channel.\nDovrin can "
    "convert output image(s) to 16 bits per channel bitdepth before saving.\n\nDo you want it to do so?";
// Expected for JPEG names when the output is 16-bit or float; the 16-bit question above belongs to
// PNG names with a float output.
const char* const Ask8 =
    "Selected output file format does not support images with bitdepth higher than 8 bits per channel.\nDovrin can "
    "convert output image(s) to 8 bits per channel bitdepth before saving.\n\nDo you want it to do so?";
const char* const BadType = "Specified file type is not recognized. The file should be a JPEG, TIFF or PNG.";

struct OutputSaveDialog : ::testing::Test {
    EditorTestEnv env;
    QTemporaryDir folder;
    PageResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;

    void SetUp() override
    {
        SharedTestFolder();
        gOpenSaveDirs->imageOpenDir.clear();
        gOpenSaveDirs->imageSaveDir.clear();
        // Two different numbers, so the quality handed back shows which option was read: 87 for
        // JPEG, 4 for PNG.
        TestOptions().jpegQuality = 87;
        TestOptions().pngCompression = 4;
        scoped.reset(new ScopedModalResponder(&responder));
    }
    QString path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }
};

}  // namespace

// Covers file type against bit depth. TIFF takes every depth without a question, PNG asks only for
// float, and JPEG asks for anything above 8 bits. Answering No, or an unknown or absent extension,
// refuses the choice.
TEST_F(OutputSaveDialog, TypeAndBitDepthChecks)
{
    const struct {
        ImageBitDepth depth;
        // Name picked in the dialog. "A.JPG" and "a.Tiff" show that the case of the extension
        // doesn't matter.
        QString answer;
        int yesNo;          // answer to a question
        const char* asked;  // the question, or null
        bool result;
        // 0 for TIFF, which has no quality setting here, and for each refused choice.
        int quality;
        const char* info;  // the information box, or null
    } cases[] = {
        {BitDepthFloat, "a.png", QMessageBox::No, Ask16, false, 0, nullptr},
        {BitDepthFloat, "a.png", QMessageBox::Yes, Ask16, true, 4, nullptr},
        {BitDepth16, "A.JPG", QMessageBox::No, Ask8, false, 0, nullptr},
        {BitDepthFloat, "a.jpe", QMessageBox::Yes, Ask8, true, 87, nullptr},
        {BitDepthFloat, "a.tif", QMessageBox::No, nullptr, true, 0, nullptr},
        {BitDepth16, "a.Tiff", QMessageBox::No, nullptr, true, 0, nullptr},
        {BitDepth16, "a.png", QMessageBox::No, nullptr, true, 4, nullptr},
        {BitDepth8, "a.jpeg", QMessageBox::No, nullptr, true, 87, nullptr},
        {BitDepth8, "a.bmp", QMessageBox::Yes, nullptr, false, 0, BadType},
        {BitDepth8, "a", QMessageBox::Yes, nullptr, false, 0, BadType},
        {BitDepthFloat, "a.gif", QMessageBox::Yes, nullptr, false, 0, BadType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(int(c.depth)).arg(c.answer).toStdString());
        DVTask task;
        task.SetDstBitDepth(c.depth);
        // The responder is shared by all cases, so boxes of the previous case would otherwise be
        // compared too.
        responder.boxes.clear();
        responder.answer = c.yesNo;
        responder.saveAnswers = {path(c.answer)};
        // The outputs start with values no case expects, so one the function leaves untouched is
        // noticed, also when it refuses.
        QString name = "stale";
        int quality = -5;
        bool keepExif = false;
        EXPECT_EQ(AskOutputImageFileName(nullptr, &task, "Caption", name, quality, &keepExif), c.result);
        // A refusal must empty the name: the first case ends with "" and not with "stale".
        EXPECT_EQ(name, c.result ? path(c.answer) : QString());
        EXPECT_EQ(quality, c.quality);
        EXPECT_TRUE(keepExif);
        // Builds the exact list of boxes. A float output saved as "a.jpe" expects only the 8-bit
        // question; "a.tif" expects an empty list.
        QStringList expected;
        if (c.asked)
            expected << Shown(c.asked);
        if (c.info)
            expected << Shown(c.info);
        EXPECT_EQ(responder.texts(), expected);
        if (c.asked) {
            EXPECT_EQ(responder.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
        if (c.info) {
            EXPECT_EQ(responder.boxes.last().headline, "Information");
        }
    }

    // A cancelled dialog: false and nothing asked.
    DVTask task;
    // No new save answer is given here, which is what makes the dialog count as cancelled.
    responder.boxes.clear();
    QString name;
    int quality = 1;
    // The EXIF argument is left out, so this also covers a call without it.
    EXPECT_FALSE(AskOutputImageFileName(nullptr, &task, "Caption", name, quality));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(quality, 0);
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(OutputSaveDialog, FiltersStartFolderAndRememberedFolders)
{
    // The folders have to exist, because a remembered folder that is missing is passed over.
    QDir(folder.path()).mkdir("open");
    QDir(folder.path()).mkdir("save");
    QDir(folder.path()).mkdir("chosen");
    DVTask task;
    OutputImage::SaveParams params;
    // The directory part exists only in this name; the dialogs below must use just
    // photo_filtered.jpg.
    params.fileName = "/somewhere/else/photo_filtered.jpg";
    params.fileNameSet = true;
    ASSERT_TRUE(task.outputImage()->setSaveParams(params));

    QString name;
    int quality = 0;
    QWidget parent;
    // No remembered folder: the output's file name alone.
    AskOutputImageFileName(&parent, &task, "Save it", name, quality);
    // Only an open folder: it serves.
    gOpenSaveDirs->imageOpenDir = path("open");
    AskOutputImageFileName(&parent, &task, "Save it", name, quality);
    // A save folder wins over the open folder.
    gOpenSaveDirs->imageSaveDir = path("save");
    AskOutputImageFileName(&parent, &task, "Save it", name, quality);
    // A save folder that is gone gives way to the open folder.
    gOpenSaveDirs->imageSaveDir = path("gone");
    // The first accepted dialog: the three calls before it had no answer and were cancelled, so
    // the remembered folders were still those set by the test.
    responder.saveAnswers = {path("chosen/out.tif")};
    EXPECT_TRUE(AskOutputImageFileName(&parent, &task, "Save it", name, quality));

    ASSERT_EQ(responder.dialogs.size(), 4);
    EXPECT_EQ(responder.dialogs[0].path, "photo_filtered.jpg");
    EXPECT_EQ(responder.dialogs[1].path, path("open/photo_filtered.jpg"));
    EXPECT_EQ(responder.dialogs[2].path, path("save/photo_filtered.jpg"));
    // "gone" was never created, so the path falls back to the open folder, as in the second call.
    EXPECT_EQ(responder.dialogs[3].path, path("open/photo_filtered.jpg"));
    for (const FileDialogCall& d : responder.dialogs) {
        EXPECT_EQ(d.kind, "save");
        EXPECT_EQ(d.parent, &parent);
        EXPECT_EQ(d.caption, "Save it");
        EXPECT_EQ(d.filters, "JPEG (*.jpg *.jpeg *.jpe);;TIFF (*.tif *.tiff);;PNG (*.png)");
        EXPECT_EQ(d.selectedFilter, "JPEG (*.jpg *.jpeg *.jpe)");
    }
    // After a choice both folders are the chosen file's folder.
    EXPECT_EQ(gOpenSaveDirs->imageSaveDir, path("chosen"));
    EXPECT_EQ(gOpenSaveDirs->imageOpenDir, path("chosen"));

    // Without an output file name the dialog starts in the folder alone.
    DVTask fresh;
    // Relies on the choice above having set both remembered folders to "chosen".
    AskOutputImageFileName(&parent, &fresh, "Save it", name, quality);
    EXPECT_EQ(responder.dialogs.last().path, path("chosen"));
}

TEST_F(OutputSaveDialog, TheResponderSlotAsksTheRealDialog)
{
    DVTask task;
    task.SetDstBitDepth(BitDepthFloat);
    // The opposite of keepExif's starting value, so the check below proves that the option was
    // copied.
    TestOptions().preserveExif = false;
    responder.saveAnswers = {path("q.png")};
    // A float output with a PNG name raises the 16-bit question; without Yes the slot would return
    // false.
    responder.answer = QMessageBox::Yes;
    QString name;
    int quality = 0;
    bool keepExif = true;
    // The base class's slot, as the queue calls it when no test answers it.
    EXPECT_TRUE(responder.ModalResponder::askOutputImageFileName(nullptr, &task, "Specify file name to save output image",
                                                                 name, quality, keepExif));
    EXPECT_EQ(name, path("q.png"));
    EXPECT_EQ(quality, 4);
    EXPECT_FALSE(keepExif);
    ASSERT_EQ(responder.dialogs.size(), 1);
    EXPECT_EQ(responder.dialogs[0].caption, "Specify file name to save output image");
    EXPECT_EQ(responder.texts(), QStringList({Shown(Ask16)}));
}
