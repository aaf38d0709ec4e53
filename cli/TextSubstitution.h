#pragma once

#include <string>

namespace Dovrin {

// Fill the numbered placeholders of console messages. Each replaces only the
// first occurrence of its placeholder; a missing placeholder is skipped.

// "%1", "%2" and "%3", in this order, by the decimal forms of a, b and c.
std::string SubstituteArgs(const std::string& text, int a, int b, int c);
// "%1" by the decimal form of value.
std::string SubstituteIntArg(const std::string& text, int value);
// "%1" by value.
std::string SubstituteStringArg(const std::string& text, const std::string& value);

} // namespace Dovrin
