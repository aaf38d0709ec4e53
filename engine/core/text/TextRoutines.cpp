/*
 * Stateless helpers that format numbers through snprintf and cut strings at blanks or slashes.
 */
#include "core/text/TextRoutines.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Dovrin {

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    // A text that is empty or all spaces has no first position to cut from, so it ends here.
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string IntToString(int32_t value) {
    // The longest value, "-2147483648", needs 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%i", int(value));
    return buffer;
}

std::string FloatToString(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    return buffer;
}

std::string FloatToFixed(int precision, float value) {
    if (precision == 0) {
        // The truncated value; out of the integer range (or no number) it
        // saturates rather than overflow.
        int32_t whole = 0;
        // NaN is tested first because it fails both comparisons below and would reach the integer
        // cast, which is undefined for it.
        if (std::isnan(value)) whole = 0;
        else if (value >= 2147483647.0f) whole = INT32_MAX;
        else if (value <= -2147483648.0f) whole = INT32_MIN;
        else whole = int32_t(value);
        return IntToString(whole);
    }
    if (precision < 0) precision = 0;
    if (precision > 40) precision = 40;
    // %f of a float can run to some 50 digits before the point.
    const int n = std::snprintf(nullptr, 0, "%#.*f", precision, double(value));
    // The first snprintf call measures the length; the second writes into a buffer one byte
    // larger, for the terminator that the returned string leaves off.
    if (n <= 0) return std::string();
    std::vector<char> buffer(size_t(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%#.*f", precision, double(value));
    return std::string(buffer.data(), size_t(n));
}

void SplitPath(const std::string& path, std::string& folder, std::string& fileName) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        fileName = path;
        return;
    }
    // Copied before fileName is written, so the caller may pass the same string as path and
    // fileName. For "/a" the folder is empty and the name is "a".
    const std::string before = path.substr(0, slash);
    fileName = path.substr(slash + 1);
    folder = before;
}

std::string RemoveTrailingSlash(const std::string& path) {
    // Removes a single slash: "a//" gives "a/", and "/" gives an empty string.
    if (!path.empty() && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

}  // namespace Dovrin
