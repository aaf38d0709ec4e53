#pragma once

#include <QString>

// What start-up learns about the machine and the user's folders; one record,
// filled by InitSystemData and deleted by DoneSystemData.
struct DVSystemData {
    int cpuCount = 1;          // processor count, 1..32
    QString resourcesFolder;   // <executable folder>/../share/dovrin, clean
    QString cacheFolder;       // <support>/Dovrin SL/Cache, canonical
    QString recentFolder;      // <support>/Dovrin SL/Recent, canonical
    QString documentsFolder;   // the user's documents folder
    QString profilesFolder;    // documents + "/Dovrin Standalone/Profiles"
    QString presetsFolder;     // documents + "/Dovrin Standalone/Presets"
    int startCount = 0;        // "StartCount" after this start was counted
};
