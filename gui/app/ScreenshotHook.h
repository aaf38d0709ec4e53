#pragma once

class QWidget;

// scripts/screenshot sets DOVRIN_SCREENSHOT=<png> (and DOVRIN_SCREENSHOT_WAIT
// in seconds): once the window is shown and the program idle, the active
// window (else `fallback`) is grabbed into that file and every window is
// closed normally, so the program exits as after a user's close. Without
// the variable nothing happens.
void InstallScreenshotHook(QWidget* fallback);
