// What the preferences dialog accepts and saves, DovrinCL reads back the
// same: through its own settings reader, and through the preference
// defaults it completes a command line with.
#include "OptionsDialogFixture.h"

#include "CommandLineOptions.h"
#include "PreferenceDefaults.h"
#include "RegistryReader.h"

namespace {

// Each test stores through the dialog and then reads the same settings file with the command-line
// classes. A key or value coded differently on the two sides shows up as a mismatch.
class OptionsDialogClAgreement : public OptionsDialogTest {
protected:
    // Sets the controls through `edit`, presses OK and checks it accepted.
    template <class Edit>
    void acceptWith(Edit edit)
    {
        // The dialog lives only for this call, so each use starts from the options as the previous
        // one left them.
        TestOptionsDialog dialog(nullptr);
        dialog.show();
        edit(dialog);
        dialog.okButtonClick();
        // A failed ASSERT leaves only this function, and the calling test goes on. The text of the
        // last message box is added to tell which check refused.
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << (responder.boxes.isEmpty() ? std::string()
                                                              : responder.last().text.toStdString());
        // QSettings may hold changes back in memory; the reader opens the file by its path and
        // would otherwise miss them.
        settings->sync();
    }
    Dovrin::RegistryReader reader() const { return Dovrin::RegistryReader(settingsFile().toStdString()); }
    // Starts from default-constructed command-line options, as if nothing had been given, so that
    // the values compared afterwards come from the preferences. Problems are collected in the
    // caller's list.
    Dovrin::CommandLineOptions completed(std::vector<std::string>& errors) const
    {
        Dovrin::CommandLineOptions o;
        Dovrin::RegistryReader r = reader();
        Dovrin::ApplyPreferenceDefaults(o, errors, r);
        return o;
    }
    QString makeFolder(const QString& name) const
    {
        const QString path = env.root + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
};

TEST_F(OptionsDialogClAgreement, PathsWithBlanksCommasQuotesAndAccentsReadBackTheSame)
{
    const QString matching = makeFolder(QString::fromUtf8("match, \"my\" profilés"));
    // The matching folder is changed below, and OK asks a question about a changed folder without
    // profiles. This file keeps the question away.
    QFile profile(matching + "/a.dnp");
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.close();
    const QString output = makeFolder(QString::fromUtf8("out folder, 'é' \"q\""));
    // Neither this file nor the preset is created: the paths are stored and read back as text,
    // without the files having to exist.
    const QString profileFile = matching + "/Cam, \"A\" é.dnp";
    const QString presetFile = env.root + QString::fromUtf8("/presets, é/My \"preset\".dfp");
    acceptWith([&](TestOptionsDialog& d) {
        d.useSpecifiedProfileRB->setChecked(true);
        d.selectProfile(profileFile);
        d.useSpecifiedPresetRB->setChecked(true);
        d.selectPreset(presetFile);
        d.profileMatchingDirEdit->setDir(matching);
        d.outputToSpecifiedFolderRB->setChecked(true);
        // The specified output folder has just been chosen by setChecked, so the enabled states
        // are updated before its edit is filled.
        d.setControlsActive();
        d.outputFolderEdit->setDir(output);
        d.filteredImageSuffixEdit->setText(QString::fromUtf8("_é, 'x' y"));
        d.keepExifChBx->setChecked(false);
        d.overwriteFilesChkBx->setChecked(true);
        d.preserveTimestampChkBx->setChecked(true);
        // The combo counts from 0 and the stored thread count from 1, so index 2 is read back as
        // 3.
        d.coresCombo->setCurrentIndex(2);
    });
    Dovrin::RegistryReader r = reader();
    EXPECT_EQ(r.ReadString("MatchingProfileDir", ""), matching.toStdString());
    EXPECT_EQ(r.ReadString("DefaultNoiseProfile", ""), profileFile.toStdString());
    EXPECT_EQ(r.ReadInt("NumThreads", 0), 3);

    std::vector<std::string> errors;
    const Dovrin::CommandLineOptions o = completed(errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(o.profileMethod, 3);
    EXPECT_EQ(o.profilePath, profileFile.toStdString());
    EXPECT_EQ(o.presetMethod, 1);
    EXPECT_EQ(o.presetPath, presetFile.toStdString());
    EXPECT_EQ(o.suffix, QString::fromUtf8("_é, 'x' y").toStdString());
    EXPECT_EQ(o.outputFolderType, 1);
    EXPECT_EQ(o.outputFolder, output.toStdString());
    // The command line codes a switch as 1 for on and 2 for off, while the stored key holds 1 or
    // 0. The last test of this file checks the opposite settings.
    EXPECT_EQ(o.preserveMetadata, 2);  // off
    EXPECT_EQ(o.overwrite, 1);
    EXPECT_EQ(o.preserveTimestamp, 1);
}

TEST_F(OptionsDialogClAgreement, ProfileMethodsPrioritiesAndSmartKinds)
{
    // The six priorities stand in the order of the sliders below: device, ISO, compression,
    // resolution, sharpness and exposure.
    struct Case {
        int method;
        int smartKind;
        int priorities[6];
    };
    const Case cases[] = {
        {0, 0, {3, 2, 1, 1, 1, 1}}, {1, 1, {0, 1, 2, 3, 0, 1}}, {2, 2, {1, 1, 1, 1, 1, 1}},
        {3, 0, {3, 3, 3, 3, 3, 3}}, {5, 1, {0, 0, 0, 0, 0, 2}}, {5, 2, {2, 3, 0, 1, 2, 3}},
    };
    const QString profileFile = env.root + "/default.dnp";
    for (const Case& c : cases) {
        // Joins both numbers for the failure output: method 5 with smart kind 2 is traced as 52.
        SCOPED_TRACE(c.method * 10 + c.smartKind);
        acceptWith([&](TestOptionsDialog& d) {
            QRadioButton* radio = c.method == 1 ? d.autoBuildProfileRB
                : c.method == 2                 ? d.autoMatchProfileRB
                : c.method == 3                 ? d.useSpecifiedProfileRB
                : c.method == 5                 ? d.smartProfileRB
                                                : d.doNotLoadProfileRB;
            radio->setChecked(true);
            // Method 3 is stored only together with a file, as it falls back to 0 without one. The
            // other rows clear the path so that none is carried over from the row before.
            d.selectProfile(c.method == 3 ? profileFile : QString());
            (c.smartKind == 1 ? d.smartPreferAPRB : c.smartKind == 2 ? d.smartPreferAMRB : d.smartAutoRB)
                ->setChecked(true);
            QSlider* sliders[] = {d.matchingDevNameTrBar,    d.matchingISOTrBar,      d.matchingCompressionTrBar,
                                  d.matchingResolutionTrBar, d.matchingSharpnessTrBar, d.matchingExposureTrBar};
            for (int i = 0; i < 6; ++i)
                sliders[i]->setValue(c.priorities[i]);
            // Spreads the rows over the three slider positions: method 5 gives 5 % 3 = 2, which is
            // stored as priority 3.
            d.priorityTrack->setValue(c.method % 3);
        });
        Dovrin::RegistryReader r = reader();
        EXPECT_EQ(r.ReadInt("DefProfileMethod", -1), c.method);
        EXPECT_EQ(r.ReadInt("Priority", -1), PriorityFromPosition(c.method % 3));
        // The smart kind is stored for every method, though the command line is compared with it
        // only for method 5.
        EXPECT_EQ(r.ReadInt("SmartProfileKind", -1), c.smartKind);
        if (c.method == 0)
            continue;  // DovrinCL needs a method of its own then
        std::vector<std::string> errors;
        const Dovrin::CommandLineOptions o = completed(errors);
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
        EXPECT_EQ(o.profileMethod, c.method);
        // Only the two methods that match profiles need the priorities and the matching folder, so
        // they are compared for these alone.
        if (c.method == 2 || c.method == 5) {
            // Must keep the order of the sliders array above, since both are compared by index
            // with the same priorities.
            const int read[] = {o.devicePriority,     o.isoPriority,       o.compressionPriority,
                                o.resolutionPriority, o.sharpnessPriority, o.exposurePriority};
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(read[i], c.priorities[i]) << i;
            EXPECT_EQ(o.matchingFolder, options->matchingFolder.toStdString());
        }
        if (c.method == 5) {
            EXPECT_EQ(o.smartKind, c.smartKind);
        }
        if (c.method == 3) {
            EXPECT_EQ(o.profilePath, profileFile.toStdString());
        }
    }
}

// Takes the opposite switches of the first test: keeping metadata now gives 1, while overwriting
// and timestamps, both off, give 2. A specified preset and folder gave 1 there; here both methods
// are 0.
TEST_F(OptionsDialogClAgreement, PresetMethodOutputFolderTypeAndDefaults)
{
    acceptWith([&](TestOptionsDialog& d) {
        d.autoBuildProfileRB->setChecked(true);
        d.doNotLoadPresetRB->setChecked(true);
        d.outputToSourceFolderRB->setChecked(true);
        d.keepExifChBx->setChecked(true);
        d.overwriteFilesChkBx->setChecked(false);
        d.preserveTimestampChkBx->setChecked(false);
        d.filteredImageSuffixEdit->setText("_nr");
    });
    std::vector<std::string> errors;
    const Dovrin::CommandLineOptions o = completed(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(o.presetMethod, 0);
    EXPECT_EQ(o.outputFolderType, 0);
    EXPECT_EQ(o.suffix, "_nr");
    EXPECT_EQ(o.preserveMetadata, 1);
    EXPECT_EQ(o.overwrite, 2);
    EXPECT_EQ(o.preserveTimestamp, 2);
    // The thread count was not touched in the dialog, so OK must write the one the options already
    // had.
    EXPECT_EQ(reader().ReadInt("NumThreads", 0), options->numThreads);
}

} // namespace
