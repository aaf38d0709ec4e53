/*
 * Builds a column of fixed width on the caller's form: one group box around three blocks, with a
 * spacer below it. setupUi finishes each block and adds it to the group's layout before it starts
 * the next, and sets the tab order last, when all the widgets exist. The valueFrame helper reads
 * the deviceNoiseProfileWidget member and so can run only after that widget is made, while
 * toolButton takes its parent as an argument. No signal is connected and no profile is read here;
 * the public pointers let other code fill the fields afterwards.
 */
#pragma once
// The profile page's standard side panel form, built in code: the current
// profile's file with open, save and viewer buttons, its device name and
// mode, and its quality and match.

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/DoubleClickableLabel.h"
#include "widgets/FileNameEditWithPopup.h"

class Ui_profilePageSimpleSidePanel {
public:
    QVBoxLayout* vboxLayout;
    QGroupBox* deviceNoiseProfileGroupBox;
    QVBoxLayout* vboxLayout1;
    QWidget* deviceNoiseProfileWidget;
    QVBoxLayout* verticalLayout;
    QWidget* profileNameWidget;
    QVBoxLayout* vboxLayout2;
    QHBoxLayout* hboxLayout;
    QToolButton* profileOpenButton;
    QToolButton* profileSaveButton;
    QToolButton* profileInfoButton;
    FileNameEditWithPopup* profileNameEdit;
    QVBoxLayout* vboxLayout3;
    DoubleClickableLabel* deviceNameAndModeCaptionLabel;
    QLineEdit* deviceNameEdit;
    QPlainTextEdit* deviceModeEdit;
    QHBoxLayout* horizontalLayout;
    QFrame* qualityFrame;
    QHBoxLayout* hboxLayout1;
    QLabel* qualityCaptionLabel;
    QLabel* qualityLabel;
    QFrame* matchFrame;
    QHBoxLayout* hboxLayout2;
    QLabel* matchCaptionLabel;
    QLabel* matchLabel;

    void setupUi(QWidget* form)
    {
        form->setObjectName("profilePageSimpleSidePanel");
        form->setWindowTitle(tr("Form"));
        // With the width pinned, the group box's side margins of 4 leave at most 245 - 8 = 237
        // pixels for the content.
        form->setFixedWidth(245);
        vboxLayout = new QVBoxLayout(form);
        vboxLayout->setObjectName("vboxLayout");
        vboxLayout->setContentsMargins(0, 0, 0, 0);

        deviceNoiseProfileGroupBox = new QGroupBox(tr("Device Noise Profile"), form);
        deviceNoiseProfileGroupBox->setObjectName("deviceNoiseProfileGroupBox");
        // The bold font is meant for the group title, but Qt passes a parent's font on to its
        // children, so the content widget below has to undo it.
        QFont bold = deviceNoiseProfileGroupBox->font();
        bold.setBold(true);
        deviceNoiseProfileGroupBox->setFont(bold);
        // Maximum stops the box from growing past its size hint, so spare height goes to the
        // spacer at the bottom of the form.
        deviceNoiseProfileGroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        vboxLayout1 = new QVBoxLayout(deviceNoiseProfileGroupBox);
        vboxLayout1->setObjectName("vboxLayout1");
        vboxLayout1->setContentsMargins(4, 4, 4, 4);
        deviceNoiseProfileWidget = new QWidget(deviceNoiseProfileGroupBox);
        deviceNoiseProfileWidget->setObjectName("deviceNoiseProfileWidget");
        // Setting the weight explicitly overrides the bold inherited from the group box, and the
        // fields created under this widget then inherit the regular weight.
        QFont normal = deviceNoiseProfileWidget->font();
        normal.setBold(false);
        deviceNoiseProfileWidget->setFont(normal);
        verticalLayout = new QVBoxLayout(deviceNoiseProfileWidget);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout->setSpacing(4);

        profileNameWidget = new QWidget(deviceNoiseProfileWidget);
        profileNameWidget->setObjectName("profileNameWidget");
        // Room for both rows: 23 for the buttons, 2 for the gap and 22 for the name field make 47.
        profileNameWidget->setFixedHeight(48);
        vboxLayout2 = new QVBoxLayout(profileNameWidget);
        vboxLayout2->setObjectName("vboxLayout2");
        vboxLayout2->setContentsMargins(0, 0, 0, 0);
        vboxLayout2->setSpacing(2);
        hboxLayout = new QHBoxLayout();
        hboxLayout->setObjectName("hboxLayout");
        hboxLayout->setSpacing(2);
        profileOpenButton = toolButton(profileNameWidget, "profileOpenButton", "ProfileOpen.png",
                                       tr("Open a device noise profile..."));
        profileSaveButton = toolButton(profileNameWidget, "profileSaveButton", "ProfileSave.png",
                                       tr("Save current device noise profile as..."));
        profileInfoButton = toolButton(profileNameWidget, "profileInfoButton", "Info.png",
                                       tr("Profile viewer: details of current noise profile"));
        hboxLayout->addWidget(profileOpenButton);
        hboxLayout->addWidget(profileSaveButton);
        // Separates open and save at the left from the viewer button at the right. This is why
        // toolButton leaves the placing to its caller.
        hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        hboxLayout->addWidget(profileInfoButton);
        vboxLayout2->addLayout(hboxLayout);
        profileNameEdit = new FileNameEditWithPopup(profileNameWidget);
        profileNameEdit->setObjectName("profileNameEdit");
        // The minimum width of 16 lets the field become narrow; the next call pins only the
        // height.
        profileNameEdit->setMinimumSize(16, 22);
        profileNameEdit->setFixedHeight(22);
        vboxLayout2->addWidget(profileNameEdit);
        verticalLayout->addWidget(profileNameWidget);

        vboxLayout3 = new QVBoxLayout();
        vboxLayout3->setObjectName("vboxLayout3");
        vboxLayout3->setSpacing(2);
        deviceNameAndModeCaptionLabel = new DoubleClickableLabel(deviceNoiseProfileWidget);
        deviceNameAndModeCaptionLabel->setObjectName("deviceNameAndModeCaptionLabel");
        deviceNameAndModeCaptionLabel->setText(tr("Device Name and Mode:"));
        deviceNameEdit = new QLineEdit(deviceNoiseProfileWidget);
        deviceNameEdit->setObjectName("deviceNameEdit");
        // Qt cuts longer text, also when it is set from code: of a 60-character name the first 50
        // stay. The mode field below has no such limit.
        deviceNameEdit->setMaxLength(50);
        deviceNameEdit->setToolTip(tr("Optional device name (e.g., 'Nikon D90')"));
        deviceModeEdit = new QPlainTextEdit(deviceNoiseProfileWidget);
        deviceModeEdit->setObjectName("deviceModeEdit");
        deviceModeEdit->setFixedHeight(123);
        // A scroll bar that is always there keeps the text width constant, so lines do not wrap
        // anew when the text outgrows the fixed height.
        deviceModeEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        deviceModeEdit->setToolTip(
            tr("Optional device mode description\n(e.g., ISO rate, compression level, sharpness adjustment, etc.)"));
        vboxLayout3->addWidget(deviceNameAndModeCaptionLabel);
        vboxLayout3->addWidget(deviceNameEdit);
        vboxLayout3->addWidget(deviceModeEdit);
        verticalLayout->addLayout(vboxLayout3);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        // Besides returning the frame, the call sets hboxLayout1, qualityCaptionLabel and
        // qualityLabel through its reference parameters. Those members must not be used before it.
        qualityFrame = valueFrame("qualityFrame", "hboxLayout1", hboxLayout1, qualityCaptionLabel,
                                  "qualityCaptionLabel", tr("Quality:"), qualityLabel, "qualityLabel",
                                  tr("Profile quality estimates noise analysis accuracy"));
        matchFrame = valueFrame("matchFrame", "hboxLayout2", hboxLayout2, matchCaptionLabel, "matchCaptionLabel",
                                tr("Match:"), matchLabel, "matchLabel",
                                tr("Profile-image match shows how close are device modes of current noise profile "
                                   "and input image"));
        // Only this label fills its own background, so a background colour set in its palette will
        // show; qualityLabel is left without this.
        matchLabel->setAutoFillBackground(true);
        horizontalLayout->addWidget(qualityFrame);
        // Pushes the two frames to opposite edges of the row.
        horizontalLayout->addItem(new QSpacerItem(10, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(matchFrame);
        verticalLayout->addLayout(horizontalLayout);

        vboxLayout1->addWidget(deviceNoiseProfileWidget);
        vboxLayout->addWidget(deviceNoiseProfileGroupBox);
        // Takes the height the group box refuses, which keeps the box at the top of a tall panel.
        vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        // Each call puts its second widget right after its first, so the calls form one chain and
        // must stay in this order. A new field needs its own link, and the link after it has to
        // start from that field.
        QWidget::setTabOrder(profileOpenButton, profileSaveButton);
        QWidget::setTabOrder(profileSaveButton, profileInfoButton);
        QWidget::setTabOrder(profileInfoButton, profileNameEdit);
        QWidget::setTabOrder(profileNameEdit, deviceNameEdit);
        QWidget::setTabOrder(deviceNameEdit, deviceModeEdit);
    }

private:
    // The context string must stay equal to the one in the translation files, or the texts appear
    // untranslated.
    static QString tr(const char* text) { return QCoreApplication::translate("profilePageSimpleSidePanel", text); }

    // Returns the button without adding it to a layout; until the caller does so, it sits at the
    // top left of its parent.
    static QToolButton* toolButton(QWidget* parent, const char* name, const char* icon, const QString& toolTip)
    {
        auto* b = new QToolButton(parent);
        b->setObjectName(name);
        b->setFixedSize(23, 23);
        b->setIcon(QIcon(QStringLiteral(":/new/prefix1/") + QLatin1String(icon)));
        b->setText(QStringLiteral("..."));
        b->setToolTip(toolTip);
        b->setAutoRaise(true);
        return b;
    }

    // Not static, unlike toolButton, because it takes the parent from deviceNoiseProfileWidget.
    // The layout and both labels go back through references, and the caller has to add the
    // returned frame to a layout.
    QFrame* valueFrame(const char* frameName, const char* layoutName, QHBoxLayout*& layout, QLabel*& caption,
                       const char* captionName, const QString& captionText, QLabel*& value, const char* valueName,
                       const QString& toolTip)
    {
        auto* frame = new QFrame(deviceNoiseProfileWidget);
        frame->setObjectName(frameName);
        frame->setFixedHeight(17);
        layout = new QHBoxLayout(frame);
        layout->setObjectName(layoutName);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        caption = new QLabel(captionText, frame);
        caption->setObjectName(captionName);
        caption->setFixedHeight(16);
        // The starting text, shown until other code sets a value.
        value = new QLabel(QStringLiteral("100%"), frame);
        value->setObjectName(valueName);
        // The fixed width keeps the row from shifting when the text changes, say from "5%" to
        // "100%". The height of 16 fits in the frame's 17 because the layout has no margins.
        value->setFixedSize(55, 16);
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setAlignment(Qt::AlignCenter);
        value->setToolTip(toolTip);
        layout->addWidget(caption);
        layout->addWidget(value);
        return frame;
    }
};
