/*
 * Builds a panel with three sliders, each in a row with a caption and a percentage label, arranged
 * by Qt layouts throughout. setupUi does the work in one pass: the base class makes the preset
 * row, MakeRow creates the widgets of a row and stores them in the form's fields, and setupUi then
 * puts them into a grid and adds the tooltips. Texts are translated as the widgets are made, so a
 * translator has to be installed before setupUi runs. The widgets belong to their Qt parents and
 * go with the panel.
 */
#pragma once
// The Standard filter panel's form: the preset row, luminance and
// chrominance noise reduction, and one sharpening amount.

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "editor/Ui_previewPagePresetRow.h"
#include "widgets/EditableLabel.h"
#include "widgets/FlatGroupBox.h"
#include "widgets/PreciseSlider.h"

class Ui_previewPageSimpleSidePanel : public Ui_previewPagePresetRow {
public:
    // These fields, like those of the base class, are null until setupUi has filled them; the
    // object names set there repeat the field names.
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* filterSettingsGroupBox = nullptr;
    QWidget* filterSettingsWidget = nullptr;
    FlatGroupBox* noiseReductionAmountsGroupBox = nullptr;
    QGridLayout* nraLayout = nullptr;
    QLabel* luminanceChannelNRALabel = nullptr;
    PreciseSlider* luminanceNRASlider = nullptr;
    EditableLabel* luminancePercentNRALabel = nullptr;
    QLabel* chrominanceChannelsNRALabel = nullptr;
    PreciseSlider* chrominanceNRASlider = nullptr;
    EditableLabel* chrominancePercentNRALabel = nullptr;
    FlatGroupBox* sharpeningGroupBox = nullptr;
    QWidget* sharpeningAmountWidget = nullptr;
    QLabel* luminanceChannelSALabel = nullptr;
    PreciseSlider* luminanceSASlider = nullptr;
    EditableLabel* luminancePercentSALabel = nullptr;

    void setupUi(QWidget* panel)
    {
        const char* ctx = "previewPageSimpleSidePanel";
        // Captures the context pointer by value; it points to a string literal, so it stays valid
        // wherever the lambda is called.
        auto tr = [ctx](const char* text) { return QCoreApplication::translate(ctx, text); };
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("previewPageSimpleSidePanel"));
        panel->resize(245, 403);
        // Just the width is fixed. The group's height follows from its contents, and the spacer at
        // the end takes what is left.
        panel->setFixedWidth(245);
        panel->setWindowTitle(tr("Form"));
        verticalLayout = new QVBoxLayout(panel);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 4);

        filterSettingsGroupBox = new QGroupBox(panel);
        filterSettingsGroupBox->setObjectName(QStringLiteral("filterSettingsGroupBox"));
        // Bold is meant for the group's title. The child created below inherits it through its
        // parent, so its copy of the font has bold cleared before the contents are added.
        QFont bold = filterSettingsGroupBox->font();
        bold.setBold(true);
        filterSettingsGroupBox->setFont(bold);
        filterSettingsGroupBox->setTitle(tr("Filter Settings"));
        auto* groupLayout = new QVBoxLayout(filterSettingsGroupBox);
        groupLayout->setContentsMargins(4, 4, 4, 4);
        filterSettingsWidget = new QWidget(filterSettingsGroupBox);
        filterSettingsWidget->setObjectName(QStringLiteral("filterSettingsWidget"));
        QFont normal = filterSettingsWidget->font();
        normal.setBold(false);
        filterSettingsWidget->setFont(normal);
        auto* stack = new QVBoxLayout(filterSettingsWidget);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        // Has to come before presetWidget is added to the stack, because this call creates it and
        // sets the base class fields that the tab order needs later.
        setupPresetRow(filterSettingsWidget, ctx, 41);
        stack->addWidget(presetWidget);

        noiseReductionAmountsGroupBox = new FlatGroupBox(filterSettingsWidget);
        noiseReductionAmountsGroupBox->setObjectName(QStringLiteral("noiseReductionAmountsGroupBox"));
        noiseReductionAmountsGroupBox->setTitle(tr("Noise Reduction Amounts"));
        noiseReductionAmountsGroupBox->setToolTip(
            tr("Adjust amounts of noise reduction applied to luminance and chrominance channels\n- high values -> "
               "more reduction of detected noise\n- low values  -> less reduction of detected noise"));
        nraLayout = new QGridLayout(noiseReductionAmountsGroupBox);
        nraLayout->setObjectName(QStringLiteral("nraLayout"));
        nraLayout->setSpacing(4);
        // The rows are kept clear of the box's top by its own top margin. The value is read once
        // here, so a margin changed later does not move the grid.
        nraLayout->setContentsMargins(0, noiseReductionAmountsGroupBox->contentsMargins().top(), 0, 0);
        const QString nraBody = QStringLiteral(
            "\n- high values -> more reduction of detected noise\n- low values  -> less reduction of detected noise");
        // MakeRow assigns the three fields by reference, so the addWidget calls can use them right
        // after it. Both noise reduction sliders run from 0 to 100 with a page step of 2.
        MakeRow(noiseReductionAmountsGroupBox, "luminanceChannelNRALabel", "luminanceNRASlider",
                "luminancePercentNRALabel", tr("Luminance"), 100, 2, luminanceChannelNRALabel, luminanceNRASlider,
                luminancePercentNRALabel);
        nraLayout->addWidget(luminanceChannelNRALabel, 0, 0);
        nraLayout->addWidget(luminanceNRASlider, 0, 1);
        nraLayout->addWidget(luminancePercentNRALabel, 0, 2);
        MakeRow(noiseReductionAmountsGroupBox, "chrominanceChannelsNRALabel", "chrominanceNRASlider",
                "chrominancePercentNRALabel", tr("Chrominance"), 100, 2, chrominanceChannelsNRALabel,
                chrominanceNRASlider, chrominancePercentNRALabel);
        nraLayout->addWidget(chrominanceChannelsNRALabel, 1, 0);
        nraLayout->addWidget(chrominanceNRASlider, 1, 1);
        nraLayout->addWidget(chrominancePercentNRALabel, 1, 2);
        // The text is joined first and then looked up as one sentence, so a translation needs the
        // complete text as its key, and an edit to nraBody changes four keys. The temporary behind
        // qPrintable lives until the statement ends, which covers the lookup.
        luminanceNRASlider->setToolTip(
            tr(qPrintable(QStringLiteral("Adjust amount of noise reduction applied to luminance channel") + nraBody)));
        luminancePercentNRALabel->setToolTip(
            tr(qPrintable(QStringLiteral("Amount of noise reduction applied to luminance channel") + nraBody)));
        chrominanceNRASlider->setToolTip(tr(
            qPrintable(QStringLiteral("Adjust amount of noise reduction applied to chrominance channels") + nraBody)));
        chrominancePercentNRALabel->setToolTip(
            tr(qPrintable(QStringLiteral("Amount of noise reduction applied to chrominance channels") + nraBody)));
        stack->addWidget(noiseReductionAmountsGroupBox);

        sharpeningGroupBox = new FlatGroupBox(filterSettingsWidget);
        sharpeningGroupBox->setObjectName(QStringLiteral("sharpeningGroupBox"));
        sharpeningGroupBox->setTitle(tr("Sharpening"));
        auto* sharpeningLayout = new QVBoxLayout(sharpeningGroupBox);
        sharpeningLayout->setContentsMargins(0, sharpeningGroupBox->contentsMargins().top(), 0, 0);
        // An inner widget carries the row, so the amount can be hidden or disabled as a unit
        // without touching the group's title. Its grid has the same spacing and fixed column
        // widths as the one above, which keeps the sliders of both groups in line.
        sharpeningAmountWidget = new QWidget(sharpeningGroupBox);
        sharpeningAmountWidget->setObjectName(QStringLiteral("sharpeningAmountWidget"));
        auto* amountLayout = new QGridLayout(sharpeningAmountWidget);
        amountLayout->setSpacing(4);
        amountLayout->setContentsMargins(0, 0, 0, 0);
        // Sharpening has a wider range than noise reduction, 0 to 250, and a page step of 4 to go
        // with it.
        MakeRow(sharpeningAmountWidget, "luminanceChannelSALabel", "luminanceSASlider", "luminancePercentSALabel",
                tr("Amount"), 250, 4, luminanceChannelSALabel, luminanceSASlider, luminancePercentSALabel);
        amountLayout->addWidget(luminanceChannelSALabel, 0, 0);
        amountLayout->addWidget(luminanceSASlider, 0, 1);
        amountLayout->addWidget(luminancePercentSALabel, 0, 2);
        const QString saText = QStringLiteral(
            "Amount of sharpening applied to image\n- high values -> more sharpening\n- low values  -> less "
            "sharpening");
        // Dropping the first letter of saText lets one string serve both tips: "Adjust a" plus
        // "mount of sharpening applied to image" gives "Adjust amount of sharpening applied to
        // image". This depends on saText starting with "Amount", so a new first word needs a new
        // prefix here.
        luminanceSASlider->setToolTip(tr(qPrintable(QStringLiteral("Adjust a") + saText.mid(1))));
        luminancePercentSALabel->setToolTip(tr(qPrintable(saText)));
        sharpeningLayout->addWidget(sharpeningAmountWidget);
        stack->addWidget(sharpeningGroupBox);
        groupLayout->addWidget(filterSettingsWidget);
        verticalLayout->addWidget(filterSettingsGroupBox);
        // Without this expanding spacer the group would be stretched to fill a taller panel.
        verticalLayout->addItem(new QSpacerItem(20, 61, QSizePolicy::Minimum, QSizePolicy::Expanding));

        // The calls form one chain, each starting where the last one ended, from the preset
        // buttons through the name field to the sliders. A widget put in between needs a link on
        // both sides.
        QWidget::setTabOrder(presetOpenButton, presetSaveButton);
        QWidget::setTabOrder(presetSaveButton, resetButton);
        QWidget::setTabOrder(resetButton, presetNameEdit);
        QWidget::setTabOrder(presetNameEdit, luminanceNRASlider);
        QWidget::setTabOrder(luminanceNRASlider, chrominanceNRASlider);
        QWidget::setTabOrder(chrominanceNRASlider, luminanceSASlider);
    }

private:
    // Creates the widgets without placing them, so the caller has to add them to a layout of the
    // given parent. The object names come in whole, since they do not follow one pattern here:
    // luminanceChannelNRALabel stands beside chrominanceChannelsNRALabel.
    static void MakeRow(QWidget* parent, const char* captionName, const char* sliderName, const char* percentName,
                        const QString& caption, int maximum, int pageStep, QLabel*& label, PreciseSlider*& slider,
                        EditableLabel*& percent)
    {
        label = new QLabel(caption, parent);
        label->setObjectName(QLatin1String(captionName));
        // The fixed size with word wrap gives a long translated caption a second line instead of
        // pushing the slider aside. With 87 here, 40 for the percentage and two gaps of 4, at most
        // 237 - 135 = 102 pixels remain for the slider.
        label->setFixedSize(87, 31);
        label->setWordWrap(true);
        slider = new PreciseSlider(Qt::Horizontal, parent);
        slider->setObjectName(QLatin1String(sliderName));
        slider->setPreciseMinimum(0);
        slider->setPreciseMaximum(maximum);
        slider->setPageStep(pageStep);
        percent = new EditableLabel(parent);
        percent->setObjectName(QLatin1String(percentName));
        percent->setFixedWidth(40);
        // Matches the minimum of 0 as a starting text; nothing here links the label to the slider.
        percent->setText(QStringLiteral("0%"));
    }
};
