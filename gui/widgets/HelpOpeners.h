#pragma once

#include <QString>

// The help menu and the help links of dialogs: each hands one URL to the
// desktop services (xdg-open), which open it with the user's default
// application. Nothing is reported: a missing file or an unreachable
// address is the desktop's to show.

// The program's resources folder (user guide, read-me and what's-new files,
// default presets), found from the program's own place: "share/dovrin" beside
// the folder that holds the executable. The build tree has the installed
// shape, so <build>/gui/bin/Dovrin finds <build>/gui/share/dovrin as
// <prefix>/bin/Dovrin finds <prefix>/share/dovrin.
QString ResourcesFolder();

void OpenReadMe();
void OpenWhatsNew();
// Product web address + path + WebLinkSuffix().
void OpenWebPage(const QString& path);
void OpenHomePage();
void OpenHowToPage();
void OpenProfilingHelpPage();
void OpenBugReportPage();
void OpenForum();
void OpenSupportEmail();
