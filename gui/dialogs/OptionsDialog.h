#pragma once
// The modal "Preferences" dialog: eight pages (General, Defaults, Profiling,
// Matching, Filtration, Performance, Folders, Output) that edit the
// application options. The controls are loaded from the options every time
// the dialog is shown; OK checks them, stores them into the options, applies
// the options to the engine and writes them to the user settings store;
// Cancel changes nothing. The Performance page belongs to the base class.

#include <QString>

#include "dialogs/BaseOptionsDialog.h"
#include "dialogs/Ui_OptionsDialog.h"

class BaseOptions;
class DovrinOptions;

class OptionsDialog : public BaseOptionsDialog, public Ui_OptionsDialog {
    Q_OBJECT

public:
    // `benchmark` (owned) replaces the real one, for tests; null builds the
    // desktop benchmark.
    explicit OptionsDialog(QWidget* parent, Benchmark* benchmark = nullptr);
    ~OptionsDialog() override;

    void storeControls(BaseOptions& options) override;
    void loadControls(const BaseOptions& options) override;

    // The help topic of the current page.
    int currentHelpTopic() const;

    QString defaultProfileFile;
    QString defaultPresetFile;

signals:
    // F1 asked for the help of a page.
    void helpRequested(int topic);

public slots:
    void setControlsActive() override;
    void onHelpShortcutActivated() override;
    void okButtonClick();
    void selectProfile(const QString& path);
    void selectPreset(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void profileLoadBtnClick();
    void presetLoadBtnClick();
    void profileEditBeforeShowMenu(QString& folder);
    void presetEditBeforeShowMenu(QString& folder);
    void smartProfileSettingsLinkActivated();
    void resetMatchingProfilesDirClick();
    void resetProfileDirButtonClick();
    void resetPresetDirButtonClick();
    void resetTempButtonClick();
    void matchingDevNameTrBarChange();
    void matchingISOTrBarChange();
    void matchingCompressionTrBarChange();
    void matchingResolutionTrBarChange();
    void matchingSharpnessTrBarChange();
    void matchingExposureTrBarChange();
    void jpegQualitySliderChange();
    void pngCompressionSliderChange();
    void autoSaveOutputChBxStateChanged();
    void alwaysUseTheseSettingsChBxStateChanged();

private:
    // The checks of OK in their order; false when one failed (its message
    // was shown and its page made current).
    bool checkControls();
    bool checkSuffix();
    void showSuffixProblem(const QString& message);
    void loadOptions(const DovrinOptions& options);
    void storeOptions(DovrinOptions& options);
};

// The slider position of a stored processing priority, and back: "Idle"
// stores 0, "Below" 2 and "Normal" 3; anything but 2 and 3 shows "Idle".
int PriorityPosition(int priority);
int PriorityFromPosition(int position);

// True when a file can be created in the folder: a uniquely named file is
// created exclusively there and removed again, so nothing of the user's is
// touched.
bool TemporaryFolderUsable(const QString& folder);
