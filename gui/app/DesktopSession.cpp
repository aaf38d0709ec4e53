/*
 * Opens and closes the main window together with the queue controller, which has to exist before
 * the window and outlive it because the window shows its tasks.
 */
#include "app/DesktopSession.h"

#include "app/FiltrationTaskEditorForm.h"
#include "queue/QueueManager.h"
#include "shell/StartupRequest.h"

FiltrationTaskEditorForm* OpenDesktop(const StartupRequest& request)
{
    gQueueManager = new QueueManager(nullptr);
    DVTask* first = gQueueManager->createInitialTasks(&request);
    auto* window = new FiltrationTaskEditorForm(nullptr, first);
    gQueueManager->connectToEditorForm();
    window->show();
    return window;
}

void CloseDesktop(FiltrationTaskEditorForm* window)
{
    delete window;
    delete gQueueManager;
    gQueueManager = nullptr;
}
