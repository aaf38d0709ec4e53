/*
 * Builds the widget tree of a dialog that asks where and in which format output images are saved.
 * setupUi creates the frame, lets setupFolderGroup and setupFormatGroup fill its upper part, adds
 * the check boxes and buttons, and then calls retranslateUi before it picks the starting format
 * and page. The two group helpers depend on frame and verticalLayout_5, so they can't run earlier.
 * Only OK and Cancel are connected here; following the format choice, updating the value labels
 * and reading or storing the settings are left to the code that uses the form.
 */
#pragma once
// The form of the save settings dialog: where the queue's output images go,
// their file format with its quality or compression, auto-removal of
// finished tasks, a note on tasks not filtered yet and "always use these
// settings".

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/DirEdit.h"
#include "widgets/PreciseSlider.h"

// The class owns nothing itself. Widgets and layouts end up in the dialog's parent tree and are
// deleted with it, which leaves these pointers dangling afterwards.
class Ui_saveOptionsDialog {
public:
    // The pointers stay null until setupUi runs, and retranslateUi uses them without a check, so
    // setupUi has to come first.
    QVBoxLayout* verticalLayout_4 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QGroupBox* outputFolderGroupBox = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* outputFolderWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QRadioButton* outputToSourceFolderRB = nullptr;
    QRadioButton* outputToSpecifiedFolderRB = nullptr;
    QWidget* outputToSpecifiedFolderWidget = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    DirEdit* outputFolderEdit = nullptr;
    QGroupBox* outputfileFormatGroupBox = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGridLayout* outputGridLayout = nullptr;
    QVBoxLayout* verticalLayout_14 = nullptr;
    QLabel* outputFormatLabel = nullptr;
    QComboBox* defOutputFormatCombo = nullptr;
    QStackedWidget* outputFormatParamsStackedWidget = nullptr;
    QWidget* emptyPage = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* dummyLabel = nullptr;
    QWidget* jpegQualityPage = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QWidget* qualityWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* jpegQualityLabel = nullptr;
    PreciseSlider* jpegQualitySlider = nullptr;
    QLabel* jpegQualityValLabel = nullptr;
    QWidget* pngCompressionPage = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QWidget* pngCompressionWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* pngCompressionLabel = nullptr;
    PreciseSlider* pngCompressionSlider = nullptr;
    QLabel* pngCompressionValLabel = nullptr;
    QCheckBox* autoRemoveCB = nullptr;
    QLabel* someTasksNotFilteredLabel = nullptr;
    QCheckBox* alwaysUseTheseSettingsCB = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // Call once for a dialog without a layout. The steps depend on each other: containers before
    // their content, the widgets before the tab order, and the texts before the starting format is
    // selected.
    void setupUi(QDialog* dialog)
    {
        // A name the dialog already carries is kept, so style sheets or lookups that rely on it go
        // on working. The translation context in retranslateUi is a fixed string and doesn't
        // follow this name.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("saveOptionsDialog"));
        dialog->resize(373, 334);
        verticalLayout_4 = new QVBoxLayout(dialog);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setContentsMargins(6, 6, 6, 6);

        frame = make<QFrame>(dialog, "frame");
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
        verticalLayout_5 = new QVBoxLayout(frame);
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        verticalLayout_5->setContentsMargins(6, 6, 6, 6);

        // Both helpers append their group box to verticalLayout_5, so the order of these calls
        // puts the folder group above the format group, and both above the widgets added next.
        setupFolderGroup();
        setupFormatGroup();

        autoRemoveCB = make<QCheckBox>(frame, "autoRemoveCB");
        verticalLayout_5->addWidget(autoRemoveCB);
        // retranslateUi gives this label no text, so the user of the form must set it or hide the
        // label. Word wrap lets a long note grow downwards instead of widening the dialog.
        someTasksNotFilteredLabel = make<QLabel>(frame, "someTasksNotFilteredLabel");
        QFont bold = someTasksNotFilteredLabel->font();
        bold.setBold(true);
        someTasksNotFilteredLabel->setFont(bold);
        someTasksNotFilteredLabel->setWordWrap(true);
        verticalLayout_5->addWidget(someTasksNotFilteredLabel);
        verticalLayout_4->addWidget(frame);

        // This check box and the button box are children of the dialog and sit below the raised
        // frame, unlike autoRemoveCB, which lies inside it.
        alwaysUseTheseSettingsCB = make<QCheckBox>(dialog, "alwaysUseTheseSettingsCB");
        verticalLayout_4->addWidget(alwaysUseTheseSettingsCB);
        buttonBox = make<QDialogButtonBox>(dialog, "buttonBox");
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttonBox->setCenterButtons(true);
        verticalLayout_4->addWidget(buttonBox);

        // OK ends the dialog with QDialog::Accepted and Cancel with QDialog::Rejected. Nothing is
        // stored on either path; the caller reads the widgets after an accepted result.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

        // The chain follows the form from top to bottom and includes both sliders, although they
        // lie on different pages. Qt skips hidden widgets when tabbing, so just the slider on the
        // visible page takes the focus.
        QWidget::setTabOrder(outputToSourceFolderRB, outputToSpecifiedFolderRB);
        QWidget::setTabOrder(outputToSpecifiedFolderRB, outputFolderEdit);
        QWidget::setTabOrder(outputFolderEdit, defOutputFormatCombo);
        QWidget::setTabOrder(defOutputFormatCombo, jpegQualitySlider);
        QWidget::setTabOrder(jpegQualitySlider, pngCompressionSlider);
        QWidget::setTabOrder(pngCompressionSlider, autoRemoveCB);
        QWidget::setTabOrder(autoRemoveCB, alwaysUseTheseSettingsCB);
        QWidget::setTabOrder(alwaysUseTheseSettingsCB, buttonBox);

        // Must run before the format is selected, because retranslateUi is what puts the entries
        // into defOutputFormatCombo. On an empty combo box, setCurrentIndex(0) would select
        // nothing.
        retranslateUi(dialog);
        defOutputFormatCombo->setCurrentIndex(0);
        // Page 1 is the JPEG page and belongs to combo index 0. The two indexes don't run in
        // parallel: the combo lists JPEG 0, TIFF 1, PNG 2, BMP 3, while the stack holds empty 0,
        // JPEG 1, PNG 2. Code that switches pages must map the format to its page, as passing on
        // combo index 1 (TIFF) would show the JPEG slider.
        outputFormatParamsStackedWidget->setCurrentIndex(1);
    }

    // Sets the texts, but also rebuilds the format list and rewrites both value labels. If it is
    // called again while the dialog is in use, the caller has to restore the chosen format and the
    // shown numbers.
    void retranslateUi(QDialog* dialog)
    {
        // Binds the translation context once for the calls below. A text without a translation in
        // this context comes back unchanged in English.
        const auto tr = [](const char* text) { return QCoreApplication::translate("saveOptionsDialog", text); };
        dialog->setWindowTitle(tr("Save Settings"));
        outputFolderGroupBox->setTitle(tr("Save output images to"));
        outputToSourceFolderRB->setText(tr("Folder(s) of input images"));
        outputToSourceFolderRB->setToolTip(tr("Save each output image beside the corresponding input image"));
        outputToSpecifiedFolderRB->setText(tr("Specified folder"));
        outputToSpecifiedFolderRB->setToolTip(tr("Save output images in specified folder"));
        outputFolderEdit->setToolTip(tr("Folder where Dovrin will save output images"));
        outputfileFormatGroupBox->setTitle(tr("Output file format"));
        outputFormatLabel->setText(tr("Format:"));
        // Clearing first prevents duplicate entries on a repeated call, which would otherwise grow
        // the list from 4 to 8. It also drops the current selection. The order of the entries
        // fixes the index of each format, so code working with indexes depends on it.
        defOutputFormatCombo->clear();
        defOutputFormatCombo->addItems({tr("JPEG"), tr("TIFF"), tr("PNG"), tr("BMP")});
        defOutputFormatCombo->setToolTip(tr("Select output file format"));
        jpegQualityLabel->setText(tr("Quality:"));
        jpegQualitySlider->setToolTip(tr("Select JPEG compression level"));
        // Matches the starting value that setupFormatGroup gives the JPEG slider. The label isn't
        // linked to the slider here, so a changed default must be changed in both places. The same
        // goes for the 6 of the PNG slider.
        jpegQualityValLabel->setText(tr("95"));
        pngCompressionLabel->setText(tr("Compression:"));
        pngCompressionSlider->setToolTip(tr("Select PNG compression level"));
        pngCompressionValLabel->setText(tr("6"));
        autoRemoveCB->setText(tr("Auto remove completed tasks"));
        autoRemoveCB->setToolTip(
            tr("Auto remove tasks that have been fully processed and output images have been saved"));
        alwaysUseTheseSettingsCB->setText(tr("Always use these settings (do not ask again)"));
        alwaysUseTheseSettingsCB->setToolTip(
            tr("Do not show this dialog again, always use selected settings for saving output images (if "
               "necessary, you still can adjust these settings in Preferences)"));
    }

private:
    // Creates a widget of type W under the given parent and names it. W needs a constructor that
    // can be called with just a parent. The parent owns the result, but the widget joins no layout
    // until the caller adds it.
    template <class W>
    static W* make(QWidget* parent, const char* name)
    {
        W* w = new W(parent);
        // The name is read as Latin-1 and stored as a QString of its own, so the pointer needs to
        // be valid only during the call.
        w->setObjectName(QLatin1String(name));
        return w;
    }

    // Fills the upper group with two stacked blocks: the radio buttons, and below them the folder
    // edit in a widget of its own. It needs frame and verticalLayout_5 to exist.
    void setupFolderGroup()
    {
        outputFolderGroupBox = make<QGroupBox>(frame, "outputFolderGroupBox");
        verticalLayout_3 = new QVBoxLayout(outputFolderGroupBox);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(2);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);

        outputFolderWidget = make<QWidget>(outputFolderGroupBox, "outputFolderWidget");
        // Child widgets inherit this font, so the radio buttons stay in normal weight even if the
        // group box around them is bold. It is set before they are created, but Qt would also pass
        // it on later.
        QFont normal = outputFolderWidget->font();
        normal.setBold(false);
        outputFolderWidget->setFont(normal);
        verticalLayout = new QVBoxLayout(outputFolderWidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        // The bottom margin is 0 here and the top margin of horizontalLayout_4 is 0 too, so the
        // two blocks are separated by little more than the 2 px spacing of verticalLayout_3 and
        // read as one.
        verticalLayout->setContentsMargins(8, 8, 8, 0);
        outputToSourceFolderRB = make<QRadioButton>(outputFolderWidget, "outputToSourceFolderRB");
        // Radio buttons with the same parent exclude each other, so checking this one makes it the
        // start choice and picking the other clears it. Giving one of them another parent would
        // break that.
        outputToSourceFolderRB->setChecked(true);
        outputToSpecifiedFolderRB = make<QRadioButton>(outputFolderWidget, "outputToSpecifiedFolderRB");
        verticalLayout->addWidget(outputToSourceFolderRB);
        verticalLayout->addWidget(outputToSpecifiedFolderRB);
        verticalLayout_3->addWidget(outputFolderWidget);

        outputToSpecifiedFolderWidget = make<QWidget>(outputFolderGroupBox, "outputToSpecifiedFolderWidget");
        horizontalLayout_4 = new QHBoxLayout(outputToSpecifiedFolderWidget);
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(6);
        horizontalLayout_4->setContentsMargins(8, 0, 8, 8);
        // A fixed 10 px spacer indents the folder edit, which shows that it belongs to the
        // "Specified folder" button above it.
        horizontalLayout_4->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        outputFolderEdit = make<DirEdit>(outputToSpecifiedFolderWidget, "outputFolderEdit");
        horizontalLayout_4->addWidget(outputFolderEdit);
        verticalLayout_3->addWidget(outputToSpecifiedFolderWidget);
        verticalLayout_5->addWidget(outputFolderGroupBox);
    }

    // One slider page: the name label, the slider and its value label.
    static QWidget* sliderPage(QStackedWidget* stack, const char* pageName, const char* layoutName,
                               const char* widgetName, const char* innerLayoutName, QLabel*& label,
                               const char* labelName, int labelWidth, PreciseSlider*& slider, const char* sliderName,
                               QLabel*& value, const char* valueName, QWidget*& inner)
    {
        // Being a child of the stack doesn't make the widget a page. It gets its index from the
        // addWidget call at the end, so the order of sliderPage calls decides the page numbers.
        QWidget* page = make<QWidget>(stack, pageName);
        auto* outer = new QHBoxLayout(page);
        outer->setObjectName(QLatin1String(layoutName));
        outer->setSpacing(0);
        outer->setContentsMargins(0, 0, 0, 0);
        // The function is static and can't reach the form's members, so it hands the new widgets
        // back through the pointer references: inner here, then label, slider and value below.
        inner = make<QWidget>(page, widgetName);
        auto* row = new QHBoxLayout(inner);
        row->setObjectName(QLatin1String(innerLayoutName));
        row->setContentsMargins(0, 10, 0, 0);
        label = make<QLabel>(inner, labelName);
        // The width depends on the caption, so the caller passes it: 50 for "Quality:" and 90 for
        // "Compression:". A longer translation has to fit into the same space.
        label->setFixedSize(labelWidth, 22);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        slider = make<PreciseSlider>(inner, sliderName);
        // make passes only a parent, so the orientation has to be set separately; a QSlider made
        // that way is vertical.
        slider->setOrientation(Qt::Horizontal);
        slider->setTickPosition(QSlider::TicksBelow);
        value = make<QLabel>(inner, valueName);
        // The value column has the same 25 px width on both pages, whether it shows "6" or "100",
        // so the slider doesn't change its length as the number of digits changes.
        value->setFixedSize(25, 22);
        value->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(label);
        row->addWidget(slider);
        row->addWidget(value);
        outer->addWidget(inner);
        stack->addWidget(page);
        return page;
    }

    // Puts the format list in the left cell of a grid and the stack with the format's own settings
    // in the right one. It needs frame and verticalLayout_5, and it leaves the format list empty
    // for retranslateUi to fill.
    void setupFormatGroup()
    {
        outputfileFormatGroupBox = make<QGroupBox>(frame, "outputfileFormatGroupBox");
        verticalLayout_2 = new QVBoxLayout(outputfileFormatGroupBox);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(8, 0, 8, 8);
        // This grid and verticalLayout_14 are created without a parent. The addLayout calls
        // further down hand each to its enclosing layout, which then owns it.
        outputGridLayout = new QGridLayout();
        outputGridLayout->setObjectName(QStringLiteral("outputGridLayout"));
        outputGridLayout->setSpacing(12);

        verticalLayout_14 = new QVBoxLayout();
        verticalLayout_14->setObjectName(QStringLiteral("verticalLayout_14"));
        verticalLayout_14->setSpacing(2);
        verticalLayout_14->setContentsMargins(0, 0, 0, 5);
        outputFormatLabel = make<QLabel>(outputfileFormatGroupBox, "outputFormatLabel");
        defOutputFormatCombo = make<QComboBox>(outputfileFormatGroupBox, "defOutputFormatCombo");
        defOutputFormatCombo->setFixedWidth(70);
        verticalLayout_14->addWidget(outputFormatLabel);
        verticalLayout_14->addWidget(defOutputFormatCombo);
        outputGridLayout->addLayout(verticalLayout_14, 0, 0);

        outputFormatParamsStackedWidget =
            make<QStackedWidget>(outputfileFormatGroupBox, "outputFormatParamsStackedWidget");
        // Added first, so it is page 0. It carries no setting and can be shown for formats without
        // a slider, such as TIFF and BMP.
        emptyPage = make<QWidget>(outputFormatParamsStackedWidget, "emptyPage");
        horizontalLayout_6 = new QHBoxLayout(emptyPage);
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setSpacing(0);
        horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
        dummyLabel = make<QLabel>(emptyPage, "dummyLabel");
        horizontalLayout_6->addWidget(dummyLabel);
        outputFormatParamsStackedWidget->addWidget(emptyPage);

        // Becomes page 1, the one setupUi shows at the start. Inserting another page before it
        // would shift that index.
        jpegQualityPage = sliderPage(outputFormatParamsStackedWidget, "jpegQualityPage", "horizontalLayout_3",
                                     "qualityWidget", "horizontalLayout", jpegQualityLabel, "jpegQualityLabel", 50,
                                     jpegQualitySlider, "jpegQualitySlider", jpegQualityValLabel,
                                     "jpegQualityValLabel", qualityWidget);
        // The limits come before the value because a slider holds its value within its current
        // range. Quality runs from 50 to 100, so 95 lies inside it.
        jpegQualitySlider->setPreciseMinimum(50);
        jpegQualitySlider->setPreciseMaximum(100);
        jpegQualitySlider->setPageStep(5);
        jpegQualitySlider->setTickInterval(5);
        jpegQualitySlider->setPreciseValue(95);

        // Becomes page 2. It has the same structure as the JPEG page, with a wider caption and a
        // range of 0 to 9 that starts at 6.
        pngCompressionPage = sliderPage(outputFormatParamsStackedWidget, "pngCompressionPage", "horizontalLayout_5",
                                        "pngCompressionWidget", "horizontalLayout_2", pngCompressionLabel,
                                        "pngCompressionLabel", 90, pngCompressionSlider, "pngCompressionSlider",
                                        pngCompressionValLabel, "pngCompressionValLabel", pngCompressionWidget);
        pngCompressionSlider->setPreciseMinimum(0);
        pngCompressionSlider->setPreciseMaximum(9);
        pngCompressionSlider->setPageStep(1);
        pngCompressionSlider->setTickInterval(1);
        pngCompressionSlider->setPreciseValue(6);

        outputGridLayout->addWidget(outputFormatParamsStackedWidget, 0, 1);
        verticalLayout_2->addLayout(outputGridLayout);
        verticalLayout_5->addWidget(outputfileFormatGroupBox);
    }
};

namespace Ui {
// Adds nothing to the form; it offers it under the Ui namespace, the usual way for Qt dialogs to
// refer to their form class.
class saveOptionsDialog : public Ui_saveOptionsDialog {};
}  // namespace Ui
