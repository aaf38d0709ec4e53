#pragma once
// A throw-away user for the preferences dialog tests: HOME, XDG folders and
// the settings store in a temporary folder; the application's options, user
// settings and system data set up as start-up leaves them; a recording
// responder answering every box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <memory>

#include "shell/AppGlobals.h"
#include "shell/DVSystemData.h"
#include "shell/DovrinOptions.h"
#include "shell/ShellTestEnv.h"
#include "shell/SystemSetup.h"
#include "core/settings/ApplicationNames.h"
#include "core/threads/ProcessorCount.h"
#include "dialogs/OptionsDialog.h"
#include "gpu/GPUSettings.h"
#include "support/RecordingModalResponder.h"
#include "widgets/RichText.h"

// The dialog with the Performance page's controls in reach.
class TestOptionsDialog : public OptionsDialog {
public:
    using OptionsDialog::OptionsDialog;
    using BaseOptionsDialog::coresCombo;
    using BaseOptionsDialog::measureButton;
};

class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        system.cpuCount = 4;
        system.profilesFolder = env.home + "/Documents/Dovrin Standalone/Profiles";
        system.presetsFolder = env.home + "/Documents/Dovrin Standalone/Presets";
        QDir().mkpath(system.profilesFolder);
        QDir().mkpath(system.presetsFolder);
        gSystemData = &system;
        SetProcessorCountsForTesting(4, 2);
        savedGpu = ActiveGPUSettings;
        ActiveGPUSettings.enabled = 0;
        savedThreads = WorkerThreadCount.load();
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               Dovrin::OrganisationName, Dovrin::ApplicationName);
        gUserSettings = settings.get();
        options = std::make_unique<DovrinOptions>();
        options->load(settings.get());
        // A writable temporary folder of the test's own.
        options->tempFolder = env.root + "/tmp";
        QDir().mkpath(options->tempFolder);
        gOptions = options.get();
    }

    void TearDown() override
    {
        gOptions = nullptr;
        gUserSettings = nullptr;
        gSystemData = nullptr;
        SetProcessorCountsForTesting(0, 0);
        ActiveGPUSettings = savedGpu;
        WorkerThreadCount.store(savedThreads);
    }

    // The settings file as another reader sees it.
    QString settingsFile() const { return env.userFile(); }
    std::unique_ptr<QSettings> reread() const
    {
        settings->sync();
        return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
    }
    static QString boxText(const QString& message) { return ToRichText(message); }

    ShellTestEnv env;
    DVSystemData system;
    GPUSettings savedGpu;
    std::int64_t savedThreads = 1;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<DovrinOptions> options;
    RecordingModalResponder responder;
    ScopedModalResponder scopedResponder{&responder};
};
