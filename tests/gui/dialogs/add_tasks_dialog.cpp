// The batch dialog: the task settings it hands out per choice, when OK is
// possible, the settings it keeps between runs, the question about an empty
// matching folder, drops, and a whole accepted run through the queue.

#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "shell/DVSystemData.h"
#include "dialogs/AddTasksDialog.h"
#include "dialogs/AddTasksErrorDialog.h"
#include "dialogs/SmartProfileOptionsDialog.h"
#include "queue/ImageFolderFixture.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "tasks/QueueTask.h"
#include "widgets/RichText.h"

using namespace imagefolders;

// Each test starts from a small volume "v" whose folder "in" holds a.png, b.jpg and the subfolder
// "sub" with c.tif. The image sizes differ but play no part in the checks. The volumes folder is
// handed to the dialog, so the tests that build one themselves see this tree and not the machine's
// own disks.
class AddTasksDialogTest : public ImageFolderTest {
protected:
    void SetUp() override
    {
        ImageFolderTest::SetUp();
        ASSERT_TRUE(WriteImage(vol("v/in/a.png"), 64, 64));
        ASSERT_TRUE(WriteImage(vol("v/in/b.jpg"), 64, 48));
        ASSERT_TRUE(WriteImage(vol("v/in/sub/c.tif"), 48, 48));
        // With this off, Auto Match looks in the one matching folder of the options. The tests
        // about the empty folder rely on that, and one of them turns the option on later to show
        // the difference.
        options->matchFromImageFolder = false;
    }

    // A dialog with the folder "in" checked.
    std::unique_ptr<AddTasksDialog> dialogWithChecks()
    {
        // The nodes are checked on the model itself and not by clicks in the view, so
        // updateControlsState is called afterwards to bring the count label and the OK button up
        // to date. The three children are a.png, b.jpg and sub; c.tif belongs to sub.
        auto dialog = std::make_unique<AddTasksDialog>(nullptr, volumes);
        ImageDirModelNode* in = ChildNamed(ChildNamed(dialog->browserModel()->root(), "v"), "in");
        EXPECT_EQ(in->childCount(), 3);
        dialog->browserModel()->setNodesChecked({in}, true);
        dialog->updateControlsState();
        return dialog;
    }
    static bool okEnabled(AddTasksDialog& d) { return d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled(); }
};

TEST_F(AddTasksDialogTest, FormAsTheUserSeesIt)
{
    AddTasksDialog d(nullptr, volumes);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Batch: select input images and folders, set up processing settings"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(d.buttonBox->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Add tasks"));
    QStringList depths;
    for (int i = 0; i < d.outputImageTypeCombo->count(); ++i)
        depths << d.outputImageTypeCombo->itemText(i);
    // The order matters as well as the texts, because other tests and the stored settings choose a
    // depth by its index: 1 is 16 bits and 3 is 32 bits.
    EXPECT_EQ(depths, QStringList({"8 bits per channel", "16 bits per channel", "Match input", "32 bits per channel"}));
    QStringList formats;
    for (int i = 0; i < d.defOutputFormatCombo->count(); ++i)
        formats << d.defOutputFormatCombo->itemText(i);
    EXPECT_EQ(formats, QStringList({"JPEG", "TIFF", "PNG"}));
    EXPECT_TRUE(d.acceptDrops());
    // Nothing checked: the count in red and OK disabled.
    EXPECT_EQ(d.checkedCountLabel->text(), QStringLiteral("0 item(s) selected"));
    EXPECT_EQ(d.checkedCountLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(okEnabled(d));
}

TEST_F(AddTasksDialogTest, InitTaskParamsPerChoice)
{
    auto d = dialogWithChecks();
    // Each call fills a new InitTaskParams, so a value left from an earlier choice cannot hide a
    // field the dialog failed to set.
    const auto params = [&d] {
        InitTaskParams p;
        d->getInitTaskParams(p);
        return p;
    };
    // Do not prepare: no automatic save whatever the output buttons say.
    d->doNotLoadProfileRB->setChecked(true);
    // A folder and PNG are chosen on purpose. Under another profile method index 2 would give
    // output format 4 with a level, but here the format must stay 0 and the level -1.
    d->outputToSourceFolderRB->setChecked(true);
    d->defOutputFormatCombo->setCurrentIndex(2);
    InitTaskParams p = params();
    EXPECT_EQ(p.profileMethod, 0);
    EXPECT_EQ(p.outputFormat, 0);
    EXPECT_EQ(p.pngLevel, -1);
    EXPECT_FALSE(d->outputGroupBox->isEnabled());

    // fineTuneBox is what the test ticks and fineTune is what must come out. Only methods 2 and 3
    // pass the tick on: building a profile (1) and Smart Profile (5) give false although the box
    // is ticked.
    struct Case {
        QRadioButton* radio;
        bool fineTuneBox;
        int method;
        bool fineTune;
    };
    // The profile is named once before the loop and stays in the dialog. The other methods must
    // still hand out an empty profileFile, so only method 3 may let the name through.
    d->selectProfile(env.root + QStringLiteral("/p.dnp"));
    for (const Case& c : {Case{d->autoBuildProfileRB, true, 1, false}, Case{d->autoMatchProfileRB, true, 2, true},
                          Case{d->autoMatchProfileRB, false, 2, false}, Case{d->useSpecifiedProfileRB, true, 3, true},
                          Case{d->smartProfileRB, true, 5, false}}) {
        // The radio button comes first because it enables or disables the fine tune box. The tick
        // is then set from code, which works on a disabled box too, so a false result shows that
        // the dialog ignores the tick.
        c.radio->setChecked(true);
        d->autoFineTuneChBx->setChecked(c.fineTuneBox);
        p = params();
        EXPECT_EQ(p.profileMethod, c.method) << c.radio->objectName().toStdString();
        EXPECT_EQ(p.withAutoFineTune, c.fineTune) << c.radio->objectName().toStdString();
        EXPECT_EQ(p.profileFile, c.method == 3 ? env.root + QStringLiteral("/p.dnp") : QString());
        EXPECT_EQ(d->autoFineTuneChBx->isEnabled(), c.method == 2 || c.method == 3);
    }
    // Formats, from the sliders.
    d->autoMatchProfileRB->setChecked(true);
    // The combo index is not the format number: index 0 (JPEG) gives 2, index 1 (TIFF) gives 3 and
    // index 2 (PNG) gives 4, while 0 means no automatic save. The quality or level of a format not
    // chosen is -1.
    d->defOutputFormatCombo->setCurrentIndex(2);
    p = params();
    EXPECT_EQ(p.outputFormat, 4);
    EXPECT_EQ(p.pngLevel, 6);
    EXPECT_EQ(p.jpegQuality, -1);
    EXPECT_EQ(d->outputFormatParamsStackedWidget->currentWidget(), d->pngCompressionPage);
    d->defOutputFormatCombo->setCurrentIndex(0);
    p = params();
    EXPECT_EQ(p.outputFormat, 2);
    EXPECT_EQ(p.jpegQuality, 95);
    EXPECT_EQ(d->outputFormatParamsStackedWidget->currentWidget(), d->jpegQualityPage);
    // Moving the slider must reach both the label and the parameters without any further call.
    d->jpegQualitySlider->setPreciseValue(60);
    EXPECT_EQ(d->jpegQualityValLabel->text(), QStringLiteral("60"));
    EXPECT_EQ(params().jpegQuality, 60);
    d->defOutputFormatCombo->setCurrentIndex(1);
    p = params();
    EXPECT_EQ(p.outputFormat, 3);
    EXPECT_EQ(p.jpegQuality, -1);
    EXPECT_EQ(p.pngLevel, -1);
    EXPECT_EQ(d->outputFormatParamsStackedWidget->currentWidget(), d->emptyPage);
    EXPECT_EQ(p.outputFolderType, 0);
    // The given folder, bit depth, auto remove and preset.
    d->outputToSpecifiedFolderRB->setChecked(true);
    // The path is set with a slash at its end and must come back without it.
    d->outputFolderEdit->setDir(env.root + QStringLiteral("/out/"));
    d->outputImageTypeCombo->setCurrentIndex(3);
    d->autoRemoveTaskChBx->setChecked(true);
    d->useSpecifiedPresetRB->setChecked(true);
    d->selectPreset(env.root + QStringLiteral("/s.dfp"));
    p = params();
    EXPECT_EQ(p.outputFolderType, 1);
    EXPECT_EQ(p.outputFolder, env.root + QStringLiteral("/out"));
    EXPECT_EQ(p.outputBitDepth, 3);
    EXPECT_TRUE(p.autoRemove);
    EXPECT_EQ(p.presetMethod, 1);
    EXPECT_EQ(p.presetFile, env.root + QStringLiteral("/s.dfp"));
    // Not saving automatically: the format controls go off, auto remove too.
    d->dontAutoSaveRB->setChecked(true);
    EXPECT_FALSE(d->autoRemoveTaskChBx->isChecked());
    EXPECT_FALSE(d->defOutputFormatCombo->isEnabled());
    EXPECT_EQ(d->outputFormatParamsStackedWidget->currentWidget(), d->emptyPage);
    EXPECT_EQ(params().outputFormat, 0);
}

TEST_F(AddTasksDialogTest, OkNeedsChecksAFileAndAFolder)
{
    // The count of 6 is 1 for the folder, 3 for its entries and 2 for the volume and the root
    // above it. The file inside sub is checked with its folder but adds nothing to the number.
    auto d = dialogWithChecks();
    EXPECT_TRUE(okEnabled(*d));
    // The folder, its three entries, and the volume and the root it fills.
    EXPECT_EQ(d->checkedCountLabel->text(), QStringLiteral("6 item(s) selected"));
    EXPECT_EQ(d->checkedCountLabel->palette().color(QPalette::WindowText),
              d->palette().color(QPalette::WindowText));
    // From here each step picks a choice that needs a name, sees OK go off, then gives the name
    // and sees OK return. No updateControlsState is called in between, so the controls must react
    // to the changes by themselves.
    d->useSpecifiedProfileRB->setChecked(true);
    EXPECT_FALSE(okEnabled(*d));
    EXPECT_TRUE(d->profileNameEdit->showsEmpty());
    EXPECT_FALSE(d->autoFineTuneChBx->isEnabled());
    d->selectProfile(env.root + QStringLiteral("/p.dnp"));
    EXPECT_TRUE(okEnabled(*d));
    EXPECT_TRUE(d->autoFineTuneChBx->isEnabled());
    d->outputToSpecifiedFolderRB->setChecked(true);
    d->outputFolderEdit->setDir(QString());
    EXPECT_FALSE(okEnabled(*d));
    d->outputFolderEdit->setDir(env.root + QStringLiteral("/out"));
    EXPECT_TRUE(okEnabled(*d));
    d->useSpecifiedPresetRB->setChecked(true);
    EXPECT_FALSE(okEnabled(*d));
    d->selectPreset(env.root + QStringLiteral("/s.dfp"));
    EXPECT_TRUE(okEnabled(*d));
    // Unchecking the volume must reach everything below it. With no input left OK goes off,
    // although the profile, preset and output folder are all still given.
    d->browserModel()->setNodesChecked({ChildNamed(d->browserModel()->root(), "v")}, false);
    d->updateControlsState();
    EXPECT_FALSE(okEnabled(*d));
}

TEST_F(AddTasksDialogTest, SettingsRoundTripAlsoAfterCancel)
{
    {
        // The inner scope destroys the first dialog before the settings are read, so the second
        // one can take its state only from the store. The dialog is rejected, which shows that
        // cancelling keeps the choices too.
        AddTasksDialog d(nullptr, volumes);
        d.autoMatchProfileRB->setChecked(true);
        d.autoFineTuneChBx->setChecked(true);
        d.selectProfile(env.root + QStringLiteral("/p.dnp"));
        d.useSpecifiedPresetRB->setChecked(true);
        d.selectPreset(env.root + QStringLiteral("/s.dfp"));
        d.outputToSpecifiedFolderRB->setChecked(true);
        d.outputFolderEdit->setDir(env.root + QStringLiteral("/out"));
        d.autoRemoveTaskChBx->setChecked(true);
        d.outputImageTypeCombo->setCurrentIndex(1);
        d.reject();
    }
    // The keys are compared letter by letter, including the mixed ATD and ADT prefixes and
    // "FineTine". Users' stored choices are found only under the exact key, so a changed spelling
    // would lose them.
    EXPECT_EQ(settings->value("ATDProfileMethod").toInt(), 2);
    EXPECT_EQ(settings->value("ATDAutoFineTine").toInt(), 1);
    EXPECT_EQ(settings->value("ATDPresetMethod").toInt(), 1);
    EXPECT_EQ(settings->value("ATDAutoSave").toInt(), 1);
    EXPECT_EQ(settings->value("ATDOutputFolderType").toInt(), 1);
    EXPECT_EQ(settings->value("ADTOutputDir").toString(), env.root + QStringLiteral("/out"));
    EXPECT_EQ(settings->value("ADTAutoRemove").toInt(), 1);
    AddTasksDialog d(nullptr, volumes);
    EXPECT_TRUE(d.autoMatchProfileRB->isChecked());
    EXPECT_TRUE(d.autoFineTuneChBx->isChecked());
    // The profile name comes back although Auto Match is selected, so it is there if the user goes
    // over to a specified profile.
    EXPECT_EQ(d.profileNameEdit->toolTip().isEmpty(), false);
    EXPECT_TRUE(d.useSpecifiedPresetRB->isChecked());
    EXPECT_TRUE(d.outputToSpecifiedFolderRB->isChecked());
    EXPECT_EQ(d.outputFolderEdit->dir(), env.root + QStringLiteral("/out"));
    EXPECT_TRUE(d.autoRemoveTaskChBx->isChecked());
    EXPECT_EQ(d.outputImageTypeCombo->currentIndex(), 1);
    InitTaskParams p;
    d.getInitTaskParams(p);
    EXPECT_EQ(p.profileFile, QString());  // Auto Match names no file
    EXPECT_EQ(p.presetFile, env.root + QStringLiteral("/s.dfp"));
}

TEST_F(AddTasksDialogTest, StoredValuesOutsideTheChoices)
{
    // No radio button of this dialog hands out method 4, so a stored 4 must fall back to not
    // preparing the image, and the stored fine tune tick is dropped with it.
    settings->setValue("ATDProfileMethod", 4);
    settings->setValue("ATDAutoFineTine", 1);
    {
        AddTasksDialog d(nullptr, volumes);
        EXPECT_TRUE(d.doNotLoadProfileRB->isChecked());
        EXPECT_FALSE(d.autoFineTuneChBx->isChecked());
    }
    // Method 1 is valid, but fine tuning does not apply to a profile that is built for the image.
    // The stored 1 must therefore neither tick nor enable the box.
    settings->setValue("ATDProfileMethod", 1);
    settings->setValue("ATDAutoFineTine", 1);
    AddTasksDialog d(nullptr, volumes);
    EXPECT_TRUE(d.autoBuildProfileRB->isChecked());
    EXPECT_FALSE(d.autoFineTuneChBx->isChecked());
    EXPECT_FALSE(d.autoFineTuneChBx->isEnabled());
}

TEST_F(AddTasksDialogTest, EmptyMatchingFolderIsAskedAbout)
{
    const QString folder = options->matchingFolder;
    // Entry 0 is the question for Auto Match and entry 1 the one for Smart Profile. The loop
    // variable below picks both the text and the radio button.
    const QString expected[2] = {
        "Dovrin found no noise profiles in the folder used for matching:\n " + folder +
            "\n\nAuto Match will not be able to find any profiles because of that.\n\nDo you want to continue?",
        "Dovrin found no noise profiles in the folder used for matching:\n " + folder +
            "\n\nAuto Match as a part of Smart Profile will not be able to find any profiles because of that.\n\n"
            "Do you want to continue?"};
    for (int smart = 0; smart < 2; ++smart) {
        // A new dialog for each pass starts with no result and an empty file list, so nothing
        // carries over from the pass before.
        auto d = dialogWithChecks();
        (smart ? d->smartProfileRB : d->autoMatchProfileRB)->setChecked(true);
        responder.boxes.clear();
        responder.answers = {QMessageBox::No};
        d->accept();
        ASSERT_EQ(responder.boxes.size(), 1);
        // The responder records the text as the box gets it, already converted, so the expected
        // plain text goes through the same conversion.
        EXPECT_EQ(responder.last().text, ToRichText(expected[smart]));
        EXPECT_EQ(responder.last().buttons, QMessageBox::Yes | QMessageBox::No);
        // After No the dialog must stay usable: it is not accepted and has collected no files. The
        // same dialog is then accepted with Yes, with no new choice made.
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_TRUE(d->fileList.isEmpty());
        responder.answers = {QMessageBox::Yes};
        d->accept();
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    // Matching in the image's own folder: nothing to ask.
    options->matchFromImageFolder = true;
    auto d = dialogWithChecks();
    d->autoMatchProfileRB->setChecked(true);
    responder.boxes.clear();
    d->accept();
    EXPECT_TRUE(responder.boxes.isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The last image folder becomes the current folder's parent.
    EXPECT_EQ(d->fileList, QStringList({Canonical(vol("v/in/a.png")), Canonical(vol("v/in/b.jpg")),
                                        Canonical(vol("v/in/sub/c.tif"))}));
}

TEST_F(AddTasksDialogTest, OpensAtTheLastImageFolder)
{
    // The folder is set before the dialog is built, because the dialog takes its starting place
    // from it. Events are handled before the tree is read, so that work the dialog has queued is
    // done by then.
    dirs.setImageOpenDir(vol("v/in/sub"));
    AddTasksDialog d(nullptr, volumes);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.inputImagesTreeView->filePath(), Canonical(vol("v/in/sub")));
    EXPECT_TRUE(d.inputImagesTreeView->isExpanded(d.inputImagesTreeView->currentIndex()));
    // A file is selected here, yet the folder remembered after OK must be the one that holds it,
    // v/in/sub, and not the path of c.tif.
    d.inputImagesTreeView->selectPath(vol("v/in/sub/c.tif"));
    d.browserModel()->setNodesChecked({ChildNamed(ChildNamed(ChildNamed(d.browserModel()->root(), "v"), "in"), "sub")},
                                      true);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(dirs.imageOpenDir, Canonical(vol("v/in/sub")));
}

TEST_F(AddTasksDialogTest, DropsCheckLocalFilesAndFoldersOnly)
{
    AddTasksDialog d(nullptr, volumes);
    // Sends the enter event and, if wanted and accepted, the drop, as Qt does for a real drag. The
    // result is that of the last event sent, so a refused enter returns false with no drop tried.
    // The mime data must outlive both events, which hold only a pointer to it.
    const auto drag = [&d](const QList<QUrl>& urls, bool drop) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &enter);
        if (!drop || !enter.isAccepted())
            return enter.isAccepted();
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &dropEvent);
        return dropEvent.isAccepted();
    };
    // Refused at the enter: a web address with an image name, a local image that does not exist,
    // an existing file that is no image, and plain text without any address.
    EXPECT_FALSE(drag({QUrl(QStringLiteral("https://example.org/a.jpg"))}, false));
    EXPECT_FALSE(drag({QUrl::fromLocalFile(vol("v/in/missing.jpg"))}, false));
    ASSERT_TRUE(WriteText(vol("v/in/notes.txt"), "n"));
    EXPECT_FALSE(drag({QUrl::fromLocalFile(vol("v/in/notes.txt"))}, false));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &plain);
    EXPECT_FALSE(plain.isAccepted());

    EXPECT_TRUE(drag({QUrl::fromLocalFile(vol("v/in/sub"))}, true));
    ImageDirModelNode* in = ChildNamed(ChildNamed(d.browserModel()->root(), "v"), "in");
    EXPECT_EQ(ChildNamed(in, "sub")->checkState, Qt::Checked);
    // Only sub is checked so far, while a.png and b.jpg are not, so their parent shows the partial
    // state.
    EXPECT_EQ(in->checkState, Qt::PartiallyChecked);
    EXPECT_TRUE(drag({QUrl::fromLocalFile(vol("v/in/a.png"))}, true));
    EXPECT_EQ(ChildNamed(in, "a.png")->checkState, Qt::Checked);
    // A folder outside every volume is refused at the drop.
    EXPECT_FALSE(drag({QUrl::fromLocalFile(env.root)}, true));
}

TEST_F(AddTasksDialogTest, AcceptedRunAddsTheFilesToTheQueueWithItsSettings)
{
    // The global points to a local object, so it must be cleared before this function returns.
    DVSystemData system;
    gSystemData = &system;
    options->tempFolder = env.root + QStringLiteral("/swap");
    QDir().mkpath(options->tempFolder);
    const QString out = env.root + QStringLiteral("/out");
    QList<int> errorRows;
    responder.answers = {QMessageBox::Yes};  // the empty matching folder
    // All dialogs opened during the run arrive here, and the type decides the answer: the error
    // list is counted and accepted, the batch dialog is filled in, and others are rejected. The
    // lambda holds references to locals of this test.
    responder.onDialog = [&](QDialog& dialog) {
        if (auto* errors = qobject_cast<AddTasksErrorDialog*>(&dialog)) {
            errorRows << errors->errorListWidget->count();
            return int(QDialog::Accepted);
        }
        auto* d = qobject_cast<AddTasksDialog*>(&dialog);
        if (d == nullptr)
            return int(QDialog::Rejected);
        ImageDirModelNode* in = ChildNamed(ChildNamed(d->browserModel()->root(), "v"), "in");
        d->browserModel()->setNodesChecked({in}, true);
        d->autoMatchProfileRB->setChecked(true);
        d->outputToSpecifiedFolderRB->setChecked(true);
        d->outputFolderEdit->setDir(out);
        d->defOutputFormatCombo->setCurrentIndex(2);
        d->pngCompressionSlider->setPreciseValue(3);
        d->updateControlsState();
        // A real click runs the whole accept path, including the question about the empty matching
        // folder. That question takes the Yes queued above, and without it the run would not go on
        // to add tasks.
        d->buttonBox->button(QDialogButtonBox::Ok)->click();
        return d->result();
    };
    // The manager opens the dialog itself, so the test cannot pass the volumes folder to the
    // constructor as elsewhere. The default is static and is cleared at the end, or later tests
    // would see this folder.
    ImageDirModel::defaultVolumesFolder = volumes;
    {
        QueueManager manager;
        gQueueManager = &manager;
        manager.addAndSetup();
        EXPECT_EQ(responder.dialogsRun.first(), QStringLiteral("AddTasksDialog"));
        const QStringList expected = {Canonical(vol("v/in/a.png")), Canonical(vol("v/in/b.jpg")),
                                      Canonical(vol("v/in/sub/c.tif"))};
        // The row count is asserted because taskAt is used for each row below. The rows must
        // follow the order of the tree: a.png, b.jpg, then c.tif from the subfolder.
        ASSERT_EQ(manager.model()->rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QueueTask* task = manager.model()->taskAt(r);
            EXPECT_EQ(Canonical(task->sourcePath()), expected[r]);
            OutputImage* o = task->outputImage();
            EXPECT_TRUE(o->autoSaveOn());
            // 3 is the slider value set in the dialog, so it has travelled through the parameters
            // and the queue to the task's output image.
            EXPECT_EQ(o->pngLevel(), 3);
            EXPECT_EQ(QFileInfo(o->fileName()).absolutePath(), out);
            EXPECT_TRUE(o->fileName().endsWith(QLatin1String(".png")));
        }
        // Auto Match found no profiles: every file is listed in the error dialog.
        EXPECT_EQ(errorRows, QList<int>({3}));
        EXPECT_TRUE(QDir(out).exists());
        // The global is cleared while the manager still lives, so it never points to a destroyed
        // one. The manager goes at the end of this scope, before the system data is cleared.
        gQueueManager = nullptr;
    }
    gSystemData = nullptr;
    ImageDirModel::defaultVolumesFolder.clear();
}

TEST_F(AddTasksDialogTest, FileChoosersAndTheSmartProfileLink)
{
    AddTasksDialog d(nullptr, volumes);
    d.useSpecifiedProfileRB->setChecked(true);
    // Cancelled chooser: nothing changes.
    d.profileLoadBtn->click();
    EXPECT_TRUE(d.profileNameEdit->showsEmpty());
    // The answers are used in order: the first goes to the profile button and the second to the
    // preset button. The click before this had none queued and so counted as a cancelled chooser.
    responder.openFileAnswers = {env.root + QStringLiteral("/cam.dnp"), env.root + QStringLiteral("/soft.dfp")};
    d.profileLoadBtn->click();
    EXPECT_FALSE(d.profileNameEdit->showsEmpty());
    // The label shows the name without folder and extension, while the parameters below must carry
    // the full path.
    EXPECT_EQ(d.profileNameEdit->fileNameLabel()->text(), QStringLiteral("cam"));
    d.useSpecifiedPresetRB->setChecked(true);
    d.presetLoadBtn->click();
    InitTaskParams p;
    d.getInitTaskParams(p);
    EXPECT_EQ(p.profileFile, env.root + QStringLiteral("/cam.dnp"));
    EXPECT_EQ(p.presetFile, env.root + QStringLiteral("/soft.dfp"));
    // The last-used folders stay as they were.
    EXPECT_TRUE(dirs.profileOpenDir.isEmpty());

    // The Smart Profile link opens its settings; OK there sets the option.
    options->smartProfileKind = 0;
    // This replaces the responder's handling of dialogs. Kind 0 was set beforehand, so the 2
    // checked at the end can only come from the choice made here and its OK.
    responder.onDialog = [](QDialog& dialog) {
        auto* smart = qobject_cast<SmartProfileOptionsDialog*>(&dialog);
        if (smart == nullptr)
            return int(QDialog::Rejected);
        smart->smartPreferAMRB->setChecked(true);
        smart->accept();
        return smart->result();
    };
    // The link is used after its radio button is chosen, and the check makes sure it is enabled,
    // since Qt does not deliver clicks to a disabled widget.
    d.smartProfileRB->setChecked(true);
    EXPECT_TRUE(d.smartProfileSettingsLinkLabel->isEnabled());
    QTest::mouseClick(d.smartProfileSettingsLinkLabel, Qt::LeftButton);
    EXPECT_EQ(responder.dialogsRun, QStringList({"SmartProfileOptionsDialog"}));
    EXPECT_EQ(options->smartProfileKind, 2);
}
