#pragma once

#include <QString>

class ApplicationStylist;
class DovrinOptions;
class DVApplication;
class DVOpenSaveDirs;
class QSettings;
class QTranslator;
struct DVSystemData;

// The application-wide single objects, created in a fixed order at start-up
// and null before and after (see SystemSetup.h and main).
extern DovrinOptions* gOptions;
extern DVApplication* gApplication;
extern ApplicationStylist* gStylist;
extern QTranslator* gTranslator;
extern QSettings* gUserSettings;
extern QSettings* gSystemSettings;
extern DVSystemData* gSystemData;
extern DVOpenSaveDirs* gOpenSaveDirs;

// The help document and whether it was there at start-up.
extern QString gHelpFilePath;
extern bool gHelpFilePresent;
