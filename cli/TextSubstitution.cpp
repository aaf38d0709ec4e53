/*
 * Fills numbered placeholders in message texts by replacing the first match of each in a copy of
 * the text.
 */
#include "TextSubstitution.h"

namespace Dovrin {

namespace {

std::string ReplaceFirst(std::string text, const char* placeholder, const std::string& value)
{
    const std::string::size_type at = text.find(placeholder);
    // The 2 is the length of the placeholder, so only two-character ones such as "%1" work.
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

std::string SubstituteArgs(const std::string& text, int a, int b, int c)
{
    // Decimal numbers contain no percent sign, so a later pass cannot match inserted text.
    std::string result = ReplaceFirst(text, "%1", std::to_string(a));
    result = ReplaceFirst(result, "%2", std::to_string(b));
    return ReplaceFirst(result, "%3", std::to_string(c));
}

std::string SubstituteIntArg(const std::string& text, int value)
{
    return ReplaceFirst(text, "%1", std::to_string(value));
}

std::string SubstituteStringArg(const std::string& text, const std::string& value)
{
    return ReplaceFirst(text, "%1", value);
}

} // namespace Dovrin
