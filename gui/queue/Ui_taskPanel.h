/*
 * Builds the task panel as a column: a toolbar strip of fixed height, the task list, and a status
 * strip of fixed height. The column is a layout, but inside the two strips the children stand at
 * fixed pixel positions, so a change of one size means reworking its neighbours by hand. setupUi
 * creates the widgets, sets the tab order and ends with retranslateUi, which needs the widgets to
 * exist.
 */
#pragma once
// The task panel's form: three task buttons placed by position above the
// thumbnail list, the suspend/resume button and the queue light below it.

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "queue/TaskPanelListView.h"
#include "widgets/SquareButton.h"

class Ui_taskPanel {
public:
    // The pointers stay null until setupUi has run; the widgets they then point to belong to the
    // panel's widget tree, not to this class.
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* toolbarWidget = nullptr;
    QToolButton* addButton = nullptr;
    SquareButton* editButton = nullptr;
    SquareButton* delButton = nullptr;
    TaskPanelListView* listView = nullptr;
    QWidget* statusBarWidget = nullptr;
    QLabel* queueStatusIndicatorLabel = nullptr;
    QWidget* suspendResumeButtonWidget = nullptr;
    SquareButton* suspendResumeButton = nullptr;

    void setupUi(QWidget* taskPanel)
    {
        // A name the caller has already given the panel is kept.
        if (taskPanel->objectName().isEmpty())
            taskPanel->setObjectName(QStringLiteral("taskPanel"));
        taskPanel->resize(192, 300);
        verticalLayout = new QVBoxLayout(taskPanel);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        toolbarWidget = new QWidget(taskPanel);
        toolbarWidget->setObjectName(QStringLiteral("toolbarWidget"));
        // The height of 27 is the 23 pixel button plus 2 pixels above and 2 below.
        toolbarWidget->setMinimumSize(0, 27);
        // 16777215 is Qt's largest widget size, so only the height is limited and the width is
        // free.
        toolbarWidget->setMaximumSize(16777215, 27);
        addButton = new QToolButton(toolbarWidget);
        addButton->setObjectName(QStringLiteral("addButton"));
        // Buttons are 45 wide with a gap of one pixel: this one covers x 2 to 46, the next starts
        // at 48 and the third at 94.
        addButton->setGeometry(2, 2, 45, 23);
        addButton->setMinimumSize(45, 23);
        addButton->setMaximumSize(45, 23);
        addButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/TaskNew.png")));
        // With InstantPopup a press opens the button's menu at once and does not trigger the
        // button's own action. No menu is set here, so the owner of the form has to attach one.
        addButton->setPopupMode(QToolButton::InstantPopup);
        editButton = new SquareButton(toolbarWidget);
        editButton->setObjectName(QStringLiteral("editButton"));
        editButton->setGeometry(48, 2, 45, 23);
        editButton->setMinimumSize(45, 23);
        editButton->setMaximumSize(45, 23);
        editButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/TaskEdit.png")));
        delButton = new SquareButton(toolbarWidget);
        delButton->setObjectName(QStringLiteral("delButton"));
        delButton->setGeometry(94, 2, 45, 23);
        delButton->setMinimumSize(45, 23);
        delButton->setMaximumSize(45, 23);
        delButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/TaskDelete.png")));
        verticalLayout->addWidget(toolbarWidget);

        // The list is the one row without a fixed height, so it takes what the strips leave: 300 -
        // 27 - 28 = 245 pixels at the initial size.
        listView = new TaskPanelListView(taskPanel);
        listView->setObjectName(QStringLiteral("listView"));
        listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        listView->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Adjust makes the view lay out its items again whenever it is resized.
        listView->setResizeMode(QListView::Adjust);
        verticalLayout->addWidget(listView);

        statusBarWidget = new QWidget(taskPanel);
        statusBarWidget->setObjectName(QStringLiteral("statusBarWidget"));
        statusBarWidget->setMinimumSize(0, 28);
        statusBarWidget->setMaximumSize(16777215, 28);
        queueStatusIndicatorLabel = new QLabel(statusBarWidget);
        queueStatusIndicatorLabel->setObjectName(QStringLiteral("queueStatusIndicatorLabel"));
        // The suspend button's holder ends at x 103 (2 + 101), which leaves 8 pixels before the
        // light.
        queueStatusIndicatorLabel->setGeometry(111, 3, 16, 23);
        queueStatusIndicatorLabel->setPixmap(QPixmap(QStringLiteral(":/new/prefix1/LEDGreen.png")));
        suspendResumeButtonWidget = new QWidget(statusBarWidget);
        suspendResumeButtonWidget->setObjectName(QStringLiteral("suspendResumeButtonWidget"));
        suspendResumeButtonWidget->setGeometry(2, 2, 101, 23);
        suspendResumeButtonWidget->setMinimumSize(101, 23);
        suspendResumeButtonWidget->setMaximumSize(101, 23);
        suspendResumeButton = new SquareButton(suspendResumeButtonWidget);
        suspendResumeButton->setObjectName(QStringLiteral("suspendResumeButton"));
        // This position is relative to the holder widget, which the button fills; to move the
        // button, move the holder.
        suspendResumeButton->setGeometry(0, 0, 101, 23);
        suspendResumeButton->setMinimumSize(101, 23);
        suspendResumeButton->setMaximumSize(101, 23);
        suspendResumeButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/Pause.png")));
        verticalLayout->addWidget(statusBarWidget);

        // Each call puts its second widget directly after its first, so the calls must follow the
        // chain from front to back.
        QWidget::setTabOrder(addButton, editButton);
        QWidget::setTabOrder(editButton, delButton);
        QWidget::setTabOrder(delButton, listView);
        QWidget::setTabOrder(listView, suspendResumeButton);
        retranslateUi(taskPanel);
    }

    void retranslateUi(QWidget* taskPanel)
    {
        taskPanel->setWindowTitle(QCoreApplication::translate("taskPanel", "Form"));
        addButton->setToolTip(QCoreApplication::translate("taskPanel", "Add new task(s)"));
        addButton->setText(QString());
        editButton->setText(QString());
        delButton->setText(QString());
        queueStatusIndicatorLabel->setText(QString());
        // A later call brings back "Suspend all" whatever the button showed, so code that changes
        // the label must set it again after a retranslation.
        suspendResumeButton->setText(QCoreApplication::translate("taskPanel", "Suspend all"));
    }
};
