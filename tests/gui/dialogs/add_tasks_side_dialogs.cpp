// The small dialogs around the batch dialog: the add-tasks error list, the
// folder-scan progress strip and the smart profile settings.

#include <QImage>
#include <QSplitter>

#include "dialogs/AddTasksErrorDialog.h"
#include "queue/GetFileListProgressDialog.h"
#include "dialogs/SmartProfileOptionsDialog.h"
#include "queue/ImageFolderFixture.h"

using namespace imagefolders;

// Checks three small dialogs by building them without a parent and reading their widgets directly,
// so no test needs a user or a modal loop. The sample entries feed the error dialog, whose list
// selection drives the message pane below it. What a dialog leaves behind is read from the shared
// settings and options: splitter heights after its destruction, the profile choice after accept or
// reject. The last test takes the route through the modal responder, which receives the dialog in
// a callback.
class AddTasksSideDialogs : public ImageFolderTest {
protected:
    // The two entries differ in every field, so swapped rows or a message shown for the wrong row
    // cannot pass. The first message holds a line break, which the plain text comparison must get
    // back unchanged.
    QList<QueueTaskInitError> entries()
    {
        QueueTaskInitError warning;
        warning.warning = true;
        warning.file = QStringLiteral("/photos/a.jpg");
        warning.message = QStringLiteral("Bad default device noise profile.\nSecond line");
        QueueTaskInitError error;
        error.warning = false;
        error.file = QStringLiteral("/photos/b.png");
        error.message = QStringLiteral("Image is too small.");
        return {warning, error};
    }
    // QIcon has no equality operator, so icons are compared by their rendered 16 x 16 pixels.
    static QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
};

TEST_F(AddTasksSideDialogs, ErrorDialogListsEntriesWithTheirIconsAndMessages)
{
    const QList<QueueTaskInitError> list = entries();
    AddTasksErrorDialog dialog(nullptr, list);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Errors occurred"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    ASSERT_EQ(dialog.errorListWidget->count(), 2);
    EXPECT_EQ(dialog.errorListWidget->item(0)->text(), list[0].file);
    EXPECT_EQ(dialog.errorListWidget->item(1)->text(), list[1].file);
    const QImage warningIcon = IconImage(QIcon(QStringLiteral(":/new/prefix1/AddTaskWarning.png")));
    const QImage errorIcon = IconImage(QIcon(QStringLiteral(":/new/prefix1/AddTaskError.png")));
    // Two null images compare equal, so without this check and the next one the icon comparisons
    // could pass with the resources missing or identical.
    ASSERT_FALSE(warningIcon.isNull());
    ASSERT_NE(warningIcon, errorIcon);
    EXPECT_EQ(IconImage(dialog.errorListWidget->item(0)->icon()), warningIcon);
    EXPECT_EQ(IconImage(dialog.errorListWidget->item(1)->icon()), errorIcon);
    // Nothing has been selected by the test yet: the constructor itself must make row 0 current
    // and fill the message pane.
    EXPECT_EQ(dialog.errorListWidget->currentRow(), 0);
    EXPECT_EQ(dialog.errorMessageEdit->toPlainText(), list[0].message);
    EXPECT_TRUE(dialog.errorMessageEdit->isReadOnly());
    dialog.errorListWidget->setCurrentRow(1);
    EXPECT_EQ(dialog.errorMessageEdit->toPlainText(), list[1].message);
    // Qt reports row -1 when a list has no current item. The slot must then clear the pane instead
    // of indexing the entries with -1.
    dialog.errorListCurrentRowChanged(-1);
    EXPECT_TRUE(dialog.errorMessageEdit->toPlainText().isEmpty());
    // The list sits above the message in the splitter.
    EXPECT_EQ(dialog.splitter()->widget(0), dialog.errorListWidget);
    EXPECT_EQ(dialog.splitter()->widget(1), dialog.errorMessageEdit);
}

TEST_F(AddTasksSideDialogs, ErrorDialogKeepsItsSplit)
{
    const QList<QueueTaskInitError> list = entries();
    int list1 = 0;
    int message1 = 0;
    {
        // The inner scope destroys this dialog before the settings are read, so the heights must
        // be stored by then at the latest.
        AddTasksErrorDialog dialog(nullptr, list);
        dialog.show();
        QCoreApplication::processEvents();
        const QList<int> sizes = dialog.splitter()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        // 2 : 1 at first, up to the rounding of the handle's share.
        EXPECT_NEAR(double(sizes[0]) / sizes[1], 2.0, 0.1) << sizes[0] << " " << sizes[1];
        // The total is kept, so the splitter need not rescale: 200 and 100 would become 50 and
        // 250. The real heights are read back afterwards because minimum sizes may move the handle
        // from 50.
        dialog.splitter()->setSizes({50, sizes[0] + sizes[1] - 50});
        QCoreApplication::processEvents();
        list1 = dialog.errorListWidget->height();
        message1 = dialog.errorMessageEdit->height();
    }
    EXPECT_EQ(settings->value("AddTasksErrorDialogListHeight").toInt(), list1);
    EXPECT_EQ(settings->value("AddTasksErrorDialogMessageHeight").toInt(), message1);
    EXPECT_TRUE(settings->contains("AddTasksErrorDialog"));
    AddTasksErrorDialog again(nullptr, list);
    again.show();
    QCoreApplication::processEvents();
    // The stored numbers must match exactly, but a new layout may shift the restored heights by a
    // pixel or two.
    EXPECT_NEAR(again.errorListWidget->height(), list1, 2);
    EXPECT_NEAR(again.errorMessageEdit->height(), message1, 2);

    // A squeezed or missing height falls back to 2 : 1.
    settings->setValue("AddTasksErrorDialogListHeight", 0);
    // Only the list height was zeroed; the stored message height is still valid, so one bad value
    // is enough to drop both. The dialog `again` is still alive and cannot store its own heights
    // over the zero.
    AddTasksErrorDialog fallback(nullptr, list);
    fallback.show();
    QCoreApplication::processEvents();
    const QList<int> shown = fallback.splitter()->sizes();
    EXPECT_NEAR(double(shown[0]) / shown[1], 2.0, 0.1);
}

TEST_F(AddTasksSideDialogs, ProgressStripSpinsAndCancels)
{
    GetFileListProgressDialog strip(nullptr);
    EXPECT_EQ(strip.size(), QSize(286, 40));
    // SplashScreen is made of several bits, some shared with other window types. Comparing with
    // the whole value keeps a plain dialog from passing.
    EXPECT_TRUE((strip.windowFlags() & Qt::SplashScreen) == Qt::SplashScreen);
    // A new dialog's result is already 0, so it is set to Accepted first; the 0 at the end then
    // proves that Cancel wrote it.
    strip.setResult(QDialog::Accepted);
    strip.show();
    EXPECT_EQ(strip.imagesFoundLabel->text(), QStringLiteral("Images found: 0"));
    // Setting the counter alone does not touch the label; the text is checked after the ticks,
    // which carry the number over.
    strip.imagesFound = 42;
    // Pixel offsets from the centre (20, 20) on a circle of radius 10, where 7 is about 10 * cos
    // 45°. As y grows downwards, the dots run clockwise from the right.
    static const int dots[8][2] = {{10, 0}, {7, 7}, {0, 10}, {-7, 7}, {-10, 0}, {-7, -7}, {0, -10}, {7, -7}};
    for (int step = 0; step < 8; ++step) {
        // Calling the tick directly spares the test a wait for a timer. The phase goes 1, 2, ... 7
        // and wraps to 0 on the eighth call.
        strip.repaintTimeout();
        const int p = strip.phase();
        EXPECT_EQ(p, (step + 1) % 8);
        const QImage shot = strip.grab().toImage();
        // The darkest dot is one behind the phase; adding 7 instead of subtracting 1 avoids a
        // negative index. Phase 1 gives dot 0 on the right, phase 0 gives dot 7.
        const int darkest = (p + 7) % 8;
        const QColor dark = shot.pixelColor(20 + dots[darkest][0], 20 + dots[darkest][1]);
        EXPECT_LT(dark.value(), 40) << "phase " << p;
        // The dot opposite is one of the lightest.
        const int light = (darkest + 4) % 8;
        EXPECT_GT(shot.pixelColor(20 + dots[light][0], 20 + dots[light][1]).value(), 150) << "phase " << p;
    }
    EXPECT_EQ(strip.imagesFoundLabel->text(), QStringLiteral("Images found: 42"));
    strip.cancelButton->click();
    EXPECT_EQ(strip.result(), 0);
    EXPECT_FALSE(strip.isVisible());
}

TEST_F(AddTasksSideDialogs, SmartProfileSettings)
{
    // 7 matches none of the three choices, so the dialog shows the automatic one, and accepting it
    // replaces the unknown value with 0.
    options->smartProfileKind = 7;
    {
        SmartProfileOptionsDialog dialog(nullptr);
        EXPECT_EQ(dialog.width(), 590);
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Smart Profile Settings"));
        EXPECT_TRUE(dialog.smartAutoRB->isChecked());
        EXPECT_EQ(dialog.smartAutoRB->text(), QStringLiteral("Automatically select the best profile"));
        dialog.accept();
        EXPECT_EQ(options->smartProfileKind, 0);
    }
    for (int kind : {1, 2}) {
        options->smartProfileKind = kind;
        SmartProfileOptionsDialog dialog(nullptr);
        EXPECT_EQ(dialog.smartPreferAPRB->isChecked(), kind == 1);
        EXPECT_EQ(dialog.smartPreferAMRB->isChecked(), kind == 2);
        // Cancel after another choice keeps the option.
        dialog.smartAutoRB->setChecked(true);
        dialog.reject();
        EXPECT_EQ(options->smartProfileKind, kind);
    }
    // The loop left the option at 2, so the 1 below must come from this dialog. Clicking Ok
    // instead of calling accept() also covers the button's connection.
    SmartProfileOptionsDialog dialog(nullptr);
    dialog.smartPreferAPRB->setChecked(true);
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(options->smartProfileKind, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AddTasksSideDialogs, ResponderShowsTheErrorDialog)
{
    const QList<QueueTaskInitError> list = entries();
    // -1 tells a callback that never saw this dialog type from a dialog with an empty list, which
    // would give 0.
    int rows = -1;
    responder.onDialog = [&rows](QDialog& d) {
        if (auto* e = qobject_cast<AddTasksErrorDialog*>(&d))
            rows = e->errorListWidget->count();
        return int(QDialog::Accepted);
    };
    ModalResponder::current().showAddTasksErrors(nullptr, list);
    EXPECT_EQ(responder.dialogsRun, QStringList({"AddTasksErrorDialog"}));
    EXPECT_EQ(rows, 2);
}
