/*
 * Holds the single definitions of the application-wide pointers and help-file values; the pointers
 * are null before any constructor runs.
 */
#include "shell/AppGlobals.h"

DovrinOptions* gOptions = nullptr;
DVApplication* gApplication = nullptr;
ApplicationStylist* gStylist = nullptr;
QTranslator* gTranslator = nullptr;
QSettings* gUserSettings = nullptr;
QSettings* gSystemSettings = nullptr;
DVSystemData* gSystemData = nullptr;
DVOpenSaveDirs* gOpenSaveDirs = nullptr;

QString gHelpFilePath;
bool gHelpFilePresent = false;
