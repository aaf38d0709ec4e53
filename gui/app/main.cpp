// The desktop program: creates the options and the application object,
// prepares the environment, creates the queue with the first tasks, shows
// the main window and tears everything down again after the event loop has
// returned.
#include "app/DesktopSession.h"
#include "app/FiltrationTaskEditorForm.h"
#include "app/ScreenshotHook.h"
#include "dialogs/ScreenshotDialogs.h"
#include "shell/AppGlobals.h"
#include "shell/CommandLine.h"
#include "shell/DVApplication.h"
#include "shell/DovrinOptions.h"
#include "shell/StartupRequest.h"
#include "shell/SystemSetup.h"
#include "shell/TerminationWatcher.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Help, version and a wrong switch are answered before any display is needed.
    if (const int early = CheckCommandLine(argc, argv); early >= 0)
        return early;
    gOptions = new DovrinOptions;
    // Creating the application object registers the program hooks
    // (app/ProgramHooks.cpp).
    CreateApplication(argc, argv);
    // File-open events sent with the launch reach the application object now.
    QCoreApplication::processEvents();
    InitSystemData();
    PrepareScreenshotRun();

    const StartupRequest request = BuildStartupRequest(ScanStartupArguments(argc, argv));
    int status = 0;
    FiltrationTaskEditorForm* window = OpenDesktop(request);
    if (window != nullptr) {
        // A termination request closes like the user would; a repeat while
        // the close protocol asks its question adds no second question.
        TerminationWatcher watcher([window] {
            if (QApplication::activeModalWidget() == nullptr)
                window->close();
        });
        SetScreenshotDialogOpener(&OpenScreenshotDialog);
        InstallScreenshotHook(window);
        status = QCoreApplication::exec();
    }
    CloseDesktop(window);

    DoneSystemData();
    DestroyApplication();
    delete gOptions;
    gOptions = nullptr;
    return status;
}
