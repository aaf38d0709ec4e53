/*
 * Builds the dialog in one pass: a client area with two columns, then a strip for the button. The
 * level rows come from shared helpers: gridRow calls rowLabel, valueLabel and bar, stores the new
 * widgets in the members passed by reference and places them in one grid row. Group boxes are made
 * bold for their titles, and content that should not inherit this is set back to normal. Values
 * such as "3,75" are starting texts for other code to replace. No signal is connected here, so OK
 * needs a connection before it closes the dialog.
 */
#pragma once
// The profile viewer's form, built in code: quality and noise sample on the
// left, noise levels and the source image's metadata on the right, OK below.

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/FlatGroupBox.h"
#include "widgets/HistogramWidget.h"
#include "widgets/PreviewFrame.h"
#include "widgets/ProfileInfoBox.h"

class Ui_profileViewerDialog {
public:
    QVBoxLayout* verticalLayout;
    QWidget* clientAreaWidget;
    QHBoxLayout* horizontalLayout_9;
    QWidget* leftWidget;
    QVBoxLayout* verticalLayout_5;
    QGroupBox* qualityGroupBox;
    QHBoxLayout* horizontalLayout;
    QLabel* profileQualityLabel;
    QGroupBox* noiseSampleGroupBox;
    QVBoxLayout* verticalLayout_2;
    PreviewFrame* noiseSampleFrame;
    QHBoxLayout* horizontalLayout_8;
    QLabel* notSavedLabel;
    ProfileInfoBox* profileInfoBox;
    QWidget* rightWidget;
    QVBoxLayout* rightLayout;
    QGroupBox* noiseLevelsGroupBox;
    QVBoxLayout* verticalLayout_4;
    FlatGroupBox* overallGroupBox;
    QHBoxLayout* horizontalLayout_6;
    QLabel* allLevelLabel;
    QLabel* allLevelValueLabel;
    HistogramWidget* allLevelHist;
    FlatGroupBox* channelsGroupBox;
    QGridLayout* gridLayout_3;
    // The letters x, y and z do not match the captions: setupUi labels these rows Y, Cr and Cb, so
    // yLevelLabel reads "Cr" and the row captioned "Y" belongs to xLevelLabel.
    QLabel* xLevelLabel;
    QLabel* yLevelLabel;
    QLabel* zLevelLabel;
    QLabel* xLevelValueLabel;
    QLabel* yLevelValueLabel;
    QLabel* zLevelValueLabel;
    HistogramWidget* xLevelHist;
    HistogramWidget* yLevelHist;
    HistogramWidget* zLevelHist;
    FlatGroupBox* frequenciesGroupBox;
    QGridLayout* gridLayout_4;
    QLabel* hfLabel;
    QLabel* mfLabel;
    QLabel* lfLabel;
    QLabel* vlfLabel;
    QLabel* hfValueLabel;
    QLabel* mfValueLabel;
    QLabel* lfValueLabel;
    QLabel* vlfValueLabel;
    HistogramWidget* hfHist;
    HistogramWidget* mfHist;
    HistogramWidget* lfHist;
    HistogramWidget* vlfHist;
    QGroupBox* exifGroupBox;
    QHBoxLayout* horizontalLayout_7;
    QTextEdit* exifEdit;
    QWidget* buttonWidget;
    QHBoxLayout* horizontalLayout_4;
    QPushButton* okButton;

    // Expects a dialog that has no layout yet. The dialog becomes the owner of all that is created
    // here, so the pointers must not be used after it is destroyed.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName("profileViewerDialog");
        // A starting size, not a limit. Across, the parts need 4 + (7 + 261 + 6) + 245 + 4 = 527
        // pixels, which leaves 10 for the gap between the columns and the group box frames.
        dialog->resize(537, 388);
        dialog->setWindowTitle(tr("Profile Viewer"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        clientAreaWidget = new QWidget(dialog);
        clientAreaWidget->setObjectName("clientAreaWidget");
        horizontalLayout_9 = new QHBoxLayout(clientAreaWidget);
        horizontalLayout_9->setObjectName("horizontalLayout_9");
        // The bottom margin is 0 because the button strip brings its own top margin of 6.
        horizontalLayout_9->setContentsMargins(4, 4, 4, 0);

        leftWidget = new QWidget(clientAreaWidget);
        leftWidget->setObjectName("leftWidget");
        verticalLayout_5 = new QVBoxLayout(leftWidget);
        verticalLayout_5->setObjectName("verticalLayout_5");
        verticalLayout_5->setContentsMargins(0, 0, 0, 0);

        qualityGroupBox = boldGroupBox(leftWidget, "qualityGroupBox", tr("Overall Profile Quality"));
        // The box keeps the height of its size hint, so spare height in this column goes to the
        // noise sample box.
        qualityGroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        horizontalLayout = new QHBoxLayout(qualityGroupBox);
        horizontalLayout->setObjectName("horizontalLayout");
        // Reads the style's margins first so that only the top one changes.
        QMargins qm = horizontalLayout->contentsMargins();
        qm.setTop(5);
        horizontalLayout->setContentsMargins(qm);
        profileQualityLabel = new QLabel(QStringLiteral("50%"), qualityGroupBox);
        profileQualityLabel->setObjectName("profileQualityLabel");
        profileQualityLabel->setFont(boldFont(profileQualityLabel));
        profileQualityLabel->setToolTip(
            tr("Estimation of the overall quality of this noise profile\nTo achieve higher quality:\n- use a uniform "
               "image area without any clipping\n- use Fine-Tuning to make analyzis more complete and accurate\n- "
               "use Calibration Target (instead of input image) to build the profile"));
        // Two equal expanding spacers, one on each side, keep the label centred.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(profileQualityLabel);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_5->addWidget(qualityGroupBox);

        noiseSampleGroupBox = boldGroupBox(leftWidget, "noiseSampleGroupBox", tr("Noise Sample"));
        verticalLayout_2 = new QVBoxLayout(noiseSampleGroupBox);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(6);
        verticalLayout_2->setContentsMargins(7, 0, 6, 7);
        noiseSampleFrame = new PreviewFrame(noiseSampleGroupBox);
        noiseSampleFrame->setObjectName("noiseSampleFrame");
        // A sunken Box frame takes 2 pixels on each side at Qt's default line width, so 261 - 2 *
        // 2 = 257 is left inside, the exact size of notSavedLabel. Change the two sizes together.
        noiseSampleFrame->setFixedSize(261, 261);
        noiseSampleFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The frame would inherit the group's bold font; resetting it here also covers
        // notSavedLabel, its child.
        noiseSampleFrame->setFont(normalFont(noiseSampleFrame));
        noiseSampleFrame->setFrameShape(QFrame::Box);
        noiseSampleFrame->setFrameShadow(QFrame::Sunken);
        horizontalLayout_8 = new QHBoxLayout(noiseSampleFrame);
        horizontalLayout_8->setObjectName("horizontalLayout_8");
        horizontalLayout_8->setSpacing(0);
        horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
        // The label fills the inside of the frame and is not hidden here, so other code has to
        // hide it when it should not show.
        notSavedLabel = new QLabel(tr("Not saved in profile"), noiseSampleFrame);
        notSavedLabel->setObjectName("notSavedLabel");
        notSavedLabel->setFixedSize(257, 257);
        notSavedLabel->setAlignment(Qt::AlignCenter);
        horizontalLayout_8->addWidget(notSavedLabel);
        profileInfoBox = new ProfileInfoBox(noiseSampleGroupBox);
        profileInfoBox->setObjectName("profileInfoBox");
        profileInfoBox->setMinimumHeight(30);
        profileInfoBox->setFont(normalFont(profileInfoBox));
        verticalLayout_2->addWidget(noiseSampleFrame);
        verticalLayout_2->addWidget(profileInfoBox);
        verticalLayout_5->addWidget(noiseSampleGroupBox);

        rightWidget = new QWidget(clientAreaWidget);
        rightWidget->setObjectName("rightWidget");
        rightWidget->setMinimumSize(245, 0);
        // The same minimum and maximum width pins the column at 245, so extra dialog width goes to
        // the left one. 16777215 is Qt's largest widget size and means the height has no limit.
        rightWidget->setMaximumSize(245, 16777215);
        rightLayout = new QVBoxLayout(rightWidget);
        rightLayout->setObjectName("rightLayout");
        rightLayout->setContentsMargins(0, 0, 0, 0);

        noiseLevelsGroupBox = boldGroupBox(rightWidget, "noiseLevelsGroupBox", tr("Noise Levels"));
        noiseLevelsGroupBox->setToolTip(tr("Profile noise levels"));
        verticalLayout_4 = new QVBoxLayout(noiseLevelsGroupBox);
        verticalLayout_4->setObjectName("verticalLayout_4");
        verticalLayout_4->setSpacing(4);
        // Only the bottom margin is kept from the style; the other three become 4.
        QMargins lm = verticalLayout_4->contentsMargins();
        verticalLayout_4->setContentsMargins(4, 4, 4, lm.bottom());

        overallGroupBox = flatBox(noiseLevelsGroupBox, "overallGroupBox", tr("Overall"), tr("Overall noise level"));
        horizontalLayout_6 = new QHBoxLayout(overallGroupBox);
        horizontalLayout_6->setObjectName("horizontalLayout_6");
        horizontalLayout_6->setContentsMargins(8, 2, 4, 2);
        allLevelLabel = rowLabel(overallGroupBox, "allLevelLabel", tr("Profile"));
        // The number is plain text with a decimal comma, neither formatted by locale nor
        // translated.
        allLevelValueLabel = valueLabel(overallGroupBox, "allLevelValueLabel", "3,75", levelTip(tr("Estimation of the overall noise level")));
        allLevelHist = bar(overallGroupBox, "allLevelHist");
        horizontalLayout_6->addWidget(allLevelLabel);
        horizontalLayout_6->addWidget(allLevelValueLabel);
        horizontalLayout_6->addWidget(allLevelHist);

        channelsGroupBox = flatBox(noiseLevelsGroupBox, "channelsGroupBox", tr("Channel Components"),
                                   tr("Noise levels in channel components"));
        gridLayout_3 = new QGridLayout(channelsGroupBox);
        gridLayout_3->setObjectName("gridLayout_3");
        // Set for this grid only; gridLayout_4 keeps the style's spacing, so the columns of the
        // two grids need not line up.
        gridLayout_3->setHorizontalSpacing(6);
        gridLayout_3->setContentsMargins(8, 2, 4, 2);
        // Built once because the three channel rows share it; the frequency rows below each build
        // their own.
        const QString channelTip = levelTip(tr("Estimation of noise level in this channel component"));
        // Row 0 creates the "Y" caption, the "4,13" value and the bar, and sets xLevelLabel,
        // xLevelValueLabel and xLevelHist. Those members are not valid before this call.
        gridRow(gridLayout_3, 0, channelsGroupBox, xLevelLabel, "xLevelLabel", tr("Y"), xLevelValueLabel,
                "xLevelValueLabel", "4,13", channelTip, xLevelHist, "xLevelHist");
        gridRow(gridLayout_3, 1, channelsGroupBox, yLevelLabel, "yLevelLabel", tr("Cr"), yLevelValueLabel,
                "yLevelValueLabel", "0,00", channelTip, yLevelHist, "yLevelHist");
        gridRow(gridLayout_3, 2, channelsGroupBox, zLevelLabel, "zLevelLabel", tr("Cb"), zLevelValueLabel,
                "zLevelValueLabel", "0,00", channelTip, zLevelHist, "zLevelHist");

        frequenciesGroupBox = flatBox(noiseLevelsGroupBox, "frequenciesGroupBox", tr("Frequency Components"),
                                      tr("Noise levels in frequency components"));
        gridLayout_4 = new QGridLayout(frequenciesGroupBox);
        gridLayout_4->setObjectName("gridLayout_4");
        gridLayout_4->setContentsMargins(8, 2, 4, 2);
        gridRow(gridLayout_4, 0, frequenciesGroupBox, hfLabel, "hfLabel", tr("High"), hfValueLabel, "hfValueLabel",
                "6,27", levelTip(tr("Estimation of noise level in high frequency component")), hfHist, "hfHist");
        gridRow(gridLayout_4, 1, frequenciesGroupBox, mfLabel, "mfLabel", tr("Mid"), mfValueLabel, "mfValueLabel",
                "0,57", levelTip(tr("Estimation of noise level in medium frequency component")), mfHist, "mfHist");
        gridRow(gridLayout_4, 2, frequenciesGroupBox, lfLabel, "lfLabel", tr("Low"), lfValueLabel, "lfValueLabel",
                "0,22", levelTip(tr("Estimation of noise level in low frequency component")), lfHist, "lfHist");
        gridRow(gridLayout_4, 3, frequenciesGroupBox, vlfLabel, "vlfLabel", tr("Very low"), vlfValueLabel,
                "vlfValueLabel", "0,09", levelTip(tr("Estimation of noise level in very low frequency component")), vlfHist,
                "vlfHist");
        // The boxes were created earlier as children of the group; these calls decide their order
        // from top to bottom.
        verticalLayout_4->addWidget(overallGroupBox);
        verticalLayout_4->addWidget(channelsGroupBox);
        verticalLayout_4->addWidget(frequenciesGroupBox);
        rightLayout->addWidget(noiseLevelsGroupBox);

        exifGroupBox = boldGroupBox(rightWidget, "exifGroupBox", tr("Image Metadata"));
        horizontalLayout_7 = new QHBoxLayout(exifGroupBox);
        horizontalLayout_7->setObjectName("horizontalLayout_7");
        horizontalLayout_7->setContentsMargins(3, 3, 3, 3);
        exifEdit = new QTextEdit(exifGroupBox);
        exifEdit->setObjectName("exifEdit");
        // Read-only blocks editing, but the text can still be selected and copied.
        exifEdit->setReadOnly(true);
        // Ignored makes the layout disregard the editor's height hint, so it takes whatever the
        // noise levels leave and does not force the dialog to be taller.
        exifEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        exifEdit->setFont(normalFont(exifEdit));
        // Keeps the text width the same for short and long metadata, so the wrapping does not
        // depend on whether a scroll bar appears.
        exifEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        exifEdit->setToolTip(tr("Information about the image used to build this noise profile"));
        horizontalLayout_7->addWidget(exifEdit);
        rightLayout->addWidget(exifGroupBox);

        horizontalLayout_9->addWidget(leftWidget);
        horizontalLayout_9->addWidget(rightWidget);
        verticalLayout->addWidget(clientAreaWidget);

        buttonWidget = new QWidget(dialog);
        buttonWidget->setObjectName("buttonWidget");
        // Stops the strip from growing past its size hint, so when the dialog is made taller the
        // client area gets the height.
        buttonWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        horizontalLayout_4 = new QHBoxLayout(buttonWidget);
        horizontalLayout_4->setObjectName("horizontalLayout_4");
        QMargins bm = horizontalLayout_4->contentsMargins();
        // Left and right margins stay as the style gives them; only top and bottom are set.
        horizontalLayout_4->setContentsMargins(bm.left(), 6, bm.right(), 6);
        okButton = new QPushButton(tr("OK"), buttonWidget);
        okButton->setObjectName("okButton");
        // Makes Enter press this button when no other button in the dialog has the focus.
        okButton->setDefault(true);
        okButton->setToolTip(tr("Close Profile Viewer"));
        // As with the quality label, equal spacers on both sides centre the button.
        horizontalLayout_4->addItem(new QSpacerItem(70, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_4->addWidget(okButton);
        horizontalLayout_4->addItem(new QSpacerItem(70, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(buttonWidget);
    }

private:
    // The context and the exact source text together form the lookup key, so editing a text here
    // drops its translation until the translation files are updated.
    static QString tr(const char* text) { return QCoreApplication::translate("profileViewerDialog", text); }

    // Adds the same two lines of explanation to each level tip. The argument must already be
    // translated, since only the added part goes through tr here; that part starts with a line
    // break, so the argument needs none at its end.
    static QString levelTip(const QString& what)
    {
        return what
               + tr("\n- higher values -> more image elements are considered noise\n- lower values  -> fewer image "
                    "elements are considered noise");
    }

    // Works on a copy of the widget's current font and changes only the weight, so family and size
    // carry over. The widget itself stays unchanged until the caller passes the result to setFont.
    static QFont boldFont(QWidget* w)
    {
        QFont f = w->font();
        f.setWeight(QFont::Bold);
        return f;
    }
    // Setting the weight explicitly is what beats a bold font inherited from a group box; without
    // it the content would turn bold along with the title.
    static QFont normalFont(QWidget* w)
    {
        QFont f = w->font();
        f.setWeight(QFont::Normal);
        return f;
    }

    // The box is created under its parent but not added to a layout, which the caller must do.
    // Children created in it inherit the bold font unless they are reset with normalFont.
    static QGroupBox* boldGroupBox(QWidget* parent, const char* name, const QString& title)
    {
        auto* box = new QGroupBox(title, parent);
        box->setObjectName(name);
        box->setFont(boldFont(box));
        return box;
    }

    // The same pattern as boldGroupBox, including the bold font that children inherit, but with a
    // tooltip.
    static FlatGroupBox* flatBox(QWidget* parent, const char* name, const QString& title, const QString& tip)
    {
        auto* box = new FlatGroupBox(title, parent);
        box->setObjectName(name);
        box->setToolTip(tip);
        box->setFont(boldFont(box));
        return box;
    }

    // Resets the weight because its parents here are bold boxes made by flatBox.
    static QLabel* rowLabel(QWidget* parent, const char* name, const QString& text)
    {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setFont(normalFont(l));
        return l;
    }

    // Builds on rowLabel, so it gets the normal weight too. Right alignment lines up the last
    // digits of values in a column, such as "6,27" above "0,57".
    static QLabel* valueLabel(QWidget* parent, const char* name, const char* text, const QString& tip)
    {
        auto* l = rowLabel(parent, name, QString::fromLatin1(text));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setToolTip(tip);
        return l;
    }

    static HistogramWidget* bar(QWidget* parent, const char* name)
    {
        auto* h = new HistogramWidget(parent);
        h->setObjectName(name);
        return h;
    }

    // Creates one caption, value and bar and puts them in columns 0, 1 and 2 of the given row; row
    // 3 of gridLayout_4, for example, holds "Very low", "0,09" and vlfHist. The parent should be
    // the box that carries the grid. The row number must be unused in that grid, since Qt would
    // let two widgets overlap in one cell.
    static void gridRow(QGridLayout* grid, int row, QWidget* parent, QLabel*& label, const char* labelName,
                        const QString& caption, QLabel*& value, const char* valueName, const char* valueText,
                        const QString& tip, HistogramWidget*& hist, const char* histName)
    {
        label = rowLabel(parent, labelName, caption);
        value = valueLabel(parent, valueName, valueText, tip);
        hist = bar(parent, histName);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        grid->addWidget(hist, row, 2);
    }
};
