/*
 * Puts the real input and output pages into a working stack, so that view switches in a test
 * change the visible page and emit the window's signal. PageWindow fills the menu first, then
 * builds tabs and stack, and attaches the two pages last, when the actions and the stack they may
 * ask for exist. The stack is the sole record of the current view. The free functions find widgets
 * by name, print Qt texts in failures and give a task a usable noise profile.
 */
#pragma once
// The input and output pages inside a small main window: the queue/editor
// tabs ("All tasks" and "Task"), the four view indexes (input 0, output 3),
// the main menu, and a responder that answers the file dialogs as well as
// the boxes.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>

#include <ostream>

#include "EditorTestKit.h"
#include "PageResponder.h"
#include "shell/MainMenu.h"
#include "editor/InputPage.h"
#include "editor/OutputPage.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "widgets/ActionEx.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the Qt types. A list of "a" and "b" prints as [a | b].
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

class PageWindow : public BaseFiltrationTaskEditorForm {
public:
    explicit PageWindow(DVTask* task, int mode = 1) : BaseFiltrationTaskEditorForm(nullptr, task)
    {
        taskMode = mode;
        auto* menu = new MainMenu(this);
        setMenuBar(menu);
        menu->fillActions();
        mainMenu = menu;
        // The three actions are read after fillActions, so that they are the ones the filled menu
        // holds.
        openAction = menu->openInputImageAction;
        closeAction = menu->closeInputImageAction;
        saveAction = menu->saveOutputImageAsAction;

        tabs = new QTabWidget(this);
        tabs->addTab(new QWidget(tabs), QStringLiteral("All tasks"));
        stack = new QStackedWidget(tabs);
        tabs->addTab(stack, QStringLiteral("Task"));
        tabs->setCurrentIndex(1);
        queueEditorTabs = tabs;
        setCentralWidget(tabs);

        input = new InputPage(stack);
        for (int i = 0; i < 2; ++i)
            others[i] = new QWidget(stack);
        output = new OutputPage(stack);
        // The order of these four calls sets the view indexes: input 0, the two plain widgets 1
        // and 2, output 3. The first widget added to an empty stack becomes current, so the window
        // starts at view 0 without emitting currentViewIndexChanged.
        stack->addWidget(input);
        stack->addWidget(others[0]);
        stack->addWidget(others[1]);
        stack->addWidget(output);
        resize(1000, 700);
        input->attachToEditorForm(this);
        output->attachToEditorForm(this);
    }

    QString windowTitleText() override { return QStringLiteral("Dovrin"); }
    void setTitleInfo(const QString& text, int value) override { titleInfos << QString("%1/%2").arg(text).arg(value); }
    int currentViewIndex() override { return stack->currentIndex(); }
    void setCurrentViewIndex(int index) override
    {
        // Emits only on a real change; asking for the current view again is silent.
        if (index == stack->currentIndex())
            return;
        stack->setCurrentIndex(index);
        emit currentViewIndexChanged();
    }
    bool isCurrentPage(QWidget* widget) const override { return widget == stack->currentWidget(); }
    ZoomView* currentZoomView() override
    {
        // At views 1 and 2 the widget is a plain QWidget, so the cast gives null and so does this
        // method.
        auto* page = qobject_cast<CommonEditorPage*>(stack->currentWidget());
        return page ? page->mainZoomView : nullptr;
    }
    bool isTaskPanelVisible() const override { return taskPanelVisible; }
    void toggleTaskPanel() override {}
    void toggleNavigator() override {}
    void onNavigatorPositionChangedFromMenu() override {}
    void onNavigatorPositionChangedFromNavigator() override {}

    QTabWidget* tabs = nullptr;
    QStackedWidget* stack = nullptr;
    InputPage* input = nullptr;
    OutputPage* output = nullptr;
    QWidget* others[2] = {nullptr, nullptr};
    QAction* openAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* saveAction = nullptr;
    bool taskPanelVisible = true;
    QStringList titleInfos;
};

// A widget of a page's side panel or toolbar by object name.
template <typename T>
T* Find(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Gives the task a noise profile built by the engine from a noisy patch.
inline bool GiveEngineProfile(DVTask& task)
{
    Image area;
    FillNoisy(area, 128, 128, 8.0, 99);
    // Declared before the engine, which is handed its address, so the profile outlives it.
    NoiseProfile profile;
    profile.colourSpace = 1;
    FilterEngine engine;
    engine.SetProfile(&profile);
    // Here 0 means failure, while Save and LoadProfile below return 0 for success.
    if (engine.BuildProfile(area, 1) == 0)
        return false;
    // The process id keeps test programs running at the same time from sharing one file. The
    // profile takes the way through a file because the task is given it by LoadProfile.
    const QString path = QDir::temp().filePath(QStringLiteral("page_test_%1.dnp").arg(QCoreApplication::applicationPid()));
    const QByteArray name = QFile::encodeName(path);
    if (profile.Save(name.constData(), true) != 0)
        return false;
    const bool ok = task.LoadProfile(path, false, false) == 0 && task.profile()->hasProfile;
    QFile::remove(path);
    return ok;
}
