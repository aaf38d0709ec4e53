#pragma once

struct StartupRequest;
class FiltrationTaskEditorForm;

// The middle of start-up and the start of shut-down, shared by the program
// and its end-to-end tests: creates the queue controller, turns the request
// into the first tasks and opens the main window on the first of them.
// Returns the shown window, or null with the code of the first task that
// could not be made in `status` (the queue controller then still exists).
FiltrationTaskEditorForm* OpenDesktop(const StartupRequest& request, int& status);

// Deletes the main window (when there is one), then the queue controller
// with every task.
void CloseDesktop(FiltrationTaskEditorForm* window);
