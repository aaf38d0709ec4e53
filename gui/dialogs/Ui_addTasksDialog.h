/*
 * Builds a two-column batch dialog: an image tree with preview and metadata on the left, noise
 * profile, preset and output settings on the right, and an OK/Cancel row below. setupUi() creates
 * the widgets from the outside in, because each one needs its parent to exist, then calls
 * retranslateUi() for the texts, connects the button box and sets the tab order. The small
 * templates and helpers at the end create, name and style the widgets. The only signals connected
 * here are the two of the button box, so reactions between the controls, such as showing the
 * parameters of the chosen format, belong to the user of the form.
 */
#pragma once
// The form of the add-tasks (batch) dialog, built in code.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QCheckBox>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "queue/ImageTreeView.h"
#include "widgets/DirEdit.h"
#include "widgets/FileNameEditWithPopup.h"
#include "widgets/LinkLabel.h"
#include "widgets/PreciseSlider.h"
#include "widgets/PreviewFrame.h"

// A plain holder of pointers, not a dialog itself. It has no destructor because every widget and
// layout ends up owned by the dialog given to setupUi(); the members must not be used before that
// call or after the dialog is gone.
class Ui_addTasksDialog {
public:
    QVBoxLayout* dialogLayout;
    QFrame* contentsFrame;
    QHBoxLayout* contentsLayout;
    QWidget* leftWidget;
    QHBoxLayout* leftLayout;
    QGroupBox* inputImagesGroupBox;
    QVBoxLayout* inputImagesLayout;
    ImageTreeView* inputImagesTreeView;
    QLabel* checkedCountLabel;
    QGroupBox* thumbnailGroupBox;
    QVBoxLayout* thumbnailLayout;
    QLabel* previewLabel;
    PreviewFrame* thumbFrame;
    QLabel* thumbStatusLabel;
    QLabel* exifLabel;
    QTextEdit* exifEdit;
    QWidget* rightWidget;
    QVBoxLayout* rightLayout;
    QGroupBox* profileGroupBox;
    QVBoxLayout* profileLayout;
    QRadioButton* doNotLoadProfileRB;
    QRadioButton* autoBuildProfileRB;
    QRadioButton* autoMatchProfileRB;
    QRadioButton* smartProfileRB;
    QLabel* leftParLabel;
    LinkLabel* smartProfileSettingsLinkLabel;
    QLabel* rightParLabel;
    QRadioButton* useSpecifiedProfileRB;
    QToolButton* profileLoadBtn;
    FileNameEditWithPopup* profileNameEdit;
    // Wraps the fine-tune check box together with its 4-pixel top margin, so hiding this one
    // widget removes both from the profile group.
    QWidget* autoFineTuneWidget;
    QCheckBox* autoFineTuneChBx;
    QGroupBox* presetGroupBox;
    QVBoxLayout* presetLayout;
    QRadioButton* doNotLoadPresetRB;
    QRadioButton* useSpecifiedPresetRB;
    QToolButton* presetLoadBtn;
    FileNameEditWithPopup* presetNameEdit;
    QGroupBox* outputGroupBox;
    QVBoxLayout* outputLayout;
    QLabel* bitdepthLabel;
    QComboBox* outputImageTypeCombo;
    QRadioButton* dontAutoSaveRB;
    QRadioButton* outputToSourceFolderRB;
    QRadioButton* outputToSpecifiedFolderRB;
    DirEdit* outputFolderEdit;
    QLabel* formatLabel;
    QComboBox* defOutputFormatCombo;
    // Page numbers follow the order of the addWidget() calls: 0 is emptyPage, 1 is
    // jpegQualityPage, 2 is pngCompressionPage. They differ from the positions in
    // defOutputFormatCombo, where JPEG is 0 and PNG is 2, so a combo index can't be passed on as a
    // page index without a mapping.
    QStackedWidget* outputFormatParamsStackedWidget;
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
    QHBoxLayout* buttonBoxLayout;
    // This and rightBottomCornerWidget are empty and equally wide, so they reserve the same room
    // on both sides and keep the buttons centred in the dialog.
    QWidget* leftBottomCornerWidget;
    QDialogButtonBox* buttonBox;
    QWidget* rightBottomCornerWidget;

    // Call it once for a dialog that has no layout yet, as a widget takes only one. The order of
    // steps matters: parents come before children, and retranslateUi() and the tab order come last
    // because they dereference the finished widgets.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("addTasksDialog");
        dialog->resize(1002, 693);
        dialogLayout = new QVBoxLayout(dialog);
        dialogLayout->setContentsMargins(0, 0, 0, 0);

        contentsFrame = make<QFrame>(dialog, "contentsFrame");
        contentsFrame->setFrameShape(QFrame::Panel);
        contentsFrame->setFrameShadow(QFrame::Raised);
        contentsLayout = new QHBoxLayout(contentsFrame);
        contentsLayout->setContentsMargins(8, 8, 8, 8);
        // Stretch 1 gives the frame the extra height when the dialog grows; the button row added
        // later has no stretch and keeps its own height.
        dialogLayout->addWidget(contentsFrame, 1);

        // Left: the browser and the current image's information.
        leftWidget = make<QWidget>(contentsFrame, "leftWidget");
        leftWidget->setMinimumWidth(100);
        leftLayout = new QHBoxLayout(leftWidget);
        leftLayout->setContentsMargins(0, 0, 0, 0);
        // Extra width goes to this column, since it has the stretch factor and the right column is
        // fixed at 245 pixels.
        contentsLayout->addWidget(leftWidget, 1);

        inputImagesGroupBox = boldGroupBox(leftWidget, "inputImagesGroupBox");
        inputImagesLayout = new QVBoxLayout(inputImagesGroupBox);
        inputImagesTreeView = make<ImageTreeView>(inputImagesGroupBox, "inputImagesTreeView");
        inputImagesTreeView->setMinimumWidth(500);
        // The tree sits in a bold group box and inherits its bold font. Clearing bold on a copy
        // gives the regular font that is reused for the children of all the group boxes below; a
        // child that is not given it shows bold text.
        QFont normal = inputImagesTreeView->font();
        normal.setBold(false);
        inputImagesTreeView->setFont(normal);
        inputImagesTreeView->setAlternatingRowColors(true);
        inputImagesTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Lets the view measure one row and assume that height for the rest, which keeps long
        // lists fast. It holds only while all rows are equally high, so don't add taller rows
        // without removing this.
        inputImagesTreeView->setUniformRowHeights(true);
        // Makes header clicks sort the rows and also sorts at once by the header's current sort
        // column, so rows don't stay in the order in which they were added.
        inputImagesTreeView->setSortingEnabled(true);
        inputImagesTreeView->setAllColumnsShowFocus(true);
        inputImagesLayout->addWidget(inputImagesTreeView);
        checkedCountLabel = make<QLabel>(inputImagesGroupBox, "checkedCountLabel");
        checkedCountLabel->setFont(normal);
        inputImagesLayout->addWidget(checkedCountLabel);
        leftLayout->addWidget(inputImagesGroupBox, 1);

        thumbnailGroupBox = boldGroupBox(leftWidget, "thumbnailGroupBox");
        thumbnailGroupBox->setFixedWidth(180);
        thumbnailLayout = new QVBoxLayout(thumbnailGroupBox);
        previewLabel = make<QLabel>(thumbnailGroupBox, "previewLabel");
        previewLabel->setFont(normal);
        thumbnailLayout->addWidget(previewLabel);
        thumbFrame = make<PreviewFrame>(thumbnailGroupBox, "thumbFrame");
        thumbFrame->setMinimumSize(160, 120);
        thumbFrame->setFrameShape(QFrame::Panel);
        thumbFrame->setFrameShadow(QFrame::Sunken);
        // A local pointer is enough here: passing the frame to the constructor installs the layout
        // on it, and the frame then owns it. The same goes for the other page and row layouts that
        // have no member.
        auto* thumbFrameLayout = new QVBoxLayout(thumbFrame);
        // The label is a child of the preview frame and is laid out inside it, so its centred text
        // appears within the preview area itself.
        thumbStatusLabel = make<QLabel>(thumbFrame, "thumbStatusLabel");
        thumbStatusLabel->setAlignment(Qt::AlignCenter);
        thumbStatusLabel->setFont(normal);
        thumbFrameLayout->addWidget(thumbStatusLabel);
        thumbnailLayout->addWidget(thumbFrame);
        exifLabel = make<QLabel>(thumbnailGroupBox, "exifLabel");
        exifLabel->setFont(normal);
        thumbnailLayout->addWidget(exifLabel);
        exifEdit = make<QTextEdit>(thumbnailGroupBox, "exifEdit");
        exifEdit->setReadOnly(true);
        exifEdit->setFont(normal);
        // The metadata box has the only stretch in this group, so it takes the height left over
        // while the preview and the captions keep theirs.
        thumbnailLayout->addWidget(exifEdit, 1);
        leftLayout->addWidget(thumbnailGroupBox);

        // Right: the processing settings.
        rightWidget = make<QWidget>(contentsFrame, "rightWidget");
        rightWidget->setFixedWidth(245);
        rightLayout = new QVBoxLayout(rightWidget);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        rightLayout->setSpacing(8);
        contentsLayout->addWidget(rightWidget);

        profileGroupBox = boldGroupBox(rightWidget, "profileGroupBox");
        profileLayout = new QVBoxLayout(profileGroupBox);
        profileLayout->setSpacing(2);
        doNotLoadProfileRB = radio(profileGroupBox, "doNotLoadProfileRB", normal);
        // Qt keeps one button checked among radio buttons with the same parent, but it doesn't
        // choose the first one. Checking this here ensures that the group starts with a definite
        // choice.
        doNotLoadProfileRB->setChecked(true);
        profileLayout->addWidget(doNotLoadProfileRB);
        autoBuildProfileRB = radio(profileGroupBox, "autoBuildProfileRB", normal);
        profileLayout->addWidget(autoBuildProfileRB);
        autoMatchProfileRB = radio(profileGroupBox, "autoMatchProfileRB", normal);
        profileLayout->addWidget(autoMatchProfileRB);
        // No spacing, because the button, bracket, link and bracket must read as one phrase. The
        // gap before the opening bracket comes from the space in its text, " (".
        auto* smartRow = new QHBoxLayout();
        smartRow->setSpacing(0);
        // The button is placed in a nested row, yet its parent is still the group box. Exclusivity
        // goes by parent widget and not by layout, so it stays in one set with the other four
        // profile choices; giving the row a container widget of its own would break that.
        smartProfileRB = radio(profileGroupBox, "smartProfileRB", normal);
        smartRow->addWidget(smartProfileRB);
        // The brackets are labels of their own so that the underline and the hand cursor cover the
        // link text alone.
        leftParLabel = make<QLabel>(profileGroupBox, "leftParLabel");
        leftParLabel->setFont(normal);
        smartRow->addWidget(leftParLabel);
        smartProfileSettingsLinkLabel = make<LinkLabel>(profileGroupBox, "smartProfileSettingsLinkLabel");
        QFont link = normal;
        link.setUnderline(true);
        smartProfileSettingsLinkLabel->setFont(link);
        smartProfileSettingsLinkLabel->setCursor(Qt::PointingHandCursor);
        smartRow->addWidget(smartProfileSettingsLinkLabel);
        rightParLabel = make<QLabel>(profileGroupBox, "rightParLabel");
        rightParLabel->setFont(normal);
        smartRow->addWidget(rightParLabel);
        // Takes up the rest of the row, so the pieces stay packed against the left edge instead of
        // spreading apart.
        smartRow->addStretch(1);
        profileLayout->addLayout(smartRow);
        useSpecifiedProfileRB = radio(profileGroupBox, "useSpecifiedProfileRB", normal);
        profileLayout->addWidget(useSpecifiedProfileRB);
        auto* profileRow = new QHBoxLayout();
        // The left margin of 18 pixels indents the field and its button, showing that they belong
        // to the radio button above.
        profileRow->setContentsMargins(18, 0, 0, 0);
        profileNameEdit = make<FileNameEditWithPopup>(profileGroupBox, "profileNameEdit");
        profileNameEdit->setFont(normal);
        profileRow->addWidget(profileNameEdit, 1);
        profileLoadBtn = make<QToolButton>(profileGroupBox, "profileLoadBtn");
        // The path points into Qt's compiled-in resources. If the picture isn't there the icon
        // draws nothing, and the tool button falls back to its text "..." from retranslateUi().
        profileLoadBtn->setIcon(QIcon(QStringLiteral(":/new/prefix1/ProfileOpen.png")));
        profileRow->addWidget(profileLoadBtn);
        profileLayout->addLayout(profileRow);
        autoFineTuneWidget = make<QWidget>(profileGroupBox, "autoFineTuneWidget");
        auto* fineTuneLayout = new QHBoxLayout(autoFineTuneWidget);
        fineTuneLayout->setContentsMargins(0, 4, 0, 0);
        autoFineTuneChBx = make<QCheckBox>(autoFineTuneWidget, "autoFineTuneChBx");
        autoFineTuneChBx->setFont(normal);
        fineTuneLayout->addWidget(autoFineTuneChBx);
        profileLayout->addWidget(autoFineTuneWidget);
        rightLayout->addWidget(profileGroupBox);

        presetGroupBox = boldGroupBox(rightWidget, "presetGroupBox");
        presetLayout = new QVBoxLayout(presetGroupBox);
        presetLayout->setSpacing(2);
        // These two buttons have presetGroupBox as parent, so they form an exclusive set apart
        // from the profile choices and need a default of their own.
        doNotLoadPresetRB = radio(presetGroupBox, "doNotLoadPresetRB", normal);
        doNotLoadPresetRB->setChecked(true);
        presetLayout->addWidget(doNotLoadPresetRB);
        useSpecifiedPresetRB = radio(presetGroupBox, "useSpecifiedPresetRB", normal);
        presetLayout->addWidget(useSpecifiedPresetRB);
        auto* presetRow = new QHBoxLayout();
        presetRow->setContentsMargins(18, 0, 0, 0);
        presetNameEdit = make<FileNameEditWithPopup>(presetGroupBox, "presetNameEdit");
        presetNameEdit->setFont(normal);
        presetRow->addWidget(presetNameEdit, 1);
        presetLoadBtn = make<QToolButton>(presetGroupBox, "presetLoadBtn");
        presetLoadBtn->setIcon(QIcon(QStringLiteral(":/new/prefix1/PresetOpen.png")));
        presetRow->addWidget(presetLoadBtn);
        presetLayout->addLayout(presetRow);
        rightLayout->addWidget(presetGroupBox);

        outputGroupBox = boldGroupBox(rightWidget, "outputGroupBox");
        outputLayout = new QVBoxLayout(outputGroupBox);
        outputLayout->setSpacing(2);
        auto* bitdepthRow = new QHBoxLayout();
        bitdepthLabel = make<QLabel>(outputGroupBox, "bitdepthLabel");
        bitdepthLabel->setFont(normal);
        bitdepthRow->addWidget(bitdepthLabel);
        // Gets a width, a font and a tooltip in this class but no entries, so it is empty after
        // setupUi(). The user of the form must fill it before reading a selection.
        outputImageTypeCombo = make<QComboBox>(outputGroupBox, "outputImageTypeCombo");
        outputImageTypeCombo->setFixedWidth(140);
        outputImageTypeCombo->setFont(normal);
        bitdepthRow->addWidget(outputImageTypeCombo);
        bitdepthRow->addStretch(1);
        outputLayout->addLayout(bitdepthRow);
        dontAutoSaveRB = radio(outputGroupBox, "dontAutoSaveRB", normal);
        // The starting choice writes no files by itself; saving to a folder takes a deliberate
        // change by the user.
        dontAutoSaveRB->setChecked(true);
        outputLayout->addWidget(dontAutoSaveRB);
        outputToSourceFolderRB = radio(outputGroupBox, "outputToSourceFolderRB", normal);
        outputLayout->addWidget(outputToSourceFolderRB);
        outputToSpecifiedFolderRB = radio(outputGroupBox, "outputToSpecifiedFolderRB", normal);
        outputLayout->addWidget(outputToSpecifiedFolderRB);
        auto* folderRow = new QHBoxLayout();
        // The 8-pixel margin and the 10-pixel fixed spacer that follows make 18 pixels, the same
        // indent as in the profile and preset rows. Change them together to keep the fields
        // aligned.
        folderRow->setContentsMargins(8, 0, 0, 0);
        folderRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
        outputFolderEdit = make<DirEdit>(outputGroupBox, "outputFolderEdit");
        outputFolderEdit->setFont(normal);
        folderRow->addWidget(outputFolderEdit, 1);
        outputLayout->addLayout(folderRow);
        auto* formatRow = new QHBoxLayout();
        formatRow->setContentsMargins(0, 4, 0, 0);
        formatLabel = make<QLabel>(outputGroupBox, "formatLabel");
        formatLabel->setFont(normal);
        formatRow->addWidget(formatLabel);
        defOutputFormatCombo = make<QComboBox>(outputGroupBox, "defOutputFormatCombo");
        defOutputFormatCombo->setFixedWidth(140);
        defOutputFormatCombo->setFont(normal);
        formatRow->addWidget(defOutputFormatCombo);
        formatRow->addStretch(1);
        outputLayout->addLayout(formatRow);

        outputFormatParamsStackedWidget = make<QStackedWidget>(outputGroupBox, "outputFormatParamsStackedWidget");
        // 22 pixels is also the height of the labels on the parameter pages, so the stack keeps
        // room for such a row even while the empty page is showing.
        outputFormatParamsStackedWidget->setMinimumHeight(22);
        // Added first, so it is page 0 and the one the stack shows at the start. It suits formats
        // without a parameter here, which are TIFF and BMP.
        emptyPage = make<QWidget>(outputFormatParamsStackedWidget, "emptyPage");
        auto* emptyLayout = new QHBoxLayout(emptyPage);
        emptyLayout->setContentsMargins(0, 0, 0, 0);
        dummyLabel = make<QLabel>(emptyPage, "dummyLabel");
        emptyLayout->addWidget(dummyLabel);
        outputFormatParamsStackedWidget->addWidget(emptyPage);
        jpegQualityPage = make<QWidget>(outputFormatParamsStackedWidget, "jpegQualityPage");
        auto* jpegLayout = new QHBoxLayout(jpegQualityPage);
        jpegLayout->setContentsMargins(0, 0, 0, 0);
        jpegQualityLabel = make<QLabel>(jpegQualityPage, "jpegQualityLabel");
        jpegQualityLabel->setFixedSize(45, 22);
        jpegQualityLabel->setFont(normal);
        jpegLayout->addWidget(jpegQualityLabel);
        jpegQualitySlider = make<PreciseSlider>(jpegQualityPage, "jpegQualitySlider");
        jpegQualitySlider->setOrientation(Qt::Horizontal);
        // The range is set before the value, so that the value falls inside the limits already in
        // force: 95 lies between 50 and 100. The same 95 is written as text in retranslateUi(), so
        // a new default has to be changed in both places.
        jpegQualitySlider->setPreciseMinimum(50);
        jpegQualitySlider->setPreciseMaximum(100);
        jpegQualitySlider->setPageStep(5);
        jpegQualitySlider->setPreciseValue(95);
        jpegQualitySlider->setTickPosition(QSlider::TicksAbove);
        jpegQualitySlider->setTickInterval(5);
        jpegLayout->addWidget(jpegQualitySlider, 1);
        jpegQualityValLabel = make<QLabel>(jpegQualityPage, "jpegQualityValLabel");
        // The fixed width keeps the slider from changing length when the number gains a digit, as
        // from 99 to 100.
        jpegQualityValLabel->setFixedSize(25, 22);
        jpegQualityValLabel->setAlignment(Qt::AlignCenter);
        jpegQualityValLabel->setFont(normal);
        jpegLayout->addWidget(jpegQualityValLabel);
        outputFormatParamsStackedWidget->addWidget(jpegQualityPage);
        pngCompressionPage = make<QWidget>(outputFormatParamsStackedWidget, "pngCompressionPage");
        auto* pngLayout = new QHBoxLayout(pngCompressionPage);
        pngLayout->setContentsMargins(0, 0, 0, 0);
        pngCompressionLabel = make<QLabel>(pngCompressionPage, "pngCompressionLabel");
        // Unlike the quality caption, fixed at 45 pixels, this one may grow to 85 to make room for
        // its longer text and for translations.
        pngCompressionLabel->setMinimumSize(45, 22);
        pngCompressionLabel->setMaximumSize(85, 22);
        pngCompressionLabel->setFont(normal);
        pngLayout->addWidget(pngCompressionLabel);
        pngCompressionSlider = make<PreciseSlider>(pngCompressionPage, "pngCompressionSlider");
        pngCompressionSlider->setOrientation(Qt::Horizontal);
        // The levels are 0 to 9 with a page step and tick interval of 1, starting at 6. As with
        // the JPEG quality, the starting number is repeated as text in retranslateUi().
        pngCompressionSlider->setPreciseMinimum(0);
        pngCompressionSlider->setPreciseMaximum(9);
        pngCompressionSlider->setPageStep(1);
        pngCompressionSlider->setPreciseValue(6);
        pngCompressionSlider->setTickPosition(QSlider::TicksAbove);
        pngCompressionSlider->setTickInterval(1);
        pngLayout->addWidget(pngCompressionSlider, 1);
        pngCompressionValLabel = make<QLabel>(pngCompressionPage, "pngCompressionValLabel");
        pngCompressionValLabel->setFixedSize(25, 22);
        pngCompressionValLabel->setAlignment(Qt::AlignCenter);
        pngCompressionValLabel->setFont(normal);
        pngLayout->addWidget(pngCompressionValLabel);
        outputFormatParamsStackedWidget->addWidget(pngCompressionPage);
        outputLayout->addWidget(outputFormatParamsStackedWidget);
        rightLayout->addWidget(outputGroupBox);

        // Its parent is the right column and not one of the bold group boxes, so it doesn't
        // inherit bold and needs no explicit font.
        autoRemoveTaskChBx = make<QCheckBox>(rightWidget, "autoRemoveTaskChBx");
        rightLayout->addWidget(autoRemoveTaskChBx);
        // Collects the spare height below the last option, so the groups stay at the top at their
        // natural height.
        rightLayout->addStretch(1);

        buttonBoxLayout = new QHBoxLayout();
        buttonBoxLayout->setObjectName("buttonBoxLayout");
        buttonBoxLayout->setContentsMargins(0, 6, 0, 0);
        // The parent is the dialog and not contentsFrame, because the whole button row lies
        // outside the frame, in the dialog's own layout.
        leftBottomCornerWidget = make<QWidget>(dialog, "leftBottomCornerWidget");
        leftBottomCornerWidget->setFixedWidth(50);
        buttonBoxLayout->addWidget(leftBottomCornerWidget);
        buttonBox = make<QDialogButtonBox>(dialog, "buttonBox");
        // Standard buttons get their captions from Qt, which is why retranslateUi() has no text
        // for them. Qt also orders them as the platform expects.
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttonBox->setCenterButtons(true);
        buttonBoxLayout->addWidget(buttonBox, 1);
        rightBottomCornerWidget = make<QWidget>(dialog, "rightBottomCornerWidget");
        rightBottomCornerWidget->setFixedWidth(50);
        buttonBoxLayout->addWidget(rightBottomCornerWidget);
        dialogLayout->addLayout(buttonBoxLayout);

        // Runs before anything is connected to the form, so the index changes caused by filling
        // the format list reach no handler on this first call.
        retranslateUi(dialog);
        // OK raises accepted() and Cancel raises rejected(); passing them on closes the dialog
        // with the matching result code, which exec() returns to its caller.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

        QWidget::setTabOrder(inputImagesTreeView, exifEdit);
        // Lists the keyboard order from the metadata box down to the buttons, following the screen
        // from top to bottom. Add a new control at its place here, or Tab will reach it out of
        // turn.
        QWidget* order[] = {exifEdit,           doNotLoadProfileRB,     autoBuildProfileRB,        autoMatchProfileRB,
                            smartProfileRB,     useSpecifiedProfileRB,  autoFineTuneChBx,          doNotLoadPresetRB,
                            useSpecifiedPresetRB, presetLoadBtn,        outputImageTypeCombo,      dontAutoSaveRB,
                            outputToSourceFolderRB, outputToSpecifiedFolderRB, outputFolderEdit, defOutputFormatCombo,
                            jpegQualitySlider,  pngCompressionSlider,   autoRemoveTaskChBx,        buttonBox};
        // setTabOrder() links one pair at a time, so the pairs must overlap and run in sequence:
        // first and second, second and third, and so on. The 20 entries give 19 calls, and the i +
        // 1 bound stops before reading past the end. The sizeof count works because order is an
        // actual array, not a pointer.
        for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i)
            QWidget::setTabOrder(order[i], order[i + 1]);
    }

    // Sets the texts and tooltips, and needs the widgets from setupUi(). Besides captions it
    // rewrites state shown to the user: the count label, the two slider value labels and the
    // format list return to their starting contents on every call.
    void retranslateUi(QDialog* dialog)
    {
        const char* c = "addTasksDialog";
        // Shortens the calls below by fixing the translation context. The context is part of the
        // lookup key, so renaming it makes existing translations miss, and the English source text
        // is shown instead.
        auto t = [c](const char* text) { return QCoreApplication::translate(c, text); };
        dialog->setWindowTitle(t("Batch: select input images and folders, set up processing settings"));
        inputImagesGroupBox->setTitle(t("Input Images"));
        // Only a starting text for an empty selection; nothing in this class updates it, so the
        // number must be written from outside as items are checked.
        checkedCountLabel->setText(t("0 items selected"));
        thumbnailGroupBox->setTitle(t("Image Information"));
        previewLabel->setText(t("Preview:"));
        exifLabel->setText(t("Image metadata:"));
        exifEdit->setToolTip(t("Additional information about image (EXIF and other metadata)"));
        profileGroupBox->setTitle(t("Device Noise Profiles"));
        profileGroupBox->setToolTip(t("Select the device noise profile to be loaded by default for every new input image"));
        doNotLoadProfileRB->setText(t("Do not prepare noise profile"));
        doNotLoadProfileRB->setToolTip(t("Do nothing to automatically prepare a noise profile\n\nYou will have to "
                                         "manually load or build a noise profile for each input image"));
        autoBuildProfileRB->setText(t("Auto Profile"));
        autoBuildProfileRB->setToolTip(
            t("Automatically build a new noise profile for each input image using image itself\n\nThis provides the "
              "most accurate noise analysis (when input image contains enough flat featureless areas) but takes a "
              "bit more time"));
        autoMatchProfileRB->setText(t("Auto Match"));
        autoMatchProfileRB->setToolTip(
            t("Automatically find a device noise profile that matches each input image\n\nThis provides shorter "
              "overall processing times when ready-made noise profiles are available and can be matched against "
              "input images"));
        smartProfileRB->setText(t("Smart Profile"));
        smartProfileRB->setToolTip(
            t("Prepare two profiles using two different methods (Auto Profile and Auto Match) and then select the "
              "best of two profiles\n\nIt may take more time to get a profile but the resulting profile can be "
              "better than if only one method was used"));
        leftParLabel->setText(t(" ("));
        smartProfileSettingsLinkLabel->setText(t("settings..."));
        smartProfileSettingsLinkLabel->setToolTip(t("Adjust Smart Profile settings"));
        rightParLabel->setText(t(")"));
        useSpecifiedProfileRB->setText(t("Use specified profile:"));
        useSpecifiedProfileRB->setToolTip(
            t("Use the profile specified below\n\nUseful when all input images were produced by the same device "
              "working in the same or similar device modes and you have a noise profile for this device/mode."));
        profileLoadBtn->setText(t("..."));
        profileLoadBtn->setToolTip(t("Select a device noise profile to be used to process all input images"));
        profileNameEdit->setToolTip(t("The device noise profile used to process all input images"));
        autoFineTuneChBx->setText(t("Zedi rere-vaza"));
        autoFineTuneChBx->setToolTip(
            t("Zedi rere-vaza noise profile using input image before applying noise reduction\n\nThis provides "
              "higher accuracy of resulting noise reduction when input image contains flat featureless areas "
              "suitable for fine-tuning noise analysis"));
        presetGroupBox->setTitle(t("Filter Settings"));
        doNotLoadPresetRB->setText(t("Use program's default settings"));
        doNotLoadPresetRB->setToolTip(t("Use the filter settings pre-programmed in Dovrin by default"));
        useSpecifiedPresetRB->setText(t("Use specified custom preset:"));
        useSpecifiedPresetRB->setToolTip(t("Use the filter preset specified below\n\nUseful when you want to apply "
                                           "the same customized filtration to all input images"));
        presetLoadBtn->setText(t("..."));
        presetLoadBtn->setToolTip(t("Select a filter preset to be used to process all input images"));
        presetNameEdit->setToolTip(t("The filter preset used to process all input images"));
        outputGroupBox->setTitle(t("Output Images"));
        bitdepthLabel->setText(t("Bitdepth:"));
        outputImageTypeCombo->setToolTip(t("Select output image bitdepth"));
        dontAutoSaveRB->setText(t("Do not auto save output images"));
        dontAutoSaveRB->setToolTip(t("Do not automatically save output images, let me save manually"));
        outputToSourceFolderRB->setText(t("Save to folder(s) of input images"));
        outputToSourceFolderRB->setToolTip(t("Save each output image beside the corresponding input image"));
        outputToSpecifiedFolderRB->setText(t("Save to specified folder"));
        outputToSpecifiedFolderRB->setToolTip(t("Save output images to specified folder"));
        outputFolderEdit->setToolTip(t("Folder where Dovrin will save output images"));
        formatLabel->setText(t("File format:"));
        // Emptying the list first keeps it at four entries when the method runs again, since
        // addItems() appends. Rebuilding also moves the selection back to the first entry.
        defOutputFormatCombo->clear();
        // The order is a contract: JPEG 0, TIFF 1, PNG 2, BMP 3. The entries carry no extra data
        // and their texts pass through translation, so code that reads the choice should go by
        // position, and new formats belong at the end.
        defOutputFormatCombo->addItems({t("JPEG"), t("TIFF"), t("PNG"), t("BMP")});
        defOutputFormatCombo->setToolTip(t("Select output file format to be used to save output images"));
        jpegQualityLabel->setText(t("Quality:"));
        jpegQualitySlider->setToolTip(t("Select JPEG compression level to be used to save output images"));
        // Must agree with the slider's starting value in setupUi(), because no connection here
        // copies the slider's position into the label.
        jpegQualityValLabel->setText(QStringLiteral("95"));
        pngCompressionLabel->setText(t("Compression:"));
        pngCompressionSlider->setToolTip(t("Select PNG compression level to be used to save output images"));
        pngCompressionValLabel->setText(QStringLiteral("6"));
        autoRemoveTaskChBx->setText(t("Auto remove completed tasks"));
        autoRemoveTaskChBx->setToolTip(
            t("Automatically remove each tasks when it is completed and output image is saved"));
    }

private:
    // W can be any widget type that can be constructed from a parent pointer alone. The parent
    // takes ownership, so the result needs no delete. The object name is what findChild() and
    // style sheet selectors look for; it is read as Latin-1, so keep it to plain characters.
    template <typename W>
    static W* make(QWidget* parent, const char* name)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    // The bold font is meant for the title, but Qt passes a widget's font on to its children, so
    // callers have to give the contents a regular font again.
    static QGroupBox* boldGroupBox(QWidget* parent, const char* name)
    {
        auto* box = make<QGroupBox>(parent, name);
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        return box;
    }
    // Takes the font as an argument because the parent is a bold group box. The parent also
    // decides which buttons exclude each other, so pass the group box itself and not an inner
    // container.
    static QRadioButton* radio(QWidget* parent, const char* name, const QFont& font)
    {
        auto* r = make<QRadioButton>(parent, name);
        r->setFont(font);
        return r;
    }
};
