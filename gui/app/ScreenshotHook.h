#pragma once

class QString;
class QWidget;

// scripts/screenshot sets DOVRIN_SCREENSHOT=<png> (and DOVRIN_SCREENSHOT_WAIT
// in seconds): once the window is shown and the program idle, the active
// window (else `fallback`) is grabbed into that file and every window is
// closed normally, so the program exits as after a user's close. Without
// the variable nothing happens. DOVRIN_SCREENSHOT_SELECT=all selects every
// task first; DOVRIN_SCREENSHOT_MENU names a menu of the menu bar to open
// (the picture then shows the window with the open menu).
void InstallScreenshotHook(QWidget* fallback);

// With DOVRIN_SCREENSHOT set, message boxes are answered at once from here
// on (nobody is at the screen): information acknowledged, unsaved output
// discarded, "really exit?" answered Yes. The list of files that could not
// be added still shows (it may be what the screenshot is of), and each of
// its files is told on standard error.
void PrepareScreenshotRun();

// With DOVRIN_SCREENSHOT_DIALOG=message-box the picture is the first message
// box shown (grabbed before it is answered), and none is written when no box
// was shown. With another DOVRIN_SCREENSHOT_DIALOG name, the hook asks this opener (set by the
// program before the hook is installed) to show the named dialog over the
// window once the wait is over, and grabs that dialog. The opener returns the
// shown dialog, or null for a name it does not know.
using ScreenshotDialogOpener = QWidget* (*)(const QString& name, QWidget* window);
void SetScreenshotDialogOpener(ScreenshotDialogOpener opener);
