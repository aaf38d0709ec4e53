#pragma once

#include <QString>

// The environment of the desktop application: resources, names, the two
// settings stores, the processor count, the GPU layer, the user's folders,
// the default presets, the last-used folders, the profile matcher's cache
// and the help document. InitSystemData runs once before the main window
// opens, DoneSystemData after it has closed.
void InitSystemData();
void DoneSystemData();

// Copies the default presets of the Resources folder ("Presets/" and its
// sub-folders) into the options' preset folder; existing files are kept.
void CopyDefaultPresets();

// Opens the user guide, or tells that it is missing. The topic is not used.
void OpenHelpFile(int topic = 0);
// The message shown when the user guide is missing.
QString MissingHelpText(const QString& path);
// The message shown when no application could be started for the guide.
QString UnopenedHelpText(const QString& path);

// The file of the system-scope settings store, which holds the installation's
// "InstallID": <prefix>/etc/xdg/org.dovrin/Dovrin SL.conf beside the
// program's own <prefix>/bin when an installation under that prefix wrote
// it, otherwise Qt's system scope (the first folder of XDG_CONFIG_DIRS, else
// /etc/xdg), where a package installed under /usr keeps it.
QString SystemSettingsFile();

// Tests put the resources folder elsewhere; an empty path goes back to
// ResourcesFolder() (<executable folder>/../share/dovrin).
void SetResourcesFolderForTesting(const QString& folder);

// Tests replace the machine's processor counts (logical, physical); 0, 0
// goes back to the machine's own.
void SetProcessorCountsForTesting(int logical, int physical);
// The logical processor count (1..32) and physical core count (1..32) of the
// machine, or those a test set.
int MachineProcessorCount();
int MachinePhysicalCoreCount();
