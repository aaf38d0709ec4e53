#pragma once

struct StartupRequest;
class FiltrationTaskEditorForm;

// The middle of start-up and the start of shut-down, shared by the program
// and its end-to-end tests: creates the queue controller, turns the request
// into the first tasks and opens the main window on the first of them.
// Files that cannot be loaded are reported over the window once the event
// loop runs; the window opens in any case. Returns the shown window.
FiltrationTaskEditorForm* OpenDesktop(const StartupRequest& request);

// Deletes the main window (when there is one), then the queue controller
// with every task.
void CloseDesktop(FiltrationTaskEditorForm* window);
