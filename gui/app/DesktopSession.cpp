#include "app/DesktopSession.h"

#include "app/FiltrationTaskEditorForm.h"
#include "app/StartupRequest.h"
#include "queue/QueueManager.h"

FiltrationTaskEditorForm* OpenDesktop(const StartupRequest& request, int& status)
{
    gQueueManager = new QueueManager(nullptr);
    status = 0;
    DVTask* first = gQueueManager->createInitialTasks(&request, status);
    if (status != 0)
        return nullptr;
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
