// The desktop program: creates the options and the application object,
// prepares the environment, shows the window and tears everything down
// again after the event loop has returned.
#include "app/AppGlobals.h"
#include "app/DVApplication.h"
#include "app/DovrinOptions.h"
#include "app/InterimWindow.h"
#include "app/ScreenshotHook.h"
#include "app/StartupRequest.h"
#include "app/SystemSetup.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    gOptions = new DovrinOptions;
    CreateApplication(argc, argv);
    // File-open events sent with the launch reach the application object now.
    QCoreApplication::processEvents();
    InitSystemData();

    const StartupRequest request = BuildStartupRequest(ScanStartupArguments(argc, argv));
    int status = 0;
    {
        InterimWindow window(request);
        window.show();
        InstallScreenshotHook(&window);
        status = QCoreApplication::exec();
    }

    DoneSystemData();
    DestroyApplication();
    delete gOptions;
    gOptions = nullptr;
    return status;
}
