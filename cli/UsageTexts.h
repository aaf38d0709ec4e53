#pragma once

namespace Dovrin {

// Printed when DovrinCL is started without any argument.
extern const char* const ShortUsageText;
// Printed when "-h" or "--help" stands anywhere on the command line.
extern const char* const LongHelpText;

} // namespace Dovrin
