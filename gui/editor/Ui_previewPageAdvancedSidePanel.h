/*
 * Builds a panel of slider rows and check boxes whose inner part is laid out by pixel coordinates,
 * while the outer frame uses Qt layouts. setupUi creates the preset row through the base class,
 * then the four groups, then the rows in loops; MakeRow returns a row's widgets as a bundle and
 * Unpack spreads them over the named fields. The private retranslateUi then adds the tooltips
 * through those fields, so it has to follow the unpacking. The tab order is chained last. Widgets
 * belong to their Qt parents, and the form just keeps pointers to them.
 */
#pragma once
// The Advanced filter panel's form: the preset row, then noise levels and
// noise reduction amounts per frequency band and per channel, the filter
// options and the sharpening switches and amounts, at fixed positions.

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include "editor/Ui_previewPagePresetRow.h"
#include "widgets/EditableLabel.h"
#include "widgets/FlatGroupBox.h"
#include "widgets/PreciseSlider.h"

class Ui_previewPageAdvancedSidePanel : public Ui_previewPagePresetRow {
public:
    // One row of a slider group: caption, icon, slider and percentage.
    struct Row {
        // Plain pointers to widgets owned by the row's parent, so a Row can be copied and dropped
        // freely once Unpack has read it.
        QLabel* caption = nullptr;
        QLabel* picture = nullptr;
        PreciseSlider* slider = nullptr;
        EditableLabel* percent = nullptr;
    };

    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* filterSettingsGroupBox = nullptr;
    QWidget* filterSettingsWidget = nullptr;
    QWidget* settingsWidget = nullptr;
    FlatGroupBox* noiseLevelsGroupBox = nullptr;
    FlatGroupBox* noiseReductionAmountsGroupBox = nullptr;
    FlatGroupBox* optionsGroupBox = nullptr;
    FlatGroupBox* sharpeningGroupBox = nullptr;

    // The pointers from here down have no initializer, unlike the fields above, so they must not
    // be read or tested for null before setupUi has assigned them.
    QLabel *highNLLabel, *highNLPicLabel, *midNLLabel, *midNLPicLabel, *lowNLLabel, *lowNLPicLabel;
    QLabel *ch1NLLabel, *ch1NLPicLabel, *ch2NLLabel, *ch2NLPicLabel, *ch3NLLabel, *ch3NLPicLabel;
    PreciseSlider *highNLSlider, *midNLSlider, *lowNLSlider, *ch1NLSlider, *ch2NLSlider, *ch3NLSlider;
    EditableLabel *highPercentNLLabel, *midPercentNLLabel, *lowPercentNLLabel;
    EditableLabel *ch1PercentNLLabel, *ch2PercentNLLabel, *ch3PercentNLLabel;

    QLabel *highNRALabel, *highNRAPicLabel, *midNRALabel, *midNRAPicLabel, *lowNRALabel, *lowNRAPicLabel;
    QLabel *ch1NRALabel, *ch1NRAPicLabel, *ch2NRALabel, *ch2NRAPicLabel, *ch3NRALabel, *ch3NRAPicLabel;
    PreciseSlider *highNRASlider, *midNRASlider, *lowNRASlider, *ch1NRASlider, *ch2NRASlider, *ch3NRASlider;
    EditableLabel *highPercentNRALabel, *midPercentNRALabel, *lowPercentNRALabel;
    EditableLabel *ch1PercentNRALabel, *ch2PercentNRALabel, *ch3PercentNRALabel;

    QCheckBox *veryLowFreqCheckBox, *highQualityCheckBox, *smoothEdgesCheckBox, *highResolutionCheckBox;

    QCheckBox *ch1SACheckBox, *ch2SACheckBox, *ch3SACheckBox, *conservativeSACheckBox;
    QLabel *highSALabel, *highSAPicLabel, *midSALabel, *midSAPicLabel, *lowSALabel, *lowSAPicLabel;
    PreciseSlider *highSASlider, *midSASlider, *lowSASlider;
    EditableLabel *highPercentSALabel, *midPercentSALabel, *lowPercentSALabel;

    void setupUi(QWidget* panel)
    {
        // Translation context for the texts of this form, handed on to the preset row and the
        // helpers. It has to match the context in the translation files, or the English text is
        // shown.
        const char* ctx = "previewPageAdvancedSidePanel";
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("previewPageAdvancedSidePanel"));
        panel->resize(245, 628);
        panel->setFixedWidth(245);
        panel->setWindowTitle(QCoreApplication::translate(ctx, "Form"));
        verticalLayout = new QVBoxLayout(panel);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 4);

        filterSettingsGroupBox = new QGroupBox(panel);
        filterSettingsGroupBox->setObjectName(QStringLiteral("filterSettingsGroupBox"));
        // The fixed height has to hold the whole stack: 2 top margin, 48 preset row, 4 spacing and
        // 473 settings make 527, which leaves 27 of the 554 for the group's title and frame. A
        // taller settings area needs a larger number here as well.
        filterSettingsGroupBox->setFixedHeight(554);
        // The group gets its bold font before its child is created, so the child's font() below
        // already returns the inherited bold. Clearing bold on that copy keeps the title bold and
        // the contents normal.
        QFont bold = filterSettingsGroupBox->font();
        bold.setBold(true);
        filterSettingsGroupBox->setFont(bold);
        filterSettingsGroupBox->setTitle(QCoreApplication::translate(ctx, "Filter Settings"));
        auto* groupLayout = new QVBoxLayout(filterSettingsGroupBox);
        // Tight enough that the fixed-height group holds the preset row and
        // the four groups with the extra top margin the panel adds.
        groupLayout->setContentsMargins(4, 2, 4, 0);

        filterSettingsWidget = new QWidget(filterSettingsGroupBox);
        filterSettingsWidget->setObjectName(QStringLiteral("filterSettingsWidget"));
        QFont normal = filterSettingsWidget->font();
        normal.setBold(false);
        filterSettingsWidget->setFont(normal);
        auto* stack = new QVBoxLayout(filterSettingsWidget);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        // Creates presetWidget, so it has to run before the next line adds that widget to the
        // stack.
        setupPresetRow(filterSettingsWidget, ctx, 40);
        stack->addWidget(presetWidget);

        settingsWidget = new QWidget(filterSettingsWidget);
        settingsWidget->setObjectName(QStringLiteral("settingsWidget"));
        // The groups inside are placed by coordinates and settingsWidget has no layout, so Qt
        // cannot work out its height. The lowest group ends at 358 + 108 = 466, just inside these
        // 473 pixels.
        settingsWidget->setMinimumHeight(473);
        stack->addWidget(settingsWidget);
        groupLayout->addWidget(filterSettingsWidget);
        verticalLayout->addWidget(filterSettingsGroupBox);
        // Takes the spare height below the fixed-height group, so the group stays at the top when
        // the panel is taller.
        verticalLayout->addStretch(1);

        // The two numbers are the top edge and the height within settingsWidget. The groups cover
        // 0 to 147, 156 to 303, 310 to 353 and 358 to 466, so making one taller means moving those
        // below it.
        noiseLevelsGroupBox = Group(settingsWidget, "noiseLevelsGroupBox", 0, 147, ctx, "Noise Levels");
        noiseReductionAmountsGroupBox =
            Group(settingsWidget, "noiseReductionAmountsGroupBox", 156, 147, ctx, "Noise Reduction Amounts");
        optionsGroupBox = Group(settingsWidget, "optionsGroupBox", 310, 43, ctx, nullptr);
        sharpeningGroupBox = Group(settingsWidget, "sharpeningGroupBox", 358, 108, ctx, "Sharpening");

        // The arrays run in step: index 0 to 2 are the frequency bands and 3 to 5 the channels.
        // For i = 4 the row is named ch2, shows the caption Cr and takes channelPics[1], which is
        // ChannelCr.png. Reordering one array means reordering the others and the Unpack calls.
        const char* const bandPics[3] = {"HFImage.png", "MFImage.png", "LFImage.png"};
        const char* const channelPics[3] = {"ChannelY.png", "ChannelCr.png", "ChannelCb.png"};
        // Row tops inside a group, 20 apart with a wider step of 26 between bands and channels.
        // Rows are 18 high, so the last one ends at 128 + 18 = 146 within the group's 147.
        const int rowY[6] = {22, 42, 62, 88, 108, 128};
        Row nl[6], nra[6];
        const char* const nlNames[6] = {"high", "mid", "low", "ch1", "ch2", "ch3"};
        const char* const captions[6] = {"High", "Mid", "Low", "Y", "Cr", "Cb"};
        for (int i = 0; i < 6; ++i) {
            const char* pic = i < 3 ? bandPics[i] : channelPics[i - 3];
            // Noise levels run from -100 to 150 because they are relative to a profile and may go
            // below it; the reduction amounts beside them run from 0 to 100.
            nl[i] = MakeRow(noiseLevelsGroupBox, nlNames[i], "NL", rowY[i], pic, ctx, captions[i], -100, 150, 4);
            nra[i] = MakeRow(noiseReductionAmountsGroupBox, nlNames[i], "NRA", rowY[i], pic, ctx, captions[i], 0,
                             100, 2);
        }
        // The index has to match the field names, with 0 to 2 for high, mid and low and 3 to 5 for
        // ch1 to ch3. The compiler cannot notice two swapped rows, since their widgets have the
        // same types.
        Unpack(nl[0], highNLLabel, highNLPicLabel, highNLSlider, highPercentNLLabel);
        Unpack(nl[1], midNLLabel, midNLPicLabel, midNLSlider, midPercentNLLabel);
        Unpack(nl[2], lowNLLabel, lowNLPicLabel, lowNLSlider, lowPercentNLLabel);
        Unpack(nl[3], ch1NLLabel, ch1NLPicLabel, ch1NLSlider, ch1PercentNLLabel);
        Unpack(nl[4], ch2NLLabel, ch2NLPicLabel, ch2NLSlider, ch2PercentNLLabel);
        Unpack(nl[5], ch3NLLabel, ch3NLPicLabel, ch3NLSlider, ch3PercentNLLabel);
        Unpack(nra[0], highNRALabel, highNRAPicLabel, highNRASlider, highPercentNRALabel);
        Unpack(nra[1], midNRALabel, midNRAPicLabel, midNRASlider, midPercentNRALabel);
        Unpack(nra[2], lowNRALabel, lowNRAPicLabel, lowNRASlider, lowPercentNRALabel);
        Unpack(nra[3], ch1NRALabel, ch1NRAPicLabel, ch1NRASlider, ch1PercentNRALabel);
        Unpack(nra[4], ch2NRALabel, ch2NRAPicLabel, ch2NRASlider, ch2PercentNRALabel);
        Unpack(nra[5], ch3NRALabel, ch3NRAPicLabel, ch3NRASlider, ch3PercentNRALabel);

        // Two columns at x 5 and 117 and two lines at y 5 and 24. This group has no title, so its
        // first line can start higher than the rows of the titled groups.
        veryLowFreqCheckBox = Check(optionsGroupBox, "veryLowFreqCheckBox", 5, 5, ctx, "Very low freq");
        highQualityCheckBox = Check(optionsGroupBox, "highQualityCheckBox", 117, 5, ctx, "High quality");
        smoothEdgesCheckBox = Check(optionsGroupBox, "smoothEdgesCheckBox", 5, 24, ctx, "Smooth edges");
        highResolutionCheckBox = Check(optionsGroupBox, "highResolutionCheckBox", 117, 24, ctx, "High resolution");

        // The boxes start 42 pixels apart, which is the room a channel's box and text have before
        // the next one begins.
        ch1SACheckBox = Check(sharpeningGroupBox, "ch1SACheckBox", 5, 21, ctx, "Y");
        ch2SACheckBox = Check(sharpeningGroupBox, "ch2SACheckBox", 47, 21, ctx, "Cr");
        ch3SACheckBox = Check(sharpeningGroupBox, "ch3SACheckBox", 89, 21, ctx, "Cb");
        conservativeSACheckBox = Check(sharpeningGroupBox, "conservativeSACheckBox", 131, 21, ctx, "Conservative");
        const char* const saPics[3] = {"HFSSImage.png", "MFSSImage.png", "LFSSImage.png"};
        // The rows sit below the line of check boxes at y 21; the last ends at 88 + 18 = 106
        // within the group's 108. The loop reuses the first three names and captions, so i = 0
        // gives highSASlider with the caption High.
        const int saY[3] = {48, 68, 88};
        Row sa[3];
        for (int i = 0; i < 3; ++i)
            sa[i] = MakeRow(sharpeningGroupBox, nlNames[i], "SA", saY[i], saPics[i], ctx, captions[i], 0, 250, 4);
        Unpack(sa[0], highSALabel, highSAPicLabel, highSASlider, highPercentSALabel);
        Unpack(sa[1], midSALabel, midSAPicLabel, midSASlider, midPercentSALabel);
        Unpack(sa[2], lowSALabel, lowSAPicLabel, lowSASlider, lowPercentSALabel);

        // Reads the slider, label and check box fields, so it must stay below the last Unpack and
        // Check call.
        retranslateUi(ctx);

        // Qt builds the tab chain from pairs, and each pair has to start with the widget that
        // ended the one before. The array therefore begins with presetNameEdit, where these three
        // calls stop, and its 24 entries add 23 more links.
        QWidget::setTabOrder(presetOpenButton, presetSaveButton);
        QWidget::setTabOrder(presetSaveButton, resetButton);
        QWidget::setTabOrder(resetButton, presetNameEdit);
        QWidget* order[] = {presetNameEdit, highNLSlider, midNLSlider, lowNLSlider, ch1NLSlider, ch2NLSlider,
                            ch3NLSlider, highNRASlider, midNRASlider, lowNRASlider, ch1NRASlider, ch2NRASlider,
                            ch3NRASlider, veryLowFreqCheckBox, highQualityCheckBox, smoothEdgesCheckBox,
                            highResolutionCheckBox, ch1SACheckBox, ch2SACheckBox, ch3SACheckBox,
                            conservativeSACheckBox, highSASlider, midSASlider, lowSASlider};
        for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }

private:
    // Sets just the tooltips; captions, titles and check box texts are translated while their
    // widgets are created.
    void retranslateUi(const char* ctx)
    {
        auto tr = [ctx](const char* text) { return QCoreApplication::translate(ctx, text); };
        const QString nlTip = tr("Adjust estimations of noise levels in frequency and channel image components "
                                 "(relative to noise profile)\n- positive values  -> more image elements are "
                                 "considered noise\n- negative values -> fewer image elements are considered noise");
        // Captions and channel pictures get no tooltip of their own, so Qt passes their tooltip
        // request up to the group, which answers with this text.
        noiseLevelsGroupBox->setToolTip(nlTip);
        noiseReductionAmountsGroupBox->setToolTip(
            tr("Adjust amounts of noise reduction applied to frequency and channel components\n- high values -> "
               "more reduction of detected noise\n- low values  -> less reduction of detected noise"));

        // Indexed like the slider arrays below. The three channels share one wording, and the
        // sharpening loop uses just the first three entries.
        const char* const parts[6] = {"high frequency", "medium frequency", "low frequency",
                                      "this channel",   "this channel",     "this channel"};
        const QString nlBody = QStringLiteral(
            " (relative to noise profile)\n- positive values  -> more image elements are considered noise\n"
            "- negative values -> fewer image elements are considered noise");
        const QString nraBody = QStringLiteral(
            "\n- high values -> more reduction of detected noise\n- low values  -> less reduction of detected noise");
        const QString saBody = QStringLiteral("\n- high values -> more sharpening\n- low values  -> less sharpening");
        PreciseSlider* nlSliders[6] = {highNLSlider, midNLSlider, lowNLSlider, ch1NLSlider, ch2NLSlider, ch3NLSlider};
        EditableLabel* nlLabels[6] = {highPercentNLLabel, midPercentNLLabel, lowPercentNLLabel,
                                      ch1PercentNLLabel,  ch2PercentNLLabel, ch3PercentNLLabel};
        PreciseSlider* nraSliders[6] = {highNRASlider, midNRASlider, lowNRASlider,
                                        ch1NRASlider,  ch2NRASlider, ch3NRASlider};
        EditableLabel* nraLabels[6] = {highPercentNRALabel, midPercentNRALabel, lowPercentNRALabel,
                                       ch1PercentNRALabel,  ch2PercentNRALabel, ch3PercentNRALabel};
        for (int i = 0; i < 6; ++i) {
            const QString part = QLatin1String(parts[i]) + QStringLiteral(" component");
            // The joined English sentence is the lookup key, so a translation has to hold the
            // whole text, and changing a piece changes several keys; without a match the English
            // text appears. For i = 1 it starts "Adjust estimation of noise level in medium
            // frequency component (relative to noise profile)". The buffer behind qPrintable lasts
            // until the end of this statement, long enough for the lookup, and must not be kept.
            nlSliders[i]->setToolTip(tr(qPrintable(QStringLiteral("Adjust estimation of noise level in ") + part +
                                                   nlBody)));
            nlLabels[i]->setToolTip(tr(qPrintable(QStringLiteral("Estimation of noise level in ") + part + nlBody)));
            nraSliders[i]->setToolTip(
                tr(qPrintable(QStringLiteral("Adjust amount of noise reduction applied to ") + part + nraBody)));
            nraLabels[i]->setToolTip(
                tr(qPrintable(QStringLiteral("Amount of noise reduction applied to ") + part + nraBody)));
        }
        PreciseSlider* saSliders[3] = {highSASlider, midSASlider, lowSASlider};
        EditableLabel* saLabels[3] = {highPercentSALabel, midPercentSALabel, lowPercentSALabel};
        for (int i = 0; i < 3; ++i) {
            const QString part = QLatin1String(parts[i]) + QStringLiteral(" component");
            saSliders[i]->setToolTip(tr(qPrintable(QStringLiteral("Adjust amount of sharpening applied to ") + part +
                                                   saBody)));
            saLabels[i]->setToolTip(tr(qPrintable(QStringLiteral("Amount of sharpening applied to ") + part + saBody)));
        }
        highNLPicLabel->setToolTip(tr("Example of high frequency noise / fine grain"));
        midNLPicLabel->setToolTip(tr("Example of medium frequency noise / medium-size grain"));
        lowNLPicLabel->setToolTip(tr("Example of low frequency noise / large-size grain"));
        // These rows show the same pictures as the noise level rows, so they copy the translated
        // tips, which must be set first. The sharpening rows have other pictures and get their own
        // tips.
        highNRAPicLabel->setToolTip(highNLPicLabel->toolTip());
        midNRAPicLabel->setToolTip(midNLPicLabel->toolTip());
        lowNRAPicLabel->setToolTip(lowNLPicLabel->toolTip());
        highSAPicLabel->setToolTip(tr("Example of high frequency details"));
        midSAPicLabel->setToolTip(tr("Example of medium frequency details"));
        lowSAPicLabel->setToolTip(tr("Example of low frequency details"));
        for (QCheckBox* box : {ch1SACheckBox, ch2SACheckBox, ch3SACheckBox})
            box->setToolTip(tr("Enable/disable sharpening for this channel"));
        conservativeSACheckBox->setToolTip(tr("Use higher quality halo-free sharpening method"));
        highQualityCheckBox->setToolTip(tr("Use higher quality filter (slower processing)"));
        veryLowFreqCheckBox->setToolTip(tr("Reduce very low frequency noise (slower processing)"));
        highResolutionCheckBox->setToolTip(tr("Use higher resolution filter"));
        smoothEdgesCheckBox->setToolTip(tr("Make edges look smoother (may also smooth some fine details)"));
    }

    // Places a group across the settings area: its 235 pixels fit into the 237 that the margins of
    // 4 on both sides leave of the panel's 245. A null title leaves the box untitled and skips the
    // translation.
    static FlatGroupBox* Group(QWidget* parent, const char* name, int y, int height, const char* ctx,
                               const char* title)
    {
        auto* box = new FlatGroupBox(parent);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(0, y, 235, height);
        if (title)
            box->setTitle(QCoreApplication::translate(ctx, title));
        return box;
    }

    static QCheckBox* Check(QWidget* parent, const char* name, int x, int y, const char* ctx, const char* text)
    {
        auto* box = new QCheckBox(parent);
        box->setObjectName(QLatin1String(name));
        box->setText(QCoreApplication::translate(ctx, text));
        // No layout sizes the box, so it has to fit itself to its translated text, after setText;
        // move then changes just the position.
        box->adjustSize();
        box->move(x, y);
        return box;
    }

    // Creates one row and composes its object names from prefix and kind: "high" and "NL" give
    // highNLLabel, highNLPicLabel, highNLSlider and highPercentNLLabel, the same as the fields.
    // The columns cover x 1 to 36, 38 to 61, 69 to 185 and 188 to 230, inside a group 235 wide.
    static Row MakeRow(QWidget* parent, const char* prefix, const char* kind, int y, const char* pic,
                       const char* ctx, const char* caption, int minimum, int maximum, int pageStep)
    {
        const QString p = QLatin1String(prefix), k = QLatin1String(kind);
        Row row;
        row.caption = new QLabel(parent);
        row.caption->setObjectName(p + k + QStringLiteral("Label"));
        row.caption->setGeometry(1, y, 35, 18);
        row.caption->setText(QCoreApplication::translate(ctx, caption));
        row.picture = new QLabel(parent);
        row.picture->setObjectName(p + k + QStringLiteral("PicLabel"));
        row.picture->setGeometry(38, y, 23, 18);
        row.picture->setPixmap(QPixmap(QStringLiteral(":/new/prefix1/") + QLatin1String(pic)));
        row.picture->setAlignment(Qt::AlignCenter);
        row.slider = new PreciseSlider(Qt::Horizontal, parent);
        row.slider->setObjectName(p + k + QStringLiteral("Slider"));
        row.slider->setGeometry(69, y, 116, 18);
        row.slider->setPreciseMinimum(minimum);
        row.slider->setPreciseMaximum(maximum);
        row.slider->setPageStep(pageStep);
        row.percent = new EditableLabel(parent);
        row.percent->setObjectName(p + QStringLiteral("Percent") + k + QStringLiteral("Label"));
        row.percent->setGeometry(188, y, 42, 18);
        // A starting text chosen by the sign of the minimum and not read from the slider: -100
        // gives +150%, 0 gives 0%. Code that sets the slider has to see that the label follows.
        row.percent->setText(minimum < 0 ? QStringLiteral("+150%") : QStringLiteral("0%"));
        return row;
    }

    // Takes the fields as references to pointers, so the assignments reach the form's own members
    // and not copies.
    static void Unpack(const Row& row, QLabel*& caption, QLabel*& picture, PreciseSlider*& slider,
                       EditableLabel*& percent)
    {
        caption = row.caption;
        picture = row.picture;
        slider = row.slider;
        percent = row.percent;
    }
};
