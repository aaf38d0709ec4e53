#include "app/ScreenshotHook.h"

#include "app/FiltrationTaskEditorForm.h"
#include "queue/QueueManager.h"
#include "shell/MainMenu.h"
#include "widgets/ModalResponder.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>

static void InstallScreenshotResponder();

namespace {

ScreenshotDialogOpener DialogOpener = nullptr;

// DOVRIN_SCREENSHOT_DIALOG=message-box: the picture is the first message box
// the program shows (start-up notices among them), not the window.
const char* const MessageBoxName = "message-box";
bool MessageBoxWanted()
{
    return qEnvironmentVariable("DOVRIN_SCREENSHOT_DIALOG") == QLatin1String(MessageBoxName);
}
bool MessageBoxGrabbed = false;

// Shows the box for a moment and grabs it into the screenshot file.
void GrabMessageBox(QMessageBox& box)
{
    MessageBoxGrabbed = true;
    box.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    const QString target = qEnvironmentVariable("DOVRIN_SCREENSHOT");
    if (!box.grab().save(target, "PNG"))
        std::fprintf(stderr, "Dovrin: could not write the screenshot %s\n", qPrintable(target));
    box.hide();
}

// A screenshot run has nobody at the screen: message boxes (a damaged
// start-up image, the close questions) are answered at once as a user who
// lets go of everything: unsaved output is discarded, "really exit?" is
// answered Yes, information is acknowledged.
class ClosingResponder : public ModalResponder {
public:
    int runMessageBox(QMessageBox& box) override
    {
        if (!MessageBoxGrabbed && MessageBoxWanted())
            GrabMessageBox(box);
        for (QMessageBox::StandardButton wanted : {QMessageBox::Discard, QMessageBox::Yes, QMessageBox::Ok})
            if (box.standardButtons() & wanted)
                return wanted;
        return QMessageBox::Cancel;
    }

    // The files that could not be added are shown as a user sees them (the
    // screenshot may be of that list) and told on standard error, one line
    // each, for whoever reads the run's output.
    void showAddTasksErrors(QWidget* parent, const QList<QueueTaskInitError>& errors) override
    {
        for (const QueueTaskInitError& error : errors)
            std::fprintf(stderr, "Dovrin: %s: %s\n", qPrintable(error.file),
                         qPrintable(QString(error.message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        ModalResponder::showAddTasksErrors(parent, errors);
    }
};

bool QueueBusy()
{
    return gQueueManager != nullptr && gQueueManager->getQueueStatus().busy;
}

// Applies DOVRIN_SCREENSHOT_MODE ("single", "multi", "standard", "advanced")
// and DOVRIN_SCREENSHOT_TAB ("input", "profile", "preview", "output",
// "all-tasks") to the main window.
void ApplyViewChoices(QWidget* window)
{
    auto* form = qobject_cast<FiltrationTaskEditorForm*>(window);
    if (form == nullptr)
        return;
    const QString mode = qEnvironmentVariable("DOVRIN_SCREENSHOT_MODE");
    if (mode == QLatin1String("single"))
        form->setTaskMode(0, true);
    else if (mode == QLatin1String("multi"))
        form->setTaskMode(1, false);
    else if (mode == QLatin1String("standard"))
        form->setEditorMode(0);
    else if (mode == QLatin1String("advanced"))
        form->setEditorMode(1);
    const QString tab = qEnvironmentVariable("DOVRIN_SCREENSHOT_TAB");
    const QStringList pages = {"input", "profile", "preview", "output"};
    if (tab == QLatin1String("all-tasks")) {
        form->switchToQueueTab();
    } else if (pages.contains(tab)) {
        form->switchToEditorTab();
        form->setCurrentViewIndex(int(pages.indexOf(tab)));
    }
    // "all": every task selected, as the user's Select All does.
    if (qEnvironmentVariable("DOVRIN_SCREENSHOT_SELECT") == QLatin1String("all") &&
        form->mainMenu->selectAllAction->isVisible())
        form->mainMenu->selectAllAction->trigger();
}

// Opens the menu DOVRIN_SCREENSHOT_MENU names ("file", "task", "edit",
// "profile", "filter", "tools", "help") as a click on the menu bar does.
// Returns the open menu, or null (told on standard error) when the bar does
// not hold that menu now.
QWidget* OpenChosenMenu(QWidget* window)
{
    auto* form = qobject_cast<FiltrationTaskEditorForm*>(window);
    const QString name = qEnvironmentVariable("DOVRIN_SCREENSHOT_MENU");
    if (form == nullptr || name.isEmpty())
        return nullptr;
    MainMenu* bar = form->mainMenu;
    const QList<QPair<QString, QMenu*>> menus = {{"file", bar->fileMenu},       {"task", bar->taskMenu},
                                                 {"edit", bar->editMenu},       {"profile", bar->profileMenu},
                                                 {"filter", bar->filterMenu},   {"tools", bar->toolsMenu},
                                                 {"help", bar->helpMenu}};
    for (const auto& [key, menu] : menus) {
        if (key != name)
            continue;
        if (!bar->actions().contains(menu->menuAction()) || !menu->menuAction()->isVisible()) {
            std::fprintf(stderr, "Dovrin: the menu bar holds no %s menu now\n", qPrintable(name));
            return nullptr;
        }
        bar->setActiveAction(menu->menuAction());
        return menu;
    }
    return nullptr;
}

// Idle: after the wait, the queue has nothing to do and the window has
// stayed visible over three polls 50 ms apart, each made after the pending
// events were handled. A busy queue is waited for up to four minutes.
class ScreenshotTaker : public QObject {
public:
    ScreenshotTaker(const QString& path, int waitMs, QWidget* fallback)
        : QObject(qApp), target(path), window(fallback)
    {
        QTimer::singleShot(waitMs, this, [this] { poll(); });
    }

private:
    void poll()
    {
        QApplication::processEvents();
        const bool busy = QueueBusy();
        if (!busy && !viewsChosen && window && window->isVisible()) {
            viewsChosen = true;
            ApplyViewChoices(window);
            quietPolls = 0;
        }
        const QString dialogName = qEnvironmentVariable("DOVRIN_SCREENSHOT_DIALOG");
        if (viewsChosen && !dialogOpened && !dialogName.isEmpty() && !MessageBoxWanted() && DialogOpener && window
            && window->isVisible()) {
            dialogOpened = true;
            dialog = DialogOpener(dialogName, window);
        }
        QApplication::processEvents();
        if (busy)
            quietPolls = 0;
        const int limit = busy ? 4800 : 200;
        if (!window || !window->isVisible() || busy || ++quietPolls < 3) {
            if (++polls < limit) {
                QTimer::singleShot(50, this, [this] { poll(); });
                return;
            }
        }
        if (!menuChosen && window) {
            menuChosen = true;
            menu = OpenChosenMenu(window);
            if (menu) {
                // Once more round, so the open menu is painted.
                QTimer::singleShot(300, this, [this] { poll(); });
                return;
            }
        }
        QWidget* active = QApplication::activeWindow();
        QWidget* shot = dialog ? dialog.data() : active ? active : window.data();
        if (MessageBoxWanted()) {
            // The box was grabbed when it was shown; none shown, no picture.
            if (!MessageBoxGrabbed)
                std::fprintf(stderr, "Dovrin: no message box was shown\n");
        } else {
            bool saved = false;
            if (menu && menu->isVisible() && window) {
                // The menu is a window of its own: the screen's picture of
                // the main window and the menu together.
                const QRect area = window->frameGeometry().united(menu->geometry());
                saved = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .save(target, "PNG");
            } else if (shot) {
                saved = shot->grab().save(target, "PNG");
            }
            if (!saved)
                std::fprintf(stderr, "Dovrin: could not write the screenshot %s\n", qPrintable(target));
        }
        // A window that refuses to close would keep the program running.
        QTimer::singleShot(5000, qApp, [] { QApplication::exit(0); });
        InstallScreenshotResponder();
        QApplication::closeAllWindows();
    }

    QString target;
    QPointer<QWidget> window;
    QPointer<QWidget> dialog;
    QPointer<QWidget> menu;
    bool dialogOpened = false;
    bool menuChosen = false;
    bool viewsChosen = false;
    int quietPolls = 0;
    int polls = 0;
};

} // namespace

static void InstallScreenshotResponder()
{
    static ClosingResponder responder;
    ModalResponder::install(&responder);
}

void PrepareScreenshotRun()
{
    if (!qEnvironmentVariable("DOVRIN_SCREENSHOT").isEmpty())
        InstallScreenshotResponder();
}

void SetScreenshotDialogOpener(ScreenshotDialogOpener opener)
{
    DialogOpener = opener;
}

void InstallScreenshotHook(QWidget* fallback)
{
    const QString path = qEnvironmentVariable("DOVRIN_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    double seconds = qEnvironmentVariable("DOVRIN_SCREENSHOT_WAIT").toDouble(&ok);
    if (!ok || seconds < 0)
        seconds = 1.0;
    new ScreenshotTaker(path, static_cast<int>(seconds * 1000), fallback);
}
