// Loading and storing the preferences: the first-use values, the priority
// mapping, every control into its settings key, the thread count applied to
// the engine, Cancel, the enabling rules and the help topics of F1.
#include "OptionsDialogFixture.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "dialogs/PreferencesCommands.h"
#include "dialogs/ScreenshotDialogs.h"

namespace {

class OptionsDialogStore : public OptionsDialogTest {};

TEST_F(OptionsDialogStore, FreshStoreShowsTheFirstUseValues)
{
    // The test's own temporary folder stands in for the default only after
    // loading; a fresh load gives "/var/tmp/".
    options->load(settings.get());
    TestOptionsDialog dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Preferences");
    EXPECT_EQ(dialog.optionsPageControl->count(), 8);
    const QStringList tabs = {"General", "Defaults", "Profiling", "Matching", "Filtration", "Performance", "Folders",
                              "Output"};
    // The order matters beyond the titles: the F1 test assigns its help topics by page index.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dialog.optionsPageControl->tabText(i), tabs[i]);
    EXPECT_EQ(dialog.optionsPageControl->currentIndex(), 0);
    // The texts follow the slider values, with 3 shown as "Match", so this checks the first-use
    // priorities through their labels.
    const QStringList names = {dialog.matchingDevNameLabel->text(),    dialog.matchingISOLabel->text(),
                               dialog.matchingCompressionLabel->text(), dialog.matchingResolutionLabel->text(),
                               dialog.matchingSharpnessLabel->text(),   dialog.matchingExposureLabel->text()};
    EXPECT_EQ(names, QStringList({"Match", "High", "Low", "Low", "Low", "Low"}));
    EXPECT_EQ(dialog.priorityTrack->value(), 1);  // "Below"
    // The edit returns its folder without the closing slash that the default has, so one is added
    // for the comparison.
    EXPECT_EQ(dialog.tempEdit->dir() + "/", "/var/tmp/");
    EXPECT_EQ(dialog.filteredImageSuffixEdit->text(), "_filtered");
    EXPECT_TRUE(dialog.doNotLoadProfileRB->isChecked());
    EXPECT_TRUE(dialog.doNotLoadPresetRB->isChecked());
    EXPECT_TRUE(dialog.keepExifChBx->isChecked());
    EXPECT_TRUE(dialog.autoZoomToFitChBx->isChecked());
    EXPECT_FALSE(dialog.alwaysUseTheseSettingsChBox->isChecked());
    EXPECT_TRUE(dialog.profileMatchFldSpecificRB->isChecked());
    EXPECT_EQ(dialog.profileMatchingDirEdit->dir(), system.profilesFolder);
    EXPECT_EQ(dialog.profileEdit->dir(), system.profilesFolder);
    EXPECT_EQ(dialog.presetEdit->dir(), system.presetsFolder);
    EXPECT_EQ(dialog.outputImageTypeCombo->count(), 4);
    EXPECT_EQ(dialog.outputImageTypeCombo->itemText(0), "8 bits per channel");
    EXPECT_EQ(dialog.outputFormatParamsStackedWidget->currentWidget(), dialog.jpegQualityPage);
}

// The slider has three positions for the stored values 0, 2 and 3. The first loop checks loading
// and the second storing, so both directions of the mapping have to agree.
TEST_F(OptionsDialogStore, PriorityPositionsAndStoredValues)
{
    EXPECT_EQ(PriorityFromPosition(0), 0);
    EXPECT_EQ(PriorityFromPosition(1), 2);
    EXPECT_EQ(PriorityFromPosition(2), 3);
    TestOptionsDialog dialog(nullptr);
    // 1 and 7 belong to no position and must show as position 0, without an error.
    for (int stored : {0, 1, 2, 3, 7}) {
        options->priority = stored;
        dialog.show();
        EXPECT_EQ(dialog.priorityTrack->value(), stored == 2 ? 1 : stored == 3 ? 2 : 0) << stored;
        // The controls are filled when the dialog is shown, so it has to be hidden for the next
        // show() to load the new value.
        dialog.hide();
    }
    for (int position : {0, 1, 2}) {
        dialog.show();
        dialog.priorityTrack->setValue(position);
        dialog.okButtonClick();
        EXPECT_EQ(reread()->value("Priority").toInt(), PriorityFromPosition(position));
    }
}

// Sets the controls of all pages, presses OK once and compares the stored keys with a table. A
// second dialog then loads the file, which catches a key that is written and read differently.
TEST_F(OptionsDialogStore, EachControlLandsInItsKey)
{
    TestOptionsDialog dialog(nullptr);
    dialog.show();
    const QString profile = env.root + "/p/My profile.dnp";
    const QString preset = env.root + "/p/My preset.dfp";
    dialog.autoZoomToFitChBx->setChecked(false);
    dialog.showHintsChBx->setChecked(false);
    dialog.splashScreenChBx->setChecked(false);
    dialog.autoMatchProfileRB->setChecked(true);
    dialog.selectProfile(profile);
    dialog.autoFineTuneChBx->setChecked(true);
    dialog.useSpecifiedPresetRB->setChecked(true);
    dialog.selectPreset(preset);
    dialog.putImage2ProfileChBx->setChecked(false);
    dialog.showWarningsChBx->setChecked(false);
    dialog.smartPreferAMRB->setChecked(true);
    // Matching in the images' own folders also keeps OK from searching the matching folder and
    // asking about missing profiles.
    dialog.profileMatchFldImageRB->setChecked(true);
    // Neighbouring sliders get different values, 0, 1, 2, 3, 2 and 0, so two adjacent keys that
    // were swapped would be noticed.
    dialog.matchingDevNameTrBar->setValue(0);
    dialog.matchingISOTrBar->setValue(1);
    dialog.matchingCompressionTrBar->setValue(2);
    dialog.matchingResolutionTrBar->setValue(3);
    dialog.matchingSharpnessTrBar->setValue(2);
    dialog.matchingExposureTrBar->setValue(0);
    EXPECT_EQ(dialog.matchingResolutionLabel->text(), "Match");
    dialog.autoRstQueueChBox->setChecked(true);
    dialog.priorityTrack->setValue(2);
    dialog.profileEdit->setDir(env.root + "/profiles");
    dialog.presetEdit->setDir(env.root + "/presets");
    dialog.overwriteFilesChkBx->setChecked(true);
    dialog.keepExifChBx->setChecked(false);
    dialog.preserveTimestampChkBx->setChecked(true);
    dialog.outputImageTypeCombo->setCurrentIndex(3);
    dialog.filteredImageSuffixEdit->setText("_clean");
    // Must be on before "always use" is checked further down: turning that on with auto save off
    // would clear the auto-remove box again.
    dialog.autoSaveOutputChBx->setChecked(true);
    dialog.outputToSpecifiedFolderRB->setChecked(true);
    dialog.setControlsActive();
    dialog.outputFolderEdit->setDir(env.root + "/out");
    // The combo index is not the stored value: index 2 shows the PNG page and is stored as format
    // 4.
    dialog.defOutputFormatCombo->setCurrentIndex(2);
    EXPECT_EQ(dialog.outputFormatParamsStackedWidget->currentWidget(), dialog.pngCompressionPage);
    dialog.pngCompressionSlider->setPreciseValue(9);
    EXPECT_EQ(dialog.pngCompressionValLabel->text(), "9");
    // The JPEG page is hidden while PNG is chosen, yet its quality has to be taken over and stored
    // as well.
    dialog.jpegQualitySlider->setPreciseValue(77);
    EXPECT_EQ(dialog.jpegQualityValLabel->text(), "77");
    dialog.autoRemoveTaskChBx->setChecked(true);
    dialog.alwaysUseTheseSettingsChBox->setChecked(true);
    dialog.coresCombo->setCurrentIndex(2);
    dialog.okButtonClick();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(responder.boxes.isEmpty());

    auto s = reread();
    // A few keys differ from their controls: "always use these settings" is stored inverted, as
    // ShowSaveOptionsDialog 0, and combo index 2 of the cores as NumThreads 3. TmpDir was not set
    // here and comes from the fixture's options.
    const QList<QPair<const char*, QVariant>> expected = {
        {"AutoZoomToFit", 0}, {"ShowToolHints", 0}, {"ShowSplashScreen", 0}, {"DefProfileMethod", 2},
        {"DefaultNoiseProfile", profile}, {"DefAutoFineTine", 1}, {"DefPresetMethod", 1}, {"DefaultPreset", preset},
        {"StoreNModelImage", 0}, {"ShowProfilingWarnings", 0}, {"SmartProfileKind", 2},
        {"MatchProfileFromImageDir", 1}, {"DevicePriority", 0}, {"ISOPriority", 1}, {"CompressionPriority", 2},
        {"ResolutionPriority", 3}, {"SharpnessPriority", 2}, {"ExposurePriority", 0}, {"AutoRstQWin", 1},
        {"Priority", 3}, {"ProfileDir", env.root + "/profiles"}, {"PresetDir", env.root + "/presets"},
        {"TmpDir", env.root + "/tmp"}, {"AllowOverwritingFiles", 1}, {"PreserveEXIF", 0},
        {"PreserveFileTimestamp", 1}, {"DefOutputBitDepth", 3}, {"FilteredSuffix", "_clean"}, {"DefAutoSave", 1},
        {"DefOutputFolderType", 1}, {"DefOutputDir", env.root + "/out"}, {"DefOutputFormat", 4},
        {"DefPngCompression", 9}, {"DefJpegQuality", 77}, {"DefAutoRemove", 1}, {"ShowSaveOptionsDialog", 0},
        {"NumThreads", 3}};
    // Both sides are compared as text because an INI file hands numbers back as strings; 9 and "9"
    // then count as equal.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(s->value(key).toString(), value.toString()) << key;

    // The stored file loads back into the same controls.
    DovrinOptions again;
    again.load(s.get());
    // The dialogs work on the options this global points to. It is switched before the second
    // dialog is built, so that dialog shows only what was loaded from the file.
    gOptions = &again;
    TestOptionsDialog second(nullptr);
    second.show();
    EXPECT_TRUE(second.autoMatchProfileRB->isChecked());
    EXPECT_TRUE(second.smartPreferAMRB->isChecked());
    EXPECT_FALSE(second.keepExifChBx->isChecked());
    EXPECT_EQ(second.outputImageTypeCombo->currentIndex(), 3);
    EXPECT_EQ(second.defOutputFormatCombo->currentIndex(), 2);
    EXPECT_EQ(second.priorityTrack->value(), 2);
    EXPECT_EQ(second.defaultPresetFile, preset);
    // The local options end with this test, so the pointer has to go back to the fixture's object
    // before then.
    gOptions = options.get();
}

// The signal is counted over three OKs: a stored count cut down to the processors, a new choice,
// and no change. Only the first two may announce anything.
TEST_F(OptionsDialogStore, OkAppliesTheThreadCountBoundedByTheProcessors)
{
    TestOptionsDialog dialog(nullptr);
    QSignalSpy changed(&dialog, &BaseOptionsDialog::performanceParamsChanged);
    options->numThreads = 64;  // more than the 4 processors
    dialog.show();
    // 64 threads do not fit the list, so the last entry is selected: index 3, which stands for 4
    // threads.
    EXPECT_EQ(dialog.coresCombo->currentIndex(), 3);
    dialog.okButtonClick();
    // OK stores what the combo shows, so the count is cut from 64 to 4 in the options and in the
    // engine alike.
    EXPECT_EQ(options->numThreads, 4);
    EXPECT_EQ(WorkerThreadCount.load(), 4);
    EXPECT_EQ(changed.count(), 1);

    dialog.show();
    dialog.coresCombo->setCurrentIndex(1);
    dialog.okButtonClick();
    EXPECT_EQ(WorkerThreadCount.load(), 2);
    EXPECT_EQ(reread()->value("NumThreads").toInt(), 2);
    EXPECT_EQ(changed.count(), 2);

    // Unchanged: no announcement.
    dialog.show();
    // The combo was filled with the stored 2 again, so this OK finds nothing new and the count of
    // signals stays at 2.
    dialog.okButtonClick();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(OptionsDialogStore, CancelStoresNothing)
{
    TestOptionsDialog dialog(nullptr);
    QSignalSpy changed(&dialog, &BaseOptionsDialog::performanceParamsChanged);
    dialog.show();
    dialog.coresCombo->setCurrentIndex(0);
    dialog.filteredImageSuffixEdit->setText("_other");
    dialog.keepExifChBx->setChecked(false);
    // Goes through the real Cancel button, whereas the checks file covers Escape.
    dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(options->suffix, "_filtered");
    EXPECT_TRUE(options->preserveExif);
    EXPECT_EQ(changed.count(), 0);
    // Looking for the file catches writes that the options in memory would not show.
    EXPECT_FALSE(QFile::exists(settingsFile()));
    // Shown again, the controls come from the options.
    dialog.show();
    EXPECT_EQ(dialog.filteredImageSuffixEdit->text(), "_filtered");
    EXPECT_TRUE(dialog.keepExifChBx->isChecked());
}

TEST_F(OptionsDialogStore, ZediBoxFollowsTheProfileMethod)
{
    TestOptionsDialog dialog(nullptr);
    dialog.show();
    // One row is one click: the radio button to press, whether a profile file is chosen at that
    // time, and whether the fine-tune box must then be enabled.
    struct Case {
        QRadioButton* radio;
        bool withFile;
        bool enabled;
    };
    // Auto match enables the box even without a file, and a specified profile does so only with
    // one. For the other three methods a chosen file makes no difference.
    const Case cases[] = {
        {dialog.doNotLoadProfileRB, true, false},   {dialog.autoBuildProfileRB, true, false},
        {dialog.autoMatchProfileRB, false, true},   {dialog.smartProfileRB, true, false},
        {dialog.useSpecifiedProfileRB, false, false}, {dialog.useSpecifiedProfileRB, true, true},
    };
    for (const Case& c : cases) {
        // The file is set before the click, so the rule that runs on the click already sees it.
        dialog.selectProfile(c.withFile ? env.root + "/x.dnp" : QString());
        // In the last row this button is already checked, so the click emits clicked but not
        // toggled; the box must still end up enabled.
        c.radio->click();
        EXPECT_EQ(dialog.autoFineTuneChBx->isEnabled(), c.enabled) << c.radio->objectName().toStdString();
        EXPECT_EQ(dialog.profileNameEdit->isEnabled(), c.radio == dialog.useSpecifiedProfileRB);
        EXPECT_EQ(dialog.smartProfileSettingsLabel->isEnabled(), c.radio == dialog.smartProfileRB);
    }
}

// Auto remove depends on auto save only while "always use" is on. The steps break that condition
// from both sides, once by turning auto save off and once by turning "always use" on.
TEST_F(OptionsDialogStore, AutoRemoveFollowsAutoSaveAndAlwaysUseSettings)
{
    TestOptionsDialog dialog(nullptr);
    dialog.show();
    dialog.autoSaveOutputChBx->setChecked(true);
    dialog.alwaysUseTheseSettingsChBox->setChecked(true);
    dialog.autoRemoveTaskChBx->setChecked(true);
    EXPECT_TRUE(dialog.autoRemoveTaskChBx->isEnabled());
    // Auto save off while "always use" is on: unchecked and disabled.
    dialog.autoSaveOutputChBx->setChecked(false);
    EXPECT_FALSE(dialog.autoRemoveTaskChBx->isChecked());
    EXPECT_FALSE(dialog.autoRemoveTaskChBx->isEnabled());
    // "Always use" off enables it again.
    dialog.alwaysUseTheseSettingsChBox->setChecked(false);
    EXPECT_TRUE(dialog.autoRemoveTaskChBx->isEnabled());
    // Enabling the box did not bring back its lost check mark, so it is set again for the last
    // step.
    dialog.autoRemoveTaskChBx->setChecked(true);
    // Turning "always use" on with auto save off unchecks it too.
    dialog.alwaysUseTheseSettingsChBox->setChecked(true);
    EXPECT_FALSE(dialog.autoRemoveTaskChBx->isChecked());
}

// The reset buttons fall into two kinds: the one for matching copies the profile folder from the
// other page, while the rest return to default folders.
TEST_F(OptionsDialogStore, ResetButtonsAndTheSmartProfileLink)
{
    TestOptionsDialog dialog(nullptr);
    dialog.show();
    dialog.profileEdit->setDir(env.root + "/typed profiles");
    // Has to come before the profile folder is reset below: it must copy the text just typed
    // there, which is not stored yet.
    dialog.resetMatchingProfilesDir->click();
    EXPECT_EQ(dialog.profileMatchingDirEdit->dir(), env.root + "/typed profiles");
    dialog.resetProfileDirButton->click();
    EXPECT_EQ(dialog.profileEdit->dir(), system.profilesFolder);
    dialog.presetEdit->setDir("/x");
    dialog.resetPresetDirButton->click();
    EXPECT_EQ(dialog.presetEdit->dir(), system.presetsFolder);
    dialog.resetTempButton->click();
    EXPECT_EQ(dialog.tempEdit->dir() + "/", "/var/tmp/");
    // Format index 1 has no parameters to set, so the empty page takes the place of a slider page.
    dialog.defOutputFormatCombo->setCurrentIndex(1);
    EXPECT_EQ(dialog.outputFormatParamsStackedWidget->currentWidget(), dialog.emptyPage);
    dialog.smartProfileRB->click();
    // Emitting the signal stands in for a click on the link in the label, whose position inside
    // the text is not known here.
    emit dialog.smartProfileSettingsLabel->linkActivated(QString());
    EXPECT_EQ(dialog.optionsPageControl->currentWidget(), dialog.profilingTab);
}

// Receives the URLs that would otherwise open in the desktop's viewer. QDesktopServices calls the
// handler by its slot name, so the class needs Q_OBJECT and the slot, and this file includes its
// own moc output at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

TEST_F(OptionsDialogStore, F1AsksTheTopicOfThePage)
{
    QFile help(env.root + "/Dovrin.pdf");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    // Both globals are set before the dialog is built, because the shortcut exists only when the
    // help document is present.
    gHelpFilePath = help.fileName();
    gHelpFilePresent = true;
    UrlCatcher catcher;
    // From here on file URLs go to the catcher, so pressing F1 starts no viewer during the test.
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    TestOptionsDialog dialog(nullptr);
    QSignalSpy asked(&dialog, &OptionsDialog::helpRequested);
    dialog.show();
    // A shortcut works only in the active window, so the test waits for activation before it sends
    // any key.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Listed in the order of the pages, not of the numbers: Performance at index 5 has 1370 and
    // Folders at index 6 has 1360.
    const int topics[] = {1310, 1320, 1330, 1340, 1350, 1370, 1360, 1380};
    for (int page = 0; page < 8; ++page) {
        dialog.optionsPageControl->setCurrentIndex(page);
        QTest::keyClick(&dialog, Qt::Key_F1);
        // Exactly one request per key press; stopping on a mismatch also keeps last() from reading
        // an empty list or the topic of an earlier page.
        ASSERT_EQ(asked.count(), page + 1);
        EXPECT_EQ(asked.last().at(0).toInt(), topics[page]);
    }
    EXPECT_EQ(catcher.urls.size(), 8);
    // value(0) yields an empty URL when nothing was caught, so a failure is reported instead of
    // ending the program.
    EXPECT_EQ(catcher.urls.value(0), QUrl::fromLocalFile(help.fileName()));
    // The catcher is a local object, so the handler is removed before it goes, and the globals are
    // cleared for the dialog below and for later tests.
    QDesktopServices::unsetUrlHandler("file");
    gHelpFilePresent = false;
    gHelpFilePath.clear();

    // Without the help document there is no shortcut.
    TestOptionsDialog without(nullptr);
    QSignalSpy none(&without, &OptionsDialog::helpRequested);
    without.show();
    QApplication::setActiveWindow(&without);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&without));
    QTest::keyClick(&without, Qt::Key_F1);
    EXPECT_EQ(none.count(), 0);
}

// The command blocks in the dialog's own event loop until it is closed. Each part therefore queues
// a timer first, whose function then operates the dialog from inside that loop.
TEST_F(OptionsDialogStore, PreferencesCommandRunsTheDialogAndReportsChanges)
{
    QWidget window;
    window.show();
    int announced = 0;
    // Accepted with a new thread count: announced once, reported accepted.
    QTimer::singleShot(0, [] {
        // The command does not hand out its dialog, so the function finds it as the active modal
        // window.
        auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The cores combo is the Performance page's only combo box.
        const auto combos = dialog->performanceTab->findChildren<QComboBox*>();
        ASSERT_EQ(combos.size(), 1);
        combos.front()->setCurrentIndex(0);
        dialog->okButtonClick();
    });
    // The timer has not fired yet, since no event loop has run, so the dialog still loads this 3.
    // Choosing index 0 then makes it 1, a real change that has to be announced.
    options->numThreads = 3;
    EXPECT_TRUE(RunPreferencesDialog(&window, [&announced] { ++announced; }));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(options->numThreads, 1);

    // Cancelled: nothing announced, reported as not accepted.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<OptionsDialog*>(dialog), nullptr);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(RunPreferencesDialog(&window, [&announced] { ++announced; }));
    // The counter still holds the 1 from the accepted run, so Escape added nothing.
    EXPECT_EQ(announced, 1);
}

// The part of the name after "preferences-" selects the page. An unknown page and an unknown
// dialog name both give a null pointer instead of some default page.
TEST_F(OptionsDialogStore, ScreenshotNamesOpenTheirPage)
{
    QWidget window;
    QWidget* shown = OpenScreenshotDialog("preferences-folders", &window);
    auto* dialog = qobject_cast<OptionsDialog*>(shown);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->optionsPageControl->currentWidget(), dialog->foldersTab);
    // The dialog is returned open and is deleted here, before the remaining names are tried on the
    // same window.
    delete dialog;
    EXPECT_EQ(OpenScreenshotDialog("preferences-nothing", &window), nullptr);
    EXPECT_EQ(OpenScreenshotDialog("other", &window), nullptr);
}

} // namespace

#include "options_dialog_store.moc"
