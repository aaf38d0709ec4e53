#pragma once

#include <string>
#include <vector>

#include "CommandLineOptions.h"

namespace Dovrin {

class BaseRegistryReader;

// Completes the filtering-mode options that the command line left open from
// the desktop application's preferences and checks the completed settings;
// every problem is appended to errors. When the preferences cannot be read,
// "Could not read the application preferences" is the only change.
void ApplyPreferenceDefaults(CommandLineOptions& options, std::vector<std::string>& errors,
                             BaseRegistryReader& reader);
// The same with the current user's preferences.
void ApplyPreferenceDefaults(CommandLineOptions& options, std::vector<std::string>& errors);

// The six matching priorities as six characters "0" to "3" ("?" for any
// other value); the defaults give "321111".
std::string FormatPriorities(int device, int iso, int compression, int resolution, int sharpness,
                             int exposure);

} // namespace Dovrin
