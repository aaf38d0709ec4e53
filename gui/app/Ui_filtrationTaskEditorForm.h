/*
 * Builds the widget tree of the main window in code and keeps a pointer to the parts that other
 * code needs to reach. setupUi works from the outside in: central widget, tab widget, one tab with
 * its page per workflow step, then the bottom row and the menu bar. It ends with retranslateUi,
 * which fills in the tab and button texts that were left empty during construction. The two
 * private helpers create tabs and buttons in a uniform way, and the button helper relies on
 * containers that setupUi has made before.
 */
#pragma once
// The main window's form: the four workflow pages in the mode tabs above a
// hidden button row, and the menu bar.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "editor/InputPage.h"
#include "editor/OutputPage.h"
#include "editor/PreviewPage.h"
#include "editor/ProfilePage.h"
#include "shell/MainMenu.h"

// The pointers are null until setupUi has run, so neither retranslateUi nor any user of the
// widgets may come before it. The class deletes nothing itself: Qt's parent and child ownership
// frees the widgets together with the form.
class Ui_filtrationTaskEditorForm {
public:
    QWidget* centralwidget = nullptr;
    QHBoxLayout* centralHorizontalLayout = nullptr;
    QWidget* editorWidget = nullptr;
    QVBoxLayout* editorWidgetLayout = nullptr;
    QWidget* tabsWidget = nullptr;
    QHBoxLayout* tabsWidgetLayout = nullptr;
    QTabWidget* modeTabs = nullptr;
    QWidget* inputTab = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    InputPage* inputPage = nullptr;
    QWidget* profileTab = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    ProfilePage* profilePage = nullptr;
    QWidget* previewTab = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    PreviewPage* previewPage = nullptr;
    QWidget* outputTab = nullptr;
    QHBoxLayout* hboxLayout2 = nullptr;
    OutputPage* outputPage = nullptr;
    QWidget* bottomWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* buttonsWidget = nullptr;
    QHBoxLayout* buttonsWidgetLayout = nullptr;
    QPushButton* actionSetupButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* applyButton = nullptr;
    QWidget* gripWidget = nullptr;
    MainMenu* mainMenu = nullptr;

    void setupUi(QMainWindow* form)
    {
        // A name the caller has already given the form is kept, so style sheets or lookups that
        // use it go on working.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("filtrationTaskEditorForm"));
        form->resize(1000, 628);

        centralwidget = new QWidget(form);
        centralwidget->setObjectName(QStringLiteral("centralwidget"));
        centralHorizontalLayout = new QHBoxLayout(centralwidget);
        centralHorizontalLayout->setObjectName(QStringLiteral("centralHorizontalLayout"));
        centralHorizontalLayout->setSpacing(2);

        editorWidget = new QWidget(centralwidget);
        editorWidget->setObjectName(QStringLiteral("editorWidget"));
        // This minimum passes up through the layouts, so the window cannot normally be dragged
        // narrower than the 1000 pixels it starts with.
        editorWidget->setMinimumSize(1000, 606);
        editorWidgetLayout = new QVBoxLayout(editorWidget);
        editorWidgetLayout->setObjectName(QStringLiteral("editorWidgetLayout"));
        editorWidgetLayout->setSpacing(0);

        tabsWidget = new QWidget(editorWidget);
        tabsWidget->setObjectName(QStringLiteral("tabsWidget"));
        tabsWidgetLayout = new QHBoxLayout(tabsWidget);
        tabsWidgetLayout->setObjectName(QStringLiteral("tabsWidgetLayout"));
        tabsWidgetLayout->setSpacing(0);
        tabsWidgetLayout->setContentsMargins(4, 4, 3, 2);

        modeTabs = new QTabWidget(tabsWidget);
        modeTabs->setObjectName(QStringLiteral("modeTabs"));
        // The bold weight is meant for the tab texts, but a widget's font is also inherited by its
        // children. That is why addTab sets the normal weight again on each tab widget.
        QFont bold = modeTabs->font();
        bold.setWeight(QFont::Bold);
        modeTabs->setFont(bold);
        // Without this the tab widget would get no drag and drop events of its own.
        modeTabs->setAcceptDrops(true);
        modeTabs->setIconSize(QSize(27, 19));
        modeTabs->setUsesScrollButtons(true);

        // The four blocks from here on follow one pattern: a tab widget, a layout without margins
        // so that the page fills it, the page, then the insertion into modeTabs. The order of
        // insertion fixes the indexes 0 to 3 which retranslateUi relies on, so moving a block
        // means changing the indexes there too.
        inputTab = addTab(QStringLiteral("inputTab"));
        hboxLayout = new QHBoxLayout(inputTab);
        hboxLayout->setSpacing(0);
        hboxLayout->setContentsMargins(0, 0, 0, 0);
        inputPage = new InputPage(inputTab);
        inputPage->setObjectName(QStringLiteral("inputPage"));
        hboxLayout->addWidget(inputPage);
        // The title stays empty here and is set by retranslateUi. Adding the tab also gives the
        // parentless widget from addTab its owner.
        modeTabs->addTab(inputTab, QIcon(QStringLiteral(":/new/prefix1/InputPage.png")), QString());

        profileTab = addTab(QStringLiteral("profileTab"));
        vboxLayout = new QVBoxLayout(profileTab);
        vboxLayout->setSpacing(0);
        vboxLayout->setContentsMargins(0, 0, 0, 0);
        profilePage = new ProfilePage(profileTab);
        profilePage->setObjectName(QStringLiteral("profilePage"));
        vboxLayout->addWidget(profilePage);
        modeTabs->addTab(profileTab, QIcon(QStringLiteral(":/new/prefix1/ProfilePage.png")), QString());

        previewTab = addTab(QStringLiteral("previewTab"));
        hboxLayout1 = new QHBoxLayout(previewTab);
        hboxLayout1->setSpacing(0);
        hboxLayout1->setContentsMargins(0, 0, 0, 0);
        previewPage = new PreviewPage(previewTab);
        previewPage->setObjectName(QStringLiteral("previewPage"));
        hboxLayout1->addWidget(previewPage);
        modeTabs->addTab(previewTab, QIcon(QStringLiteral(":/new/prefix1/PreviewPage.png")), QString());

        outputTab = addTab(QStringLiteral("outputTab"));
        hboxLayout2 = new QHBoxLayout(outputTab);
        hboxLayout2->setSpacing(0);
        hboxLayout2->setContentsMargins(0, 0, 0, 0);
        outputPage = new OutputPage(outputTab);
        outputPage->setObjectName(QStringLiteral("outputPage"));
        hboxLayout2->addWidget(outputPage);
        modeTabs->addTab(outputTab, QIcon(QStringLiteral(":/new/prefix1/OutputPage.png")), QString());

        tabsWidgetLayout->addWidget(modeTabs);
        editorWidgetLayout->addWidget(tabsWidget);

        bottomWidget = new QWidget(editorWidget);
        bottomWidget->setObjectName(QStringLiteral("bottomWidget"));
        verticalLayout = new QVBoxLayout(bottomWidget);
        verticalLayout->setSpacing(0);
        horizontalLayout_2 = new QHBoxLayout();
        // The expanding spacer takes up the free width and so pushes the buttons and the grip to
        // the right edge.
        horizontalLayout_2->addItem(new QSpacerItem(461, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        buttonsWidget = new QWidget(bottomWidget);
        buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
        buttonsWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        buttonsWidgetLayout = new QHBoxLayout(buttonsWidget);
        buttonsWidgetLayout->setContentsMargins(0, 4, 0, 4);
        // addButton uses buttonsWidget as parent and appends to buttonsWidgetLayout, so both must
        // exist by now. The order of the calls is the order from left to right.
        actionSetupButton = addButton(QStringLiteral("actionSetupButton"));
        cancelButton = addButton(QStringLiteral("cancelButton"));
        applyButton = addButton(QStringLiteral("applyButton"));
        horizontalLayout_2->addWidget(buttonsWidget);
        gripWidget = new QWidget(bottomWidget);
        gripWidget->setObjectName(QStringLiteral("gripWidget"));
        // Minimum and maximum width are both 38, which fixes the width; the height may grow beyond
        // 27.
        gripWidget->setMinimumSize(38, 27);
        gripWidget->setMaximumWidth(38);
        horizontalLayout_2->addWidget(gripWidget);
        verticalLayout->addLayout(horizontalLayout_2);
        editorWidgetLayout->addWidget(bottomWidget);

        centralHorizontalLayout->addWidget(editorWidget);
        // The main window takes ownership of the central widget, and of the menu bar set below.
        form->setCentralWidget(centralwidget);

        mainMenu = new MainMenu(form);
        mainMenu->setObjectName(QStringLiteral("mainMenu"));
        mainMenu->setGeometry(0, 0, 1000, 21);
        form->setMenuBar(mainMenu);

        // Runs after the last widget has been created, since it uses modeTabs and the three
        // buttons without testing them for null.
        retranslateUi(form);
        modeTabs->setCurrentIndex(0);
    }

    // Can be called again after a change of language: it replaces texts and creates nothing. The
    // tabs are addressed by position, so index 1 is the tab that setupUi inserted second.
    void retranslateUi(QMainWindow* form)
    {
        form->setWindowTitle(QStringLiteral("MainWindow"));
        modeTabs->setTabText(0, QCoreApplication::translate("filtrationTaskEditorForm", "Input Image"));
        modeTabs->setTabText(1, QCoreApplication::translate("filtrationTaskEditorForm", "Device Noise Profile"));
        modeTabs->setTabText(2, QCoreApplication::translate("filtrationTaskEditorForm", "Noise Filter Settings"));
        modeTabs->setTabText(3, QCoreApplication::translate("filtrationTaskEditorForm", "Output Image"));
        actionSetupButton->setText(QCoreApplication::translate("filtrationTaskEditorForm", "Setup"));
        cancelButton->setText(QCoreApplication::translate("filtrationTaskEditorForm", "Cancel"));
        applyButton->setText(QCoreApplication::translate("filtrationTaskEditorForm", "Apply"));
    }

private:
    // A mode tab: its page is set in the normal font weight, the tab text
    // stays bold.
    QWidget* addTab(const QString& name)
    {
        auto* tab = new QWidget();
        tab->setObjectName(name);
        // Setting the weight explicitly marks it as the widget's own, so the bold weight of
        // modeTabs no longer reaches the page inside, while family and size are still inherited.
        QFont normal = tab->font();
        normal.setWeight(QFont::Normal);
        tab->setFont(normal);
        return tab;
    }

    QPushButton* addButton(const QString& name)
    {
        auto* button = new QPushButton(buttonsWidget);
        button->setObjectName(name);
        // A minimum rather than a fixed width, so that a longer translated text can still widen
        // the button.
        button->setMinimumWidth(90);
        buttonsWidgetLayout->addWidget(button);
        return button;
    }
};
