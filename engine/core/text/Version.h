#pragma once

// The product's version, shown by both programs and written into logs.
namespace Dovrin {
extern const char* const VersionString;
extern const char* const CopyrightLine;
}
