/*
 * Builds the form's widget tree and hands it to the owner through public pointers. setupUi creates
 * the main layouts, calls setupToolbar, setupStatusBar and setupSidePanel for the larger sections,
 * links the tab order and finishes with retranslateUi, which fills in the texts. Private static
 * helpers create the named, parented widgets with a common look. The section methods assign
 * members that setupUi then adds to its layouts, so each must run before its addWidget line, and
 * the pointers stay null until setupUi has run.
 */
#pragma once
// The queue tab's form: tool buttons placed by position above the task
// table, the queue status bar below it and the side panel that describes the
// selected tasks at the right. The task panel is inserted by the form's
// owner at the left.

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "queue/TaskTableView.h"
#include "widgets/FileNameEditWithPopup.h"
#include "widgets/PreviewFrame.h"

// Holds plain pointers and deletes nothing: the widgets belong to their Qt parents and go with the
// form, so the members must not be used after that. Call setupUi once per form, since a second
// call would build a second set of widgets.
class Ui_filtrationQueueForm {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* toolbar = nullptr;
    QFrame* leftToolbarLine = nullptr;
    QToolButton* setAPButton = nullptr;
    QToolButton* setProfileButton = nullptr;
    QToolButton* autoMatchButton = nullptr;
    QToolButton* setAFTButton = nullptr;
    QFrame* profileButtonsLine = nullptr;
    QToolButton* setPresetButton = nullptr;
    QFrame* presetButtonsLine = nullptr;
    QToolButton* saveOutputButton = nullptr;
    QHBoxLayout* taskListLayout = nullptr;
    TaskTableView* taskList = nullptr;
    QWidget* queueStatusBar = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QWidget* statusBarControlsWidget = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QProgressBar* queueProgressBar = nullptr;
    QFrame* queueProgressLine = nullptr;
    QLabel* queueLeftCaptionLabel = nullptr;
    QLabel* queueLeftLabel = nullptr;
    QLabel* queueTodoCaptionLabel = nullptr;
    QLabel* queueTodoLabel = nullptr;
    QFrame* totalSpentLine = nullptr;
    QLabel* totalElapsedCaptionLabel = nullptr;
    QLabel* totalElapsedLabel = nullptr;
    QLabel* totalDoneCaptionLabel = nullptr;
    QLabel* totalDoneLabel = nullptr;
    // Holds the two labels at the right end; setupUi leaves both without text.
    QWidget* readWriteStatusWidget = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* readStatusLabel = nullptr;
    QLabel* writeStatusLabel = nullptr;
    QFrame* statusBarRightLine = nullptr;
    QWidget* sidePanel = nullptr;
    // The layout numbers do not follow nesting: verticalLayout_4 belongs to the side panel,
    // verticalLayout_3 to the group box inside it and verticalLayout_9 to the widget inside that.
    QVBoxLayout* verticalLayout_4 = nullptr;
    QGroupBox* filtrationTaskGroupBox = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* filtrationTaskWidget = nullptr;
    QVBoxLayout* verticalLayout_9 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* statusCaptionLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* elapsedCaptionLabel = nullptr;
    QLabel* doneCaptionLabel = nullptr;
    QLabel* leftCaptionLabel = nullptr;
    QLabel* elapsedLabel = nullptr;
    QLabel* doneLabel = nullptr;
    QLabel* leftLabel = nullptr;
    QProgressBar* taskProgressBar = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QLabel* inputImageCaptionLabel = nullptr;
    QLabel* inputImageLabel = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QLabel* outputImageCaptionLabel = nullptr;
    QLabel* outputImageLabel = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    QLabel* profileCaptionLabel = nullptr;
    FileNameEditWithPopup* profileNameEdit = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QLabel* presetNameCaption = nullptr;
    FileNameEditWithPopup* presetNameEdit = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* exifLabel = nullptr;
    QTextEdit* exifEdit = nullptr;
    PreviewFrame* previewFrame = nullptr;
    QVBoxLayout* verticalLayout_10 = nullptr;
    QLabel* previewStatusLabel = nullptr;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("filtrationQueueForm"));
        // Only a starting size. At 994 wide, the side panel's 245 and the 2 pixels of spacing
        // leave 747 for the table column.
        form->resize(994, 559);
        form->setAutoFillBackground(true);

        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(2);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);

        // Created without a parent; addLayout below makes it a child of horizontalLayout. The
        // widgets added before then already have the form as their parent.
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);

        setupToolbar(form);
        verticalLayout->addWidget(toolbar);

        taskListLayout = new QHBoxLayout();
        taskListLayout->setObjectName(QStringLiteral("taskListLayout"));
        {
            // setContentsMargins replaces all four values, so the other three are read first and
            // passed back; only the left one is set anew, to 1 pixel.
            int l, t, r, b;
            taskListLayout->getContentsMargins(&l, &t, &r, &b);
            taskListLayout->setContentsMargins(1, t, r, b);
        }
        taskList = make<TaskTableView>(form, "taskList");
        // A click in a cell selects its whole row, which matches the Rows selection that
        // TaskTableView makes for Home and End. With sorting enabled, a click on a column header
        // sorts by that column.
        taskList->setSelectionBehavior(QAbstractItemView::SelectRows);
        taskList->setSortingEnabled(true);
        taskList->setWordWrap(false);
        taskListLayout->addWidget(taskList);
        verticalLayout->addLayout(taskListLayout);

        setupStatusBar(form);
        verticalLayout->addWidget(queueStatusBar);
        horizontalLayout->addLayout(verticalLayout);

        setupSidePanel(form);
        horizontalLayout->addWidget(sidePanel);

        // Each call places the second widget right after the first, so the calls must follow the
        // chain in order: the six buttons, the table, then the metadata text. A new button has to
        // be linked to both of its neighbours.
        QWidget::setTabOrder(setAPButton, setProfileButton);
        QWidget::setTabOrder(setProfileButton, autoMatchButton);
        QWidget::setTabOrder(autoMatchButton, setAFTButton);
        QWidget::setTabOrder(setAFTButton, setPresetButton);
        QWidget::setTabOrder(setPresetButton, saveOutputButton);
        QWidget::setTabOrder(saveOutputButton, taskList);
        QWidget::setTabOrder(taskList, exifEdit);
        retranslateUi(form);
    }

    // Requires the widgets to exist, hence its place at the end of setupUi. It can run again after
    // a language change, but that also resets the value labels, such as times, counts and status,
    // to their initial texts, so the caller has to fill in the live values afterwards.
    void retranslateUi(QWidget* form)
    {
        // The context string is part of the key under which translations are looked up, so
        // changing it or a source text detaches existing translations.
        const auto tr = [](const char* text) { return QCoreApplication::translate("filtrationQueueForm", text); };
        form->setWindowTitle(tr("Form"));
        queueLeftCaptionLabel->setText(tr("Left:"));
        // The comma belongs to the text because the next caption follows on the same line, as in
        // "Left: 00:00:00, tasks: 0". Code that writes a live value here has to include it to keep
        // that reading.
        queueLeftLabel->setText(tr("00:00:00,"));
        queueTodoCaptionLabel->setText(tr("tasks:"));
        queueTodoLabel->setText(tr("0"));
        totalElapsedCaptionLabel->setText(tr("Elapsed:"));
        totalElapsedLabel->setText(tr("00:00:00,"));
        totalDoneCaptionLabel->setText(tr("tasks done:"));
        totalDoneLabel->setText(tr("0"));
        filtrationTaskGroupBox->setTitle(tr("Filtration Task"));
        statusCaptionLabel->setText(tr("Status:"));
        statusLabel->setText(tr("not ready"));
        elapsedCaptionLabel->setText(tr("Elapsed time"));
        doneCaptionLabel->setText(tr("Done"));
        leftCaptionLabel->setText(tr("Time left"));
        elapsedLabel->setText(tr("00:00:00"));
        doneLabel->setText(tr("n/a"));
        leftLabel->setText(tr("n/a"));
        inputImageCaptionLabel->setText(tr("Input image:"));
        outputImageCaptionLabel->setText(tr("Output image:"));
        profileCaptionLabel->setText(tr("Device noise profile:"));
        presetNameCaption->setText(tr("Filter preset:"));
        exifLabel->setText(tr("Image metadata:"));
        exifEdit->setToolTip(tr("Additional information about image (EXIF and other metadata)"));
    }

private:
    // The parent takes ownership, so no caller deletes the result. The object name lets findChild
    // and style sheets address the widget. W needs a constructor that accepts just a parent.
    template <class W>
    static W* make(QWidget* parent, const char* name)
    {
        W* w = new W(parent);
        w->setObjectName(QLatin1String(name));
        return w;
    }

    static QFrame* line(QWidget* parent, const char* name)
    {
        QFrame* f = make<QFrame>(parent, name);
        f->setFrameShape(QFrame::VLine);
        f->setFrameShadow(QFrame::Raised);
        return f;
    }

    // x is the left edge within the toolbar, which has no layout to place the button. With top 2
    // and size 23 in a toolbar 27 high, 2 pixels remain below. The icon name is appended to the
    // resource prefix, so it must be a file name under that prefix.
    static QToolButton* toolButton(QWidget* parent, const char* name, int x, const char* icon, bool checkable)
    {
        QToolButton* b = make<QToolButton>(parent, name);
        b->setGeometry(x, 2, 23, 23);
        b->setFixedSize(23, 23);
        b->setIcon(QIcon(QStringLiteral(":/new/prefix1/") + QLatin1String(icon)));
        b->setCheckable(checkable);
        b->setText(QString());
        return b;
    }

    static QFrame* toolbarLine(QWidget* parent, const char* name, int x)
    {
        QFrame* f = line(parent, name);
        f->setGeometry(x, 0, 2, 26);
        f->setFixedWidth(2);
        f->setMinimumHeight(5);
        return f;
    }

    // Right alignment keeps the text's right edge in place as the value changes length. The side
    // panel also uses this for leftCaptionLabel, so that caption ends flush with the value below
    // it.
    static QLabel* valueLabel(QWidget* parent, const char* name)
    {
        QLabel* l = make<QLabel>(parent, name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    }

    static QLabel* pathLabel(QWidget* parent, const char* name)
    {
        QLabel* l = make<QLabel>(parent, name);
        l->setFixedHeight(22);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    }

    // Positions are worked out by hand. A button takes 25 pixels, 23 plus a gap of 2, so the first
    // four start at 4, 29, 54 and 79 and the line follows at 104. A line takes 4, which puts the
    // next button at 108, its line at 133 and the last button at 137. Inserting a button means
    // adding 25 to each x after it.
    void setupToolbar(QWidget* form)
    {
        toolbar = make<QWidget>(form, "toolbar");
        toolbar->setFixedHeight(27);
        leftToolbarLine = toolbarLine(toolbar, "leftToolbarLine", 0);
        // The last argument makes a button checkable: setAPButton, setAFTButton and
        // saveOutputButton keep a pressed state, while the other three just fire.
        setAPButton = toolButton(toolbar, "setAPButton", 4, "AutoProfile2.png", true);
        setAPButton->setIconSize(QSize(17, 17));
        setProfileButton = toolButton(toolbar, "setProfileButton", 29, "ProfileOpen.png", false);
        autoMatchButton = toolButton(toolbar, "autoMatchButton", 54, "AutoMatch2.png", false);
        autoMatchButton->setIconSize(QSize(17, 15));
        setAFTButton = toolButton(toolbar, "setAFTButton", 79, "AutoFineTune.png", true);
        profileButtonsLine = toolbarLine(toolbar, "profileButtonsLine", 104);
        setPresetButton = toolButton(toolbar, "setPresetButton", 108, "PresetOpen.png", false);
        presetButtonsLine = toolbarLine(toolbar, "presetButtonsLine", 133);
        saveOutputButton = toolButton(toolbar, "saveOutputButton", 137, "SaveOutputImage.png", true);
    }

    // Lays out two groups with a stretch between them. The height of 28 less the 1 pixel margins
    // at top and bottom leaves 26 for the contents.
    void setupStatusBar(QWidget* form)
    {
        queueStatusBar = make<QWidget>(form, "queueStatusBar");
        queueStatusBar->setFixedHeight(28);
        horizontalLayout_3 = new QHBoxLayout(queueStatusBar);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(4);
        horizontalLayout_3->setContentsMargins(0, 1, 0, 1);

        statusBarControlsWidget = make<QWidget>(queueStatusBar, "statusBarControlsWidget");
        horizontalLayout_4 = new QHBoxLayout(statusBarControlsWidget);
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(4);
        horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
        QWidget* p = statusBarControlsWidget;
        queueProgressBar = make<QProgressBar>(p, "queueProgressBar");
        queueProgressBar->setFixedWidth(150);
        queueProgressBar->setValue(0);
        queueProgressLine = line(p, "queueProgressLine");
        queueLeftCaptionLabel = make<QLabel>(p, "queueLeftCaptionLabel");
        queueLeftLabel = valueLabel(p, "queueLeftLabel");
        queueTodoCaptionLabel = make<QLabel>(p, "queueTodoCaptionLabel");
        queueTodoLabel = valueLabel(p, "queueTodoLabel");
        totalSpentLine = line(p, "totalSpentLine");
        totalElapsedCaptionLabel = make<QLabel>(p, "totalElapsedCaptionLabel");
        totalElapsedLabel = valueLabel(p, "totalElapsedLabel");
        totalDoneCaptionLabel = make<QLabel>(p, "totalDoneCaptionLabel");
        totalDoneLabel = valueLabel(p, "totalDoneLabel");
        // The casts give the braced list a single element type, without which the loop would not
        // compile. The list's order, not the order of creation, decides how the widgets follow
        // each other on screen.
        for (QWidget* w : {static_cast<QWidget*>(queueProgressBar), static_cast<QWidget*>(queueProgressLine),
                           static_cast<QWidget*>(queueLeftCaptionLabel), static_cast<QWidget*>(queueLeftLabel),
                           static_cast<QWidget*>(queueTodoCaptionLabel), static_cast<QWidget*>(queueTodoLabel),
                           static_cast<QWidget*>(totalSpentLine), static_cast<QWidget*>(totalElapsedCaptionLabel),
                           static_cast<QWidget*>(totalElapsedLabel), static_cast<QWidget*>(totalDoneCaptionLabel),
                           static_cast<QWidget*>(totalDoneLabel)})
            horizontalLayout_4->addWidget(w);
        horizontalLayout_3->addWidget(statusBarControlsWidget);
        // Takes the spare width, which keeps the read and write labels at the far end.
        horizontalLayout_3->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        readWriteStatusWidget = make<QWidget>(queueStatusBar, "readWriteStatusWidget");
        horizontalLayout_6 = new QHBoxLayout(readWriteStatusWidget);
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setSpacing(4);
        horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
        readStatusLabel = make<QLabel>(readWriteStatusWidget, "readStatusLabel");
        readStatusLabel->setMinimumWidth(10);
        writeStatusLabel = make<QLabel>(readWriteStatusWidget, "writeStatusLabel");
        writeStatusLabel->setMinimumWidth(10);
        statusBarRightLine = line(readWriteStatusWidget, "statusBarRightLine");
        statusBarRightLine->setFixedWidth(2);
        horizontalLayout_6->addWidget(readStatusLabel);
        horizontalLayout_6->addWidget(writeStatusLabel);
        horizontalLayout_6->addWidget(statusBarRightLine);
        horizontalLayout_3->addWidget(readWriteStatusWidget);
    }

    // Nests three levels, side panel, group box and task widget, and stacks the sections in the
    // innermost one from top to bottom: status, times, four captioned fields, metadata and
    // preview. The order of adding sets the position, so moving a section means moving its
    // addLayout or addWidget call.
    void setupSidePanel(QWidget* form)
    {
        sidePanel = make<QWidget>(form, "sidePanel");
        sidePanel->setFixedWidth(245);
        verticalLayout_4 = new QVBoxLayout(sidePanel);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(4);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);

        filtrationTaskGroupBox = make<QGroupBox>(sidePanel, "filtrationTaskGroupBox");
        // A bold font on the group box reaches its children by inheritance, so the widget inside
        // sets the weight back explicitly. The result is a bold title over normal contents.
        QFont bold = filtrationTaskGroupBox->font();
        bold.setBold(true);
        filtrationTaskGroupBox->setFont(bold);
        verticalLayout_3 = new QVBoxLayout(filtrationTaskGroupBox);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(4, 0, 4, 4);

        filtrationTaskWidget = make<QWidget>(filtrationTaskGroupBox, "filtrationTaskWidget");
        QFont normal = filtrationTaskWidget->font();
        normal.setBold(false);
        filtrationTaskWidget->setFont(normal);
        verticalLayout_9 = new QVBoxLayout(filtrationTaskWidget);
        verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
        verticalLayout_9->setContentsMargins(0, 0, 0, 0);
        QWidget* p = filtrationTaskWidget;

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        statusCaptionLabel = make<QLabel>(p, "statusCaptionLabel");
        statusLabel = make<QLabel>(p, "statusLabel");
        statusLabel->setFixedHeight(22);
        // Bold is switched on again for this label alone. Filling the background lets a palette
        // colour set on the label show behind the text.
        QFont statusFont = statusLabel->font();
        statusFont.setBold(true);
        statusLabel->setFont(statusFont);
        statusLabel->setAutoFillBackground(true);
        statusLabel->setFrameShape(QFrame::Panel);
        statusLabel->setFrameShadow(QFrame::Sunken);
        statusLabel->setAlignment(Qt::AlignCenter);
        horizontalLayout_2->addWidget(statusCaptionLabel);
        horizontalLayout_2->addWidget(statusLabel, 1);
        verticalLayout_9->addLayout(horizontalLayout_2);

        // Three columns: captions in row 0, their values in row 1 and the progress bar in row 2,
        // spanning the full width.
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setVerticalSpacing(2);
        elapsedCaptionLabel = make<QLabel>(p, "elapsedCaptionLabel");
        doneCaptionLabel = make<QLabel>(p, "doneCaptionLabel");
        doneCaptionLabel->setAlignment(Qt::AlignCenter);
        leftCaptionLabel = valueLabel(p, "leftCaptionLabel");
        elapsedLabel = make<QLabel>(p, "elapsedLabel");
        doneLabel = make<QLabel>(p, "doneLabel");
        doneLabel->setAlignment(Qt::AlignCenter);
        leftLabel = valueLabel(p, "leftLabel");
        taskProgressBar = make<QProgressBar>(p, "taskProgressBar");
        taskProgressBar->setValue(0);
        taskProgressBar->setTextVisible(false);
        gridLayout->addWidget(elapsedCaptionLabel, 0, 0);
        gridLayout->addWidget(doneCaptionLabel, 0, 1);
        gridLayout->addWidget(leftCaptionLabel, 0, 2);
        gridLayout->addWidget(elapsedLabel, 1, 0);
        gridLayout->addWidget(doneLabel, 1, 1);
        gridLayout->addWidget(leftLabel, 1, 2);
        gridLayout->addWidget(taskProgressBar, 2, 0, 1, 3);
        verticalLayout_9->addLayout(gridLayout);

        verticalLayout_5 = captionPair(p, "verticalLayout_5", inputImageCaptionLabel, "inputImageCaptionLabel");
        inputImageLabel = pathLabel(p, "inputImageLabel");
        verticalLayout_5->addWidget(inputImageLabel);
        verticalLayout_9->addLayout(verticalLayout_5);

        verticalLayout_6 = captionPair(p, "verticalLayout_6", outputImageCaptionLabel, "outputImageCaptionLabel");
        outputImageLabel = pathLabel(p, "outputImageLabel");
        verticalLayout_6->addWidget(outputImageLabel);
        verticalLayout_9->addLayout(verticalLayout_6);

        verticalLayout_7 = captionPair(p, "verticalLayout_7", profileCaptionLabel, "profileCaptionLabel");
        profileNameEdit = make<FileNameEditWithPopup>(p, "profileNameEdit");
        profileNameEdit->setFixedHeight(22);
        verticalLayout_7->addWidget(profileNameEdit);
        verticalLayout_9->addLayout(verticalLayout_7);

        verticalLayout_8 = captionPair(p, "verticalLayout_8", presetNameCaption, "presetNameCaption");
        presetNameEdit = make<FileNameEditWithPopup>(p, "presetNameEdit");
        presetNameEdit->setFixedHeight(22);
        verticalLayout_8->addWidget(presetNameEdit);
        verticalLayout_9->addLayout(verticalLayout_8);

        verticalLayout_2 = captionPair(p, "verticalLayout_2", exifLabel, "exifLabel");
        exifEdit = make<QTextEdit>(p, "exifEdit");
        exifEdit->setReadOnly(true);
        exifEdit->setFont(normal);
        // A permanent scroll bar keeps the text width the same, so lines do not wrap differently
        // once long metadata needs scrolling.
        exifEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        verticalLayout_2->addWidget(exifEdit);
        verticalLayout_9->addLayout(verticalLayout_2);

        // The fixed height keeps the preview's content from shifting the sections above. The
        // status label lies inside the frame, in a layout of its own, and is centred there.
        previewFrame = make<PreviewFrame>(p, "previewFrame");
        previewFrame->setFixedHeight(176);
        previewFrame->setFrameShape(QFrame::Panel);
        previewFrame->setFrameShadow(QFrame::Sunken);
        verticalLayout_10 = new QVBoxLayout(previewFrame);
        verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
        previewStatusLabel = make<QLabel>(previewFrame, "previewStatusLabel");
        previewStatusLabel->setAlignment(Qt::AlignCenter);
        verticalLayout_10->addWidget(previewStatusLabel);
        verticalLayout_9->addWidget(previewFrame);

        verticalLayout_3->addWidget(filtrationTaskWidget);
        verticalLayout_4->addWidget(filtrationTaskGroupBox);
        // Takes up height that the group box leaves over.
        verticalLayout_4->addItem(new QSpacerItem(10, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }

    // Returns a layout without a parent that holds just the new caption, and stores that caption
    // in the member passed by reference. The caller must add the field, which then sits below the
    // caption, and pass the layout to addLayout, which takes ownership.
    static QVBoxLayout* captionPair(QWidget* parent, const char* layoutName, QLabel*& caption,
                                    const char* captionName)
    {
        auto* layout = new QVBoxLayout();
        layout->setObjectName(QLatin1String(layoutName));
        layout->setSpacing(2);
        caption = make<QLabel>(parent, captionName);
        layout->addWidget(caption);
        return layout;
    }
};

namespace Ui {
// Offers the form under the Ui namespace, as is usual in Qt, and adds nothing of its own.
class filtrationQueueForm : public Ui_filtrationQueueForm {};
}  // namespace Ui
