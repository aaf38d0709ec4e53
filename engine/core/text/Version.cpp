/*
 * Defines the two constants; the header's extern declarations give them external linkage.
 */
#include "core/text/Version.h"

namespace Dovrin {
const char* const VersionString = "1.0.0";
const char* const CopyrightLine = "Copyright (c) 2026 The Dovrin developers";
}
