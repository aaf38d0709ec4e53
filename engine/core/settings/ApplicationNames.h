#pragma once

// The names under which the desktop application keeps its settings. Both
// programs include this header: Dovrin hands the names to its settings store,
// and DovrinCL uses them to find the same file. With Qt's native format on
// Linux the store is the INI file
//   ${XDG_CONFIG_HOME:-$HOME/.config}/<OrganisationName>/<ApplicationName>.conf
// with the top-level keys under [General]. Changing a name here moves every
// user's preferences, so these stay fixed.
namespace Dovrin {

// The organisation identifier, given to the toolkit both as organisation name
// and as organisation domain.
constexpr const char* OrganisationName = "org.dovrin";
constexpr const char* OrganisationDomain = "org.dovrin";

// The application name of the settings store (and of the support folder).
constexpr const char* ApplicationName = "Dovrin SL";

} // namespace Dovrin
