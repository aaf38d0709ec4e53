/*
 * Creates and arranges the controls in one pass that starts at setupUi(): frame first, then the
 * pages one by one, then the tabs, the texts and the keyboard order. The page functions create
 * controls with object names and starting states but no captions; retranslateUi() supplies those
 * afterwards from one place. The widgets are reached through public pointers that hold nothing
 * usable until setupUi() has run. Qt's parent and child ownership frees them with the dialog, so
 * there is no destructor. No signals are connected here, so reactions to the controls belong to
 * the code that uses the form.
 */
#pragma once
// The form of the preferences dialog, built in code: the tab widget with its
// eight pages and the OK/Cancel button box. The Performance page is left
// empty here; the dialog fills its layout through the base class.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/DirEdit.h"
#include "widgets/FileNameEditWithPopup.h"
#include "widgets/LinkLabel.h"
#include "widgets/PreciseSlider.h"
#include "widgets/VerticalLine.h"

// Meant to be inherited by or held in a dialog that calls setupUi() once, before touching a field.
// The object names given to the widgets repeat the field names, so a renamed field needs its
// string changed too.
class Ui_OptionsDialog {
public:
    QGridLayout* gridLayout_21;
    // Pages are addressed by index from outside, for example 3 for Matching, so their order is
    // part of this class's contract.
    QTabWidget* optionsPageControl;
    QDialogButtonBox* buttonBox;

    // General
    QWidget* generalTab;
    // The three check boxes of this page start checked; the starting states in this form are
    // placeholders until real option values are loaded.
    QCheckBox* autoZoomToFitChBx;
    QCheckBox* showHintsChBx;
    QCheckBox* splashScreenChBx;

    // Defaults
    QWidget* defaultsTab;
    // The five radio buttons in this box exclude each other because they share it as parent; the
    // fine-tuning check box below them is independent of that choice.
    QGroupBox* profileGroupBox;
    QGridLayout* profileLayout;
    QRadioButton* doNotLoadProfileRB;
    QRadioButton* autoBuildProfileRB;
    QRadioButton* autoMatchProfileRB;
    QRadioButton* smartProfileRB;
    // With rightParLabel it puts parentheses around the settings link, on the same grid row as the
    // Smart Profile button.
    QLabel* leftParLabel;
    LinkLabel* smartProfileSettingsLabel;
    QLabel* rightParLabel;
    QRadioButton* useSpecifiedProfileRB;
    QToolButton* profileLoadBtn;
    FileNameEditWithPopup* profileNameEdit;
    QCheckBox* autoFineTuneChBx;
    QGroupBox* presetGroupBox;
    QGridLayout* gridLayout_3;
    QGridLayout* gridLayout;
    // Parented to the preset box, so this pair forms its own exclusive group, separate from the
    // profile choices above it.
    QRadioButton* doNotLoadPresetRB;
    QRadioButton* useSpecifiedPresetRB;
    QToolButton* presetLoadBtn;
    FileNameEditWithPopup* presetNameEdit;

    // Profiling
    QWidget* profilingTab;
    QCheckBox* putImage2ProfileChBx;
    QCheckBox* showWarningsChBx;
    QGroupBox* smartProfileGroupBox;
    QLabel* smartIntroLabel;
    // None of the three is checked by the form; the selection has to come from the loaded options.
    QRadioButton* smartAutoRB;
    QRadioButton* smartPreferAPRB;
    QRadioButton* smartPreferAMRB;

    // Matching
    QWidget* matchingTab;
    QGroupBox* profileMatchingGroupBox;
    QGridLayout* profileMatchFldLayout;
    QRadioButton* profileMatchFldSpecificRB;
    DirEdit* profileMatchingDirEdit;
    QToolButton* resetMatchingProfilesDir;
    QRadioButton* profileMatchFldImageRB;
    QGroupBox* matchingParametersGroupBox;
    VerticalLine* line;
    QLabel* L1;
    QLabel* L2;
    QLabel* L10;
    QLabel* L3;
    QLabel* L13;
    QLabel* L11;
    // The six priority sliders share one scale from 0 to 3 and differ only in their starting
    // value.
    QSlider* matchingDevNameTrBar;
    QSlider* matchingISOTrBar;
    QSlider* matchingCompressionTrBar;
    QSlider* matchingResolutionTrBar;
    QSlider* matchingSharpnessTrBar;
    QSlider* matchingExposureTrBar;
    // The six labels to the right of the sliders say the level in words. The form pairs Match with
    // 3, High with 2 and Ignore with 0, and nothing here updates a label when its slider moves.
    QLabel* matchingDevNameLabel;
    QLabel* matchingISOLabel;
    QLabel* matchingCompressionLabel;
    QLabel* matchingResolutionLabel;
    QLabel* matchingSharpnessLabel;
    QLabel* matchingExposureLabel;

    // Filtration
    QWidget* filtrationTab;
    QGridLayout* filtrationGridLayout;
    QGroupBox* filtQueueBx;
    QCheckBox* autoRstQueueChBox;
    QGroupBox* queuePriorityBx;
    // Has three positions that match the labels beneath it: 0 Idle, 1 Below, 2 Normal.
    QSlider* priorityTrack;
    QLabel* idleLabel;
    QLabel* belowLabel;
    QLabel* normalLabel;

    // Performance
    QWidget* performanceTab;
    QHBoxLayout* horizontalLayout;
    // Receives widgets from outside after setupUi(); it sits inside horizontalLayout, which is the
    // layout actually installed on the page.
    QVBoxLayout* performanceTabLayout;

    // Folders
    QWidget* foldersTab;
    QLabel* Label8;
    DirEdit* profileEdit;
    QToolButton* resetProfileDirButton;
    QLabel* Label9;
    DirEdit* presetEdit;
    QToolButton* resetPresetDirButton;
    QLabel* tempFldLb;
    DirEdit* tempEdit;
    QToolButton* resetTempButton;

    // Output
    QWidget* outputTab;
    QGroupBox* saveSettingsBox;
    QCheckBox* overwriteFilesChkBx;
    QCheckBox* keepExifChBx;
    QCheckBox* preserveTimestampChkBx;
    QGridLayout* outputGridLayout;
    QLabel* Label5;
    // Created without entries, and none are added in this class, so it must be filled before an
    // index can be selected.
    QComboBox* outputImageTypeCombo;
    QLabel* Label7;
    QLineEdit* filteredImageSuffixEdit;
    QCheckBox* autoSaveOutputChBx;
    QGroupBox* outputFolderGroupBox;
    // Neither folder button is checked by the form, unlike the first choice in the profile and
    // preset boxes.
    QRadioButton* outputToSourceFolderRB;
    QRadioButton* outputToSpecifiedFolderRB;
    DirEdit* outputFolderEdit;
    QGroupBox* outputFileFormatGroupBox;
    QGridLayout* outputFileFormatGridLayout;
    QLabel* formatLabel;
    // Holds JPEG, TIFF and PNG at indexes 0, 1 and 2. These are not the page indexes of the
    // stacked widget beside it.
    QComboBox* defOutputFormatCombo;
    // Page 0 is empty, 1 holds the JPEG quality and 2 the PNG compression. Format and page must be
    // mapped explicitly: JPEG is entry 0 but page 1, while PNG is 2 in both.
    QStackedWidget* outputFormatParamsStackedWidget;
    // For a format with nothing to adjust, which among the three offered leaves TIFF.
    QWidget* emptyPage;
    QLabel* dummyLabel;
    QWidget* jpegQualityPage;
    QLabel* jpegQualityLabel;
    PreciseSlider* jpegQualitySlider;
    QLabel* jpegQualityValLabel;
    QWidget* pngCompressionPage;
    QLabel* pngCompressionLabel;
    PreciseSlider* pngCompressionSlider;
    QLabel* pngCompressionValLabel;
    QCheckBox* autoRemoveTaskChBx;
    // Carries the last check box outside the settings box, because that check box decides whether
    // the settings in the box are used without asking.
    QWidget* widget;
    QCheckBox* alwaysUseTheseSettingsChBox;

    // Call it once on a fresh dialog. The order of the steps matters: pages must exist before they
    // become tabs, controls before they get texts, and the focus chain comes last because it links
    // controls of different pages.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("OptionsDialog");
        dialog->resize(578, 565);
        // Passing the dialog to the constructor installs this grid as the dialog's layout, so the
        // tabs and the buttons follow its size.
        gridLayout_21 = new QGridLayout(dialog);
        gridLayout_21->setObjectName("gridLayout_21");
        optionsPageControl = new QTabWidget(dialog);
        optionsPageControl->setObjectName("optionsPageControl");
        gridLayout_21->addWidget(optionsPageControl, 0, 0);
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Row 1 holds nothing and takes no height of its own, so the buttons still come right
        // below the tabs.
        gridLayout_21->addWidget(buttonBox, 2, 0);

        // The page functions are independent of one another; the tab order is decided by the loop
        // further down, not by the order of these calls.
        setupGeneral();
        setupDefaults();
        setupProfiling();
        setupMatching();
        setupFiltration();
        performanceTab = page("performanceTab");
        horizontalLayout = new QHBoxLayout(performanceTab);
        horizontalLayout->setObjectName("horizontalLayout");
        // Created without a parent; addLayout() below hands it to horizontalLayout, which then
        // owns it.
        performanceTabLayout = new QVBoxLayout;
        performanceTabLayout->setObjectName("performanceTabLayout");
        horizontalLayout->addLayout(performanceTabLayout);
        setupFolders();
        setupOutput();

        // addTab() takes over the pages, which had no parent until now. The captions stay empty
        // because retranslateUi() sets them by index, so this list and its table of tab names must
        // be in the same order.
        for (QWidget* tab : {generalTab, defaultsTab, profilingTab, matchingTab, filtrationTab, performanceTab,
                             foldersTab, outputTab})
            optionsPageControl->addTab(tab, QString());

        // Writes to controls of seven pages through their pointers, so it cannot run before the
        // page functions have set them.
        retranslateUi(dialog);
        optionsPageControl->setCurrentIndex(0);
        // Qt links two widgets in the focus chain only when they are in the same window, which
        // holds for the pages once they have been added as tabs.
        setTabOrder(dialog);
    }

    // Sets the captions, tool tips and sample texts. It can run again for a new language, but it
    // also refills the format list and overwrites the suffix and value labels, so option values
    // have to be loaded after it.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(tr("Preferences"));
        // Entry i names tab i, so a page moved or inserted in setupUi() needs the same change
        // here.
        const char* tabs[] = {"General", "Defaults", "Profiling", "Matching", "Filtration", "Performance",
                              "Folders", "Output"};
        // The bound equals both the number of names and the number of tabs; a ninth page needs it
        // raised as well.
        for (int i = 0; i < 8; ++i)
            optionsPageControl->setTabText(i, tr(tabs[i]));

        text(autoZoomToFitChBx, "Auto zoom to fit on image open",
             "Automatically adjust zoom when image is opened to make it fit in window");
        text(showHintsChBx, "Show hints over interface controls",
             "Show hints when mouse is placed over interface controls");
        text(splashScreenChBx, "Show splash screen at startup", "Show splash screen when Dovrin starts");

        // Picks the overload for group boxes, which sets a title where the general one sets a
        // text.
        text(profileGroupBox, "Default Device Noise Profile",
             "Select the method that should be used by default to prepare a device noise profile for a new input "
             "image");
        text(doNotLoadProfileRB, "Do not prepare noise profile automatically",
             "Do nothing to automatically prepare a profile\n\nYou will have to manually load or build noise "
             "profile for input image");
        text(autoBuildProfileRB, "Auto Profile",
             "Automatically build a new noise profile for input image using image itself\n\nThis provides the most "
             "accurate noise analysis when input image contains enough flat featureless areas but takes a bit more "
             "time");
        text(autoMatchProfileRB, "Auto Match",
             "Automatically find device noise profile that matches input image\n\nThis provides shorter overall "
             "processing time when ready-made noise profiles are available and can be matched against input image");
        text(smartProfileRB, "Smart Profile (Auto Profile and Auto Match)",
             "Prepare two profiles using two different methods (Auto Profile and Auto Match) and then select the "
             "best of two profiles\n\nIt may take more time to get a profile but the resulting profile can be better "
             "than if only one method was used");
        // The leading spaces keep the parenthesis apart from the radio button's caption, as the
        // label is right aligned in its cell.
        leftParLabel->setText(tr("  ("));
        text(smartProfileSettingsLabel, "settings", "Adjust Smart Profile settings");
        rightParLabel->setText(tr(")"));
        text(useSpecifiedProfileRB, "Use specified default profile:",
             "Use the profile specified below\n\nUseful when all input images were produced by the same device "
             "working in the same or similar device modes");
        text(profileLoadBtn, "...",
             "Select the device noise profile to be loaded by default to process every new input image");
        profileNameEdit->setToolTip(tr("The device noise profile loaded by default to process every new input image"));
        text(autoFineTuneChBx, "Zedi rere-vaza",
             "Zedi rere-vaza noise profile using input image before applying noise reduction\n\nThis provides higher "
             "accuracy of resulting noise reduction when input image contains flat featureless areas suitable for "
             "fine-tuning noise analysis");
        presetGroupBox->setTitle(tr("Default Filter Preset"));
        text(doNotLoadPresetRB, "Use program's default settings",
             "Use the filter settings pre-programmed in Dovrin by default");
        text(useSpecifiedPresetRB, "Use specified custom preset:",
             "Use the filter preset specified below\n\nUseful when you want to apply the same customized filtration "
             "to all input images");
        text(presetLoadBtn, "...", "Select the filter preset to be loaded by default to process every new input image");
        presetNameEdit->setToolTip(tr("The filter preset loaded by default to process every new input image"));

        text(putImage2ProfileChBx, "Save noise samples in profiles (*.dnp files)",
             "Save noise samples in *.dnp files to easily re-build profiles when necessary\n(e.g., when a new "
             "version of the software is available)");
        text(showWarningsChBx, "Show warnings about selected image area",
             "Show warnings about selected image area during profiling\n(warnings about clipping, non-uniformity, "
             "small size)");
        text(smartProfileGroupBox, "Smart Profile", "Smart Profile settings");
        // A plain label gets only a text, so it is set directly, without the helper that also
        // wants a tool tip.
        smartIntroLabel->setText(
            tr("Smart Profile prepares two profiles using different methods (using Auto Profile and Auto Match + "
               "Zedi Rere-Vaza) and then selects the best result. The chosen profile is used to process the input "
               "image."));
        text(smartAutoRB, "Automatically select the best profile",
             "Use this option to let Dovrin automatically decide which noise profile to use");
        text(smartPreferAPRB, "Prefer profile prepared by Auto Profile",
             "Let Dovrin preferably select the profile prepared by Auto Profile when it can find a good area "
             "for\nanalysis in the input image");
        text(smartPreferAMRB, "Prefer profile prepared by Auto Match and Zedi Rere-Vaza",
             "Let Dovrin preferably select the profile prepared by Auto Match when it can find a matching "
             "profile\namong the pre-built noise profiles, even when Auto Profile provides a good profile as well");

        profileMatchingGroupBox->setTitle(tr("Profile Matching"));
        profileMatchFldSpecificRB->setText(tr("Look for noise profiles in the following folder:"));
        text(resetMatchingProfilesDir, "Reset", "Reset to Dovrin profile folder");
        profileMatchFldImageRB->setText(tr("Look for noise profiles in folders of input images"));
        matchingParametersGroupBox->setTitle(tr("Matching parameters priorities"));
        L1->setText(tr("Input device:"));
        L2->setText(tr("ISO rate:"));
        L10->setText(tr("Compression:"));
        L3->setText(tr("Resolution:"));
        L13->setText(tr("Sharpness:"));
        L11->setText(tr("Exposure:"));
        // These six words must agree with the starting values in setupMatching(): 3 is shown as
        // Match, 2 as High and 0 as Ignore. Changing a starting value there means changing its
        // word here.
        matchingDevNameLabel->setText(tr("Match"));
        matchingISOLabel->setText(tr("High"));
        matchingCompressionLabel->setText(tr("High"));
        matchingResolutionLabel->setText(tr("Ignore"));
        matchingSharpnessLabel->setText(tr("Ignore"));
        matchingExposureLabel->setText(tr("Ignore"));

        filtQueueBx->setTitle(tr("Main window"));
        text(autoRstQueueChBox, "Auto restore on finish",
             "Auto restore minimized Dovrin window when all available tasks are done");
        text(queuePriorityBx, "Processing priority", "Adjust Dovrin's processing priority in multitasking environment");
        text(idleLabel, "Idle", "Lowest priority - filtration gives way to other applications");
        text(belowLabel, "Below", "Priority below normal - the most smooth performance of all applications");
        text(normalLabel, "Normal", "Normal priority - filtration process may slightly slow down other applications");

        Label8->setText(tr("Profile folder:"));
        text(resetProfileDirButton, "Reset", "Reset profile folder to default Dovrin profile folder");
        Label9->setText(tr("Preset folder:"));
        text(resetPresetDirButton, "Reset", "Reset preset folder to default Dovrin preset folder");
        tempFldLb->setText(tr("Temporary folder:"));
        text(resetTempButton, "Reset", "Reset temporary folder to the default TMP folder");

        saveSettingsBox->setTitle(tr("Save Settings"));
        text(overwriteFilesChkBx, "Allow overwriting existing image files",
             "Allow overwriting existing image files when output images are autosaved by Dovrin");
        text(keepExifChBx, "Preserve image metadata in output image files (when possible)",
             "Preserve image metadata (EXIF, IPTC, etc.) by copying it from input to output image file (when "
             "possible)");
        text(preserveTimestampChkBx, "Preserve original timestamp in output image files",
             "Copy timestamp from source to destination image");
        Label5->setText(tr("Output bitdepth:"));
        outputImageTypeCombo->setToolTip(tr("Select output image bitdepth used by default"));
        Label7->setText(tr("Output file name suffix:"));
        filteredImageSuffixEdit->setToolTip(tr("Default suffix added to output image file name"));
        // Not passed through tr(), because it becomes part of file names and should not vary with
        // the language. It replaces whatever the field held.
        filteredImageSuffixEdit->setText(QStringLiteral("_filtered"));
        text(autoSaveOutputChBx, "Auto save output images",
             "By default, auto save output images when filtration is completed");
        outputFolderGroupBox->setTitle(tr("Save filtered images to"));
        text(outputToSourceFolderRB, "Folder(s) of the input images",
             "Save each output image beside the corresponding input image");
        text(outputToSpecifiedFolderRB, "Specified folder", "Save all output images to specified folder");
        outputFileFormatGroupBox->setTitle(tr("Output file format"));
        formatLabel->setText(tr("Format:"));
        // Without clearing, a second call would leave six entries instead of three. Clearing also
        // drops the current selection, and the first entry added becomes current again.
        defOutputFormatCombo->clear();
        // The position of each format matters to code that selects by index, so translations may
        // change the words but not the order.
        defOutputFormatCombo->addItems({tr("JPEG"), tr("TIFF"), tr("PNG")});
        defOutputFormatCombo->setToolTip(tr("Select output file format to be used by default"));
        jpegQualityLabel->setText(tr("Quality:"));
        jpegQualitySlider->setToolTip(tr("Select JPEG compression level to be used by default"));
        // Same number as the slider's starting value in setupOutput(); the two are set separately
        // and have to be kept equal.
        jpegQualityValLabel->setText(QStringLiteral("95"));
        pngCompressionLabel->setText(tr("Compression:"));
        pngCompressionSlider->setToolTip(tr("Select PNG compression level to be used by default"));
        // Pairs with the PNG slider's starting value of 6 in the same way.
        pngCompressionValLabel->setText(QStringLiteral("6"));
        text(autoRemoveTaskChBx, "Auto remove completed tasks",
             "By default, automatically remove tasks that have been fully processed and saved");
        text(alwaysUseTheseSettingsChBox, "Use settings above to save output images (do not ask every time)",
             "Do not open Save Settings dialog when saving output images, use defaults above");
    }

private:
    // This class is not a QObject and has no tr() of its own, so the lookup names the context
    // itself. Translations are found under "OptionsDialog"; another context string would leave the
    // texts untranslated.
    static QString tr(const char* text) { return QCoreApplication::translate("OptionsDialog", text); }
    // Works for any widget with setText() and setToolTip(), here check boxes, radio buttons, tool
    // buttons and labels. Both strings go through tr(), so callers pass the untranslated literals.
    template <class W>
    static void text(W* w, const char* label, const char* toolTip)
    {
        w->setText(tr(label));
        w->setToolTip(tr(toolTip));
    }
    // QGroupBox has setTitle() and no setText(), so the template could not compile for it. For a
    // QGroupBox pointer both overloads match equally well, and C++ then prefers the one that is
    // not a template.
    static void text(QGroupBox* w, const char* label, const char* toolTip)
    {
        w->setTitle(tr(label));
        w->setToolTip(tr(toolTip));
    }
    // Creates a widget owned by its parent, so the caller keeps the pointer for access only. W
    // needs a constructor that takes just a parent widget. The object name is what findChild() and
    // style sheets use to find the widget.
    template <class W>
    W* make(QWidget* parent, const char* name)
    {
        W* w = new W(parent);
        w->setObjectName(name);
        return w;
    }
    // Returns a widget without a parent, unlike make(). Until addTab() adopts it in setupUi()
    // nothing else owns it, so a page created here must also be in that list of tabs.
    QWidget* page(const char* name)
    {
        auto* w = new QWidget;
        w->setObjectName(name);
        return w;
    }
    // Builds a slider for a few named levels from 0 to maximum. The matching page uses 0 to 3, the
    // processing priority 0 to 2.
    static QSlider* prioritySlider(QWidget* parent, const char* name, int maximum, int value)
    {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setObjectName(name);
        // Set before the value, so the value is held within the new bounds.
        s->setRange(0, maximum);
        // Qt's default page step of 10 would jump from one end to the other on a scale this short;
        // with 1, a click beside the handle moves one level.
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        s->setValue(value);
        return s;
    }

    void setupGeneral()
    {
        generalTab = page("generalTab");
        auto* v = new QVBoxLayout(generalTab);
        // The inner layout keeps the check boxes together; the stretch added after it on the outer
        // layout takes the spare height and holds them at the top.
        auto* box = new QVBoxLayout;
        autoZoomToFitChBx = make<QCheckBox>(generalTab, "autoZoomToFitChBx");
        showHintsChBx = make<QCheckBox>(generalTab, "showHintsChBx");
        splashScreenChBx = make<QCheckBox>(generalTab, "splashScreenChBx");
        for (QCheckBox* c : {autoZoomToFitChBx, showHintsChBx, splashScreenChBx}) {
            // Applies to all three, so adding a check box to this list also makes it start
            // checked.
            c->setChecked(true);
            box->addWidget(c);
        }
        v->addLayout(box);
        v->addStretch();
    }

    void setupDefaults()
    {
        defaultsTab = page("defaultsTab");
        auto* h = new QHBoxLayout(defaultsTab);
        auto* v = new QVBoxLayout;
        // The column sits inside a horizontal layout installed on the page; from here on the group
        // boxes are added to the column.
        h->addLayout(v);

        profileGroupBox = make<QGroupBox>(defaultsTab, "profileGroupBox");
        profileLayout = new QGridLayout(profileGroupBox);
        profileLayout->setObjectName("profileLayout");
        doNotLoadProfileRB = make<QRadioButton>(profileGroupBox, "doNotLoadProfileRB");
        // Gives the group a defined choice before options are loaded. Checking another button of
        // this box clears it, since radio buttons with one parent are exclusive by default.
        doNotLoadProfileRB->setChecked(true);
        autoBuildProfileRB = make<QRadioButton>(profileGroupBox, "autoBuildProfileRB");
        autoMatchProfileRB = make<QRadioButton>(profileGroupBox, "autoMatchProfileRB");
        smartProfileRB = make<QRadioButton>(profileGroupBox, "smartProfileRB");
        leftParLabel = make<QLabel>(profileGroupBox, "leftParLabel");
        leftParLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        smartProfileSettingsLabel = make<LinkLabel>(profileGroupBox, "smartProfileSettingsLabel");
        // Works on a copy of the label's font, so family and size stay as they are and only the
        // underline is added, which makes the label look like a link.
        QFont underlined = smartProfileSettingsLabel->font();
        underlined.setUnderline(true);
        smartProfileSettingsLabel->setFont(underlined);
        rightParLabel = make<QLabel>(profileGroupBox, "rightParLabel");
        useSpecifiedProfileRB = make<QRadioButton>(profileGroupBox, "useSpecifiedProfileRB");
        profileLoadBtn = make<QToolButton>(profileGroupBox, "profileLoadBtn");
        // The leading colon means the icon is read from the resources built into the program, not
        // from disk.
        profileLoadBtn->setIcon(QIcon(QStringLiteral(":/new/prefix1/ProfileOpen.png")));
        profileNameEdit = make<FileNameEditWithPopup>(profileGroupBox, "profileNameEdit");
        autoFineTuneChBx = make<QCheckBox>(profileGroupBox, "autoFineTuneChBx");
        // The grid is seven columns wide, 0 to 6, and full-width rows span them all. The narrow
        // columns exist for row 4, where a button, a link and its parentheses stand side by side.
        profileLayout->addWidget(doNotLoadProfileRB, 0, 0, 1, 7);
        // An empty row 6 pixels high that sets the first choice apart from the methods that
        // prepare a profile.
        profileLayout->addItem(new QSpacerItem(0, 6), 1, 0);
        profileLayout->addWidget(autoBuildProfileRB, 2, 0, 1, 7);
        profileLayout->addWidget(autoMatchProfileRB, 3, 0, 1, 7);
        // Spans two columns because column 0 is shared with the small load button on row 6; in one
        // column, the caption would widen that button's cell.
        profileLayout->addWidget(smartProfileRB, 4, 0, 1, 2);
        profileLayout->addWidget(leftParLabel, 4, 2);
        profileLayout->addWidget(smartProfileSettingsLabel, 4, 3);
        profileLayout->addWidget(rightParLabel, 4, 4);
        // The last column takes the spare width. Without this, the extra space would be shared
        // among the columns and pull the parentheses away from the link.
        profileLayout->setColumnStretch(6, 1);
        profileLayout->addWidget(useSpecifiedProfileRB, 5, 0, 1, 7);
        // Button and name field form one line under the radio button they belong to: the button in
        // column 0, the field across columns 1 to 6.
        profileLayout->addWidget(profileLoadBtn, 6, 0);
        profileLayout->addWidget(profileNameEdit, 6, 1, 1, 6);
        profileLayout->addWidget(autoFineTuneChBx, 7, 0, 1, 7);
        v->addWidget(profileGroupBox);

        presetGroupBox = make<QGroupBox>(defaultsTab, "presetGroupBox");
        gridLayout_3 = new QGridLayout(presetGroupBox);
        gridLayout_3->setObjectName("gridLayout_3");
        gridLayout = new QGridLayout;
        gridLayout->setObjectName("gridLayout");
        // The rows go into this inner grid; the outer one is installed on the box and holds just
        // this cell.
        gridLayout_3->addLayout(gridLayout, 0, 0);
        doNotLoadPresetRB = make<QRadioButton>(presetGroupBox, "doNotLoadPresetRB");
        // Starts checked along with doNotLoadProfileRB. Both can be checked at once because their
        // parents differ.
        doNotLoadPresetRB->setChecked(true);
        useSpecifiedPresetRB = make<QRadioButton>(presetGroupBox, "useSpecifiedPresetRB");
        presetLoadBtn = make<QToolButton>(presetGroupBox, "presetLoadBtn");
        presetLoadBtn->setIcon(QIcon(QStringLiteral(":/new/prefix1/PresetOpen.png")));
        presetNameEdit = make<FileNameEditWithPopup>(presetGroupBox, "presetNameEdit");
        gridLayout->addWidget(doNotLoadPresetRB, 0, 0, 1, 3);
        gridLayout->addItem(new QSpacerItem(0, 6), 1, 0);
        gridLayout->addWidget(useSpecifiedPresetRB, 2, 0, 1, 3);
        gridLayout->addWidget(presetLoadBtn, 3, 0);
        gridLayout->addWidget(presetNameEdit, 3, 1, 1, 2);
        // Column 2 is where the name field gets its extra width, since the field spans columns 1
        // and 2 and the button keeps its natural size.
        gridLayout->setColumnStretch(2, 1);
        v->addWidget(presetGroupBox);
        v->addStretch();
    }

    void setupProfiling()
    {
        profilingTab = page("profilingTab");
        auto* v = new QVBoxLayout(profilingTab);
        putImage2ProfileChBx = make<QCheckBox>(profilingTab, "putImage2ProfileChBx");
        // Both check boxes of this page start checked, as on the General page.
        putImage2ProfileChBx->setChecked(true);
        showWarningsChBx = make<QCheckBox>(profilingTab, "showWarningsChBx");
        showWarningsChBx->setChecked(true);
        smartProfileGroupBox = make<QGroupBox>(profilingTab, "smartProfileGroupBox");
        auto* sv = new QVBoxLayout(smartProfileGroupBox);
        smartIntroLabel = make<QLabel>(smartProfileGroupBox, "smartIntroLabel");
        // The text is a long paragraph; without wrapping, it would force the whole dialog to the
        // width of one line.
        smartIntroLabel->setWordWrap(true);
        // Named like the buttons of the separate Smart Profile dialog, which shows the same three
        // choices. They stay unchecked here until the dialog sets one.
        smartAutoRB = make<QRadioButton>(smartProfileGroupBox, "smartAutoRB");
        smartPreferAPRB = make<QRadioButton>(smartProfileGroupBox, "smartPreferAPRB");
        smartPreferAMRB = make<QRadioButton>(smartProfileGroupBox, "smartPreferAMRB");
        sv->addWidget(smartIntroLabel);
        sv->addWidget(smartAutoRB);
        sv->addWidget(smartPreferAPRB);
        sv->addWidget(smartPreferAMRB);
        v->addWidget(putImage2ProfileChBx);
        v->addWidget(showWarningsChBx);
        v->addWidget(smartProfileGroupBox);
        v->addStretch();
    }

    // Builds one line of the matching grid: caption, slider and level word. The three pointers are
    // passed by reference so that the caller's fields receive the new widgets.
    // matchingParametersGroupBox must already exist, since it becomes their parent. formValue is a
    // level from 0 to 3 and has to match the word that retranslateUi() puts into the value label.
    void priorityRow(QGridLayout* grid, int row, QLabel*& name, const char* nameId, QSlider*& slider,
                     const char* sliderId, int formValue, QLabel*& value, const char* valueId)
    {
        QWidget* parent = matchingParametersGroupBox;
        name = make<QLabel>(parent, nameId);
        // Caption and value label have the same height of 22, so the rows of the left and right
        // grids line up.
        name->setFixedHeight(22);
        slider = prioritySlider(parent, sliderId, 3, formValue);
        value = make<QLabel>(parent, valueId);
        // A fixed width keeps the slider from changing length when the word changes, for example
        // from High to Ignore.
        value->setFixedSize(40, 22);
        grid->addWidget(name, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(value, row, 2);
    }

    void setupMatching()
    {
        matchingTab = page("matchingTab");
        auto* v = new QVBoxLayout(matchingTab);
        profileMatchingGroupBox = make<QGroupBox>(matchingTab, "profileMatchingGroupBox");
        profileMatchFldLayout = new QGridLayout(profileMatchingGroupBox);
        profileMatchFldLayout->setObjectName("profileMatchFldLayout");
        profileMatchFldSpecificRB = make<QRadioButton>(profileMatchingGroupBox, "profileMatchFldSpecificRB");
        // The folder choice starts on the specific folder; the button for the folders of the input
        // images shares the parent and is cleared by it.
        profileMatchFldSpecificRB->setChecked(true);
        profileMatchingDirEdit = make<DirEdit>(profileMatchingGroupBox, "profileMatchingDirEdit");
        resetMatchingProfilesDir = make<QToolButton>(profileMatchingGroupBox, "resetMatchingProfilesDir");
        // Same minimum width as the reset buttons on the Folders page.
        resetMatchingProfilesDir->setMinimumWidth(47);
        profileMatchFldImageRB = make<QRadioButton>(profileMatchingGroupBox, "profileMatchFldImageRB");
        profileMatchFldLayout->addWidget(profileMatchFldSpecificRB, 0, 0, 1, 3);
        // A fixed 10 pixel column that indents the folder field, so that it reads as part of the
        // radio button above it. The radio buttons span all three columns and are not indented.
        profileMatchFldLayout->addItem(new QSpacerItem(10, 0, QSizePolicy::Fixed), 1, 0);
        profileMatchFldLayout->addWidget(profileMatchingDirEdit, 1, 1);
        profileMatchFldLayout->addWidget(resetMatchingProfilesDir, 1, 2);
        profileMatchFldLayout->addWidget(profileMatchFldImageRB, 2, 0, 1, 3);
        // The folder field alone grows with the dialog; indent and reset button keep their size.
        profileMatchFldLayout->setColumnStretch(1, 1);
        v->addWidget(profileMatchingGroupBox);

        matchingParametersGroupBox = make<QGroupBox>(matchingTab, "matchingParametersGroupBox");
        auto* h = new QHBoxLayout(matchingParametersGroupBox);
        // Both grids start without a parent and are adopted by the horizontal layout further down.
        // Their widgets can be added before that because priorityRow() already parents them to the
        // group box.
        auto* left = new QGridLayout;
        auto* right = new QGridLayout;
        // The left column holds the criteria that count from the start: device name at 3, then ISO
        // and compression at 2.
        priorityRow(left, 0, L1, "L1", matchingDevNameTrBar, "matchingDevNameTrBar", 3, matchingDevNameLabel,
                    "matchingDevNameLabel");
        priorityRow(left, 1, L2, "L2", matchingISOTrBar, "matchingISOTrBar", 2, matchingISOLabel, "matchingISOLabel");
        priorityRow(left, 2, L10, "L10", matchingCompressionTrBar, "matchingCompressionTrBar", 2,
                    matchingCompressionLabel, "matchingCompressionLabel");
        // The right column starts at 0, shown as Ignore, for its three criteria.
        priorityRow(right, 0, L3, "L3", matchingResolutionTrBar, "matchingResolutionTrBar", 0,
                    matchingResolutionLabel, "matchingResolutionLabel");
        priorityRow(right, 1, L13, "L13", matchingSharpnessTrBar, "matchingSharpnessTrBar", 0,
                    matchingSharpnessLabel, "matchingSharpnessLabel");
        priorityRow(right, 2, L11, "L11", matchingExposureTrBar, "matchingExposureTrBar", 0, matchingExposureLabel,
                    "matchingExposureLabel");
        line = make<VerticalLine>(matchingParametersGroupBox, "line");
        line->setFixedWidth(8);
        // Added in the order left grid, line, right grid, which is their order on screen.
        h->addLayout(left);
        h->addWidget(line);
        h->addLayout(right);
        v->addWidget(matchingParametersGroupBox);
        v->addStretch();
    }

    void setupFiltration()
    {
        filtrationTab = page("filtrationTab");
        filtrationGridLayout = new QGridLayout(filtrationTab);
        filtrationGridLayout->setObjectName("filtrationGridLayout");
        filtQueueBx = make<QGroupBox>(filtrationTab, "filtQueueBx");
        auto* qv = new QVBoxLayout(filtQueueBx);
        autoRstQueueChBox = make<QCheckBox>(filtQueueBx, "autoRstQueueChBox");
        qv->addWidget(autoRstQueueChBox);
        qv->addStretch();
        queuePriorityBx = make<QGroupBox>(filtrationTab, "queuePriorityBx");
        auto* pv = new QVBoxLayout(queuePriorityBx);
        // Range 0 to 2 with 1 as the start, which stands over the Below label.
        priorityTrack = prioritySlider(queuePriorityBx, "priorityTrack", 2, 1);
        pv->addWidget(priorityTrack);
        auto* labels = new QHBoxLayout;
        idleLabel = make<QLabel>(queuePriorityBx, "idleLabel");
        belowLabel = make<QLabel>(queuePriorityBx, "belowLabel");
        normalLabel = make<QLabel>(queuePriorityBx, "normalLabel");
        // Three labels of equal width with equal stretches between them put the middle label under
        // the middle of the slider. Unequal widths would shift it. The outer labels are aligned to
        // the slider's ends: left by default for the first, right for the last.
        idleLabel->setFixedWidth(45);
        belowLabel->setFixedWidth(45);
        belowLabel->setAlignment(Qt::AlignCenter);
        normalLabel->setFixedWidth(45);
        normalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        labels->addWidget(idleLabel);
        labels->addStretch();
        labels->addWidget(belowLabel);
        labels->addStretch();
        labels->addWidget(normalLabel);
        pv->addLayout(labels);
        pv->addStretch();
        filtrationGridLayout->addWidget(filtQueueBx, 0, 0);
        filtrationGridLayout->addWidget(queuePriorityBx, 0, 1);
        // The expanding spacer and the row stretch give the spare height to row 1, so the two
        // boxes in row 0 keep to the top of the page.
        filtrationGridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
        filtrationGridLayout->setRowStretch(1, 1);
    }

    // Adds a caption and, below it, a folder field with its reset button. The pointers are
    // references to the form's fields, and foldersTab must be set first because it is the parent
    // of all three widgets. The button is not connected to the field here.
    void folderRow(QVBoxLayout* v, QLabel*& label, const char* labelId, DirEdit*& edit, const char* editId,
                   QToolButton*& reset, const char* resetId)
    {
        label = make<QLabel>(foldersTab, labelId);
        edit = make<DirEdit>(foldersTab, editId);
        reset = make<QToolButton>(foldersTab, resetId);
        reset->setMinimumWidth(47);
        auto* row = new QHBoxLayout;
        // Stretch 1 lets the field take the full width that the reset button leaves.
        row->addWidget(edit, 1);
        row->addWidget(reset);
        v->addWidget(label);
        v->addLayout(row);
    }

    void setupFolders()
    {
        foldersTab = page("foldersTab");
        auto* v = new QVBoxLayout(foldersTab);
        // The rows appear in the order of these calls: profiles, presets, temporary files. The
        // focus chain in setTabOrder() follows the same order.
        folderRow(v, Label8, "Label8", profileEdit, "profileEdit", resetProfileDirButton, "resetProfileDirButton");
        folderRow(v, Label9, "Label9", presetEdit, "presetEdit", resetPresetDirButton, "resetPresetDirButton");
        folderRow(v, tempFldLb, "tempFldLb", tempEdit, "tempEdit", resetTempButton, "resetTempButton");
        v->addStretch();
    }

    void setupOutput()
    {
        outputTab = page("outputTab");
        auto* h = new QHBoxLayout(outputTab);
        auto* v = new QVBoxLayout;
        h->addLayout(v);
        saveSettingsBox = make<QGroupBox>(outputTab, "saveSettingsBox");
        auto* sv = new QVBoxLayout(saveSettingsBox);
        overwriteFilesChkBx = make<QCheckBox>(saveSettingsBox, "overwriteFilesChkBx");
        keepExifChBx = make<QCheckBox>(saveSettingsBox, "keepExifChBx");
        // The only check box on this page that starts checked; overwriting, timestamps, auto save
        // and auto remove start off.
        keepExifChBx->setChecked(true);
        preserveTimestampChkBx = make<QCheckBox>(saveSettingsBox, "preserveTimestampChkBx");
        sv->addWidget(overwriteFilesChkBx);
        sv->addWidget(keepExifChBx);
        sv->addWidget(preserveTimestampChkBx);

        // Has no parent until sv->addLayout() below adopts it; that call also fixes its place
        // between the check boxes above and auto save below.
        outputGridLayout = new QGridLayout;
        outputGridLayout->setObjectName("outputGridLayout");
        outputGridLayout->setHorizontalSpacing(48);
        Label5 = make<QLabel>(saveSettingsBox, "Label5");
        outputImageTypeCombo = make<QComboBox>(saveSettingsBox, "outputImageTypeCombo");
        Label7 = make<QLabel>(saveSettingsBox, "Label7");
        filteredImageSuffixEdit = make<QLineEdit>(saveSettingsBox, "filteredImageSuffixEdit");
        // Captions go in row 0 and their controls in row 1, so each control stands under its own
        // caption.
        outputGridLayout->addWidget(Label5, 0, 0);
        outputGridLayout->addWidget(Label7, 0, 1);
        outputGridLayout->addWidget(outputImageTypeCombo, 1, 0);
        outputGridLayout->addWidget(filteredImageSuffixEdit, 1, 1);
        sv->addLayout(outputGridLayout);

        autoSaveOutputChBx = make<QCheckBox>(saveSettingsBox, "autoSaveOutputChBx");
        sv->addWidget(autoSaveOutputChBx);

        outputFolderGroupBox = make<QGroupBox>(saveSettingsBox, "outputFolderGroupBox");
        auto* fv = new QGridLayout(outputFolderGroupBox);
        // These two exclude each other through their shared box. Neither is checked, so the folder
        // choice is undefined until options are loaded.
        outputToSourceFolderRB = make<QRadioButton>(outputFolderGroupBox, "outputToSourceFolderRB");
        outputToSpecifiedFolderRB = make<QRadioButton>(outputFolderGroupBox, "outputToSpecifiedFolderRB");
        outputFolderEdit = make<DirEdit>(outputFolderGroupBox, "outputFolderEdit");
        fv->addWidget(outputToSourceFolderRB, 0, 0, 1, 2);
        fv->addWidget(outputToSpecifiedFolderRB, 1, 0, 1, 2);
        // The same 10 pixel indent as on the Matching page, here under the second radio button, to
        // which the folder field belongs.
        fv->addItem(new QSpacerItem(10, 0, QSizePolicy::Fixed), 2, 0);
        fv->addWidget(outputFolderEdit, 2, 1);
        fv->setColumnStretch(1, 1);
        sv->addWidget(outputFolderGroupBox);

        outputFileFormatGroupBox = make<QGroupBox>(saveSettingsBox, "outputFileFormatGroupBox");
        outputFileFormatGridLayout = new QGridLayout(outputFileFormatGroupBox);
        outputFileFormatGridLayout->setObjectName("outputFileFormatGridLayout");
        // Same gap as in outputGridLayout above, so both two-column areas of the box are spaced
        // alike.
        outputFileFormatGridLayout->setHorizontalSpacing(48);
        formatLabel = make<QLabel>(outputFileFormatGroupBox, "formatLabel");
        defOutputFormatCombo = make<QComboBox>(outputFileFormatGroupBox, "defOutputFormatCombo");
        auto* formatRow = new QHBoxLayout;
        formatRow->addWidget(formatLabel);
        // The combo box takes the spare width of its half and the caption keeps its own.
        formatRow->addWidget(defOutputFormatCombo, 1);
        outputFormatParamsStackedWidget = make<QStackedWidget>(outputFileFormatGroupBox, "outputFormatParamsStackedWidget");
        // Having the stacked widget as parent does not make this a page yet; that happens with
        // addWidget() below, and its order sets the page indexes.
        emptyPage = make<QWidget>(outputFormatParamsStackedWidget, "emptyPage");
        dummyLabel = make<QLabel>(emptyPage, "dummyLabel");
        jpegQualityPage = make<QWidget>(outputFormatParamsStackedWidget, "jpegQualityPage");
        auto* jh = new QHBoxLayout(jpegQualityPage);
        // Without margins the row stays level with the format row next to it and the page needs no
        // more height than its controls.
        jh->setContentsMargins(0, 0, 0, 0);
        jpegQualityLabel = make<QLabel>(jpegQualityPage, "jpegQualityLabel");
        jpegQualityLabel->setFixedSize(45, 22);
        jpegQualitySlider = make<PreciseSlider>(jpegQualityPage, "jpegQualitySlider");
        jpegQualitySlider->setOrientation(Qt::Horizontal);
        // Quality is offered from 50 to 100 in steps of 1, so lower values cannot be chosen here.
        // It starts at 95, the number the label beside it is given.
        jpegQualitySlider->setPreciseMinimum(50);
        jpegQualitySlider->setPreciseMaximum(100);
        jpegQualitySlider->setPreciseStep(1);
        jpegQualitySlider->setPageStep(5);
        jpegQualitySlider->setTickInterval(5);
        jpegQualitySlider->setTickPosition(QSlider::TicksBelow);
        jpegQualitySlider->setPreciseValue(95);
        jpegQualityValLabel = make<QLabel>(jpegQualityPage, "jpegQualityValLabel");
        // Fixed at 25 pixels so that the slider keeps its length when the number goes from two
        // digits to three at 100.
        jpegQualityValLabel->setFixedSize(25, 22);
        jh->addWidget(jpegQualityLabel);
        jh->addWidget(jpegQualitySlider, 1);
        jh->addWidget(jpegQualityValLabel);
        pngCompressionPage = make<QWidget>(outputFormatParamsStackedWidget, "pngCompressionPage");
        auto* ph = new QHBoxLayout(pngCompressionPage);
        ph->setContentsMargins(0, 0, 0, 0);
        pngCompressionLabel = make<QLabel>(pngCompressionPage, "pngCompressionLabel");
        // Allowed to be wider than the quality caption, up to 85 pixels, because its word is
        // longer; the slider gets what remains.
        pngCompressionLabel->setMinimumSize(45, 22);
        pngCompressionLabel->setMaximumSize(85, 22);
        pngCompressionSlider = make<PreciseSlider>(pngCompressionPage, "pngCompressionSlider");
        pngCompressionSlider->setOrientation(Qt::Horizontal);
        // Ten levels, 0 to 9, one per step, starting at 6.
        pngCompressionSlider->setPreciseMinimum(0);
        pngCompressionSlider->setPreciseMaximum(9);
        pngCompressionSlider->setPreciseStep(1);
        pngCompressionSlider->setPageStep(1);
        pngCompressionSlider->setTickInterval(1);
        pngCompressionSlider->setTickPosition(QSlider::TicksBelow);
        pngCompressionSlider->setPreciseValue(6);
        pngCompressionValLabel = make<QLabel>(pngCompressionPage, "pngCompressionValLabel");
        pngCompressionValLabel->setFixedSize(25, 22);
        ph->addWidget(pngCompressionLabel);
        ph->addWidget(pngCompressionSlider, 1);
        ph->addWidget(pngCompressionValLabel);
        // These three calls define the indexes: empty 0, JPEG 1, PNG 2. Code that switches pages
        // by number depends on this order.
        outputFormatParamsStackedWidget->addWidget(emptyPage);
        outputFormatParamsStackedWidget->addWidget(jpegQualityPage);
        outputFormatParamsStackedWidget->addWidget(pngCompressionPage);
        // Shows the JPEG page, which agrees with the format list, where JPEG is the first entry
        // and so the current one once the list is filled.
        outputFormatParamsStackedWidget->setCurrentIndex(1);
        outputFileFormatGridLayout->addLayout(formatRow, 0, 0);
        outputFileFormatGridLayout->addWidget(outputFormatParamsStackedWidget, 0, 1);
        sv->addWidget(outputFileFormatGroupBox);

        autoRemoveTaskChBx = make<QCheckBox>(saveSettingsBox, "autoRemoveTaskChBx");
        sv->addWidget(autoRemoveTaskChBx);
        v->addWidget(saveSettingsBox);

        // A separate container below the settings box, without margins so that its check box adds
        // no extra spacing of its own.
        widget = make<QWidget>(outputTab, "widget");
        auto* wv = new QVBoxLayout(widget);
        wv->setContentsMargins(0, 0, 0, 0);
        alwaysUseTheseSettingsChBox = make<QCheckBox>(widget, "alwaysUseTheseSettingsChBox");
        wv->addWidget(alwaysUseTheseSettingsChBox);
        v->addWidget(widget);
        v->addStretch();
    }

    // Links the controls of the pages into one keyboard order. It needs them created and inside
    // the dialog, so it has to stay the last step of setupUi().
    void setTabOrder(QDialog* dialog)
    {
        // Follows the tabs from General to Output and, within a page, the order on screen. The tab
        // widget and the button box close the chain. A new control should be entered at its place
        // here, or Tab will reach it in creation order instead.
        QWidget* chain[] = {autoZoomToFitChBx, showHintsChBx, splashScreenChBx, doNotLoadProfileRB,
                            autoBuildProfileRB, autoMatchProfileRB, smartProfileRB, useSpecifiedProfileRB,
                            profileLoadBtn, autoFineTuneChBx, doNotLoadPresetRB, useSpecifiedPresetRB, presetLoadBtn,
                            putImage2ProfileChBx, showWarningsChBx, smartAutoRB, smartPreferAPRB, smartPreferAMRB,
                            profileMatchFldSpecificRB, profileMatchingDirEdit, resetMatchingProfilesDir,
                            profileMatchFldImageRB, matchingDevNameTrBar, matchingISOTrBar,
                            matchingCompressionTrBar, matchingResolutionTrBar, matchingSharpnessTrBar,
                            matchingExposureTrBar, autoRstQueueChBox, priorityTrack, profileEdit,
                            resetProfileDirButton, presetEdit, resetPresetDirButton, tempEdit, resetTempButton,
                            overwriteFilesChkBx, keepExifChBx, preserveTimestampChkBx, outputImageTypeCombo,
                            filteredImageSuffixEdit, autoSaveOutputChBx, outputToSourceFolderRB,
                            outputToSpecifiedFolderRB, outputFolderEdit, defOutputFormatCombo, jpegQualitySlider,
                            pngCompressionSlider, autoRemoveTaskChBx, alwaysUseTheseSettingsChBox,
                            optionsPageControl, buttonBox};
        // Counted from the array itself, so entries can be added without adjusting a number.
        const int n = int(sizeof(chain) / sizeof(chain[0]));
        // Each call puts the second widget right after the first, so the pairs must be linked from
        // front to back. The 52 entries give 51 calls; the condition i + 1 < n ends the loop at i
        // = 50, which keeps chain[i + 1] within the array.
        for (int i = 0; i + 1 < n; ++i)
            QWidget::setTabOrder(chain[i], chain[i + 1]);
        (void)dialog;
    }
};
