#pragma once

#include <QString>

// The help menu and the help links of dialogs: each hands one URL to the
// desktop services (xdg-open), which open it with the user's default
// application. Nothing is reported: a missing file or an unreachable
// address is the desktop's to show.

// The folder of the read-me and what's-new files: "Resources" beside the
// folder of the executable.
QString HelpResourcesFolder();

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
