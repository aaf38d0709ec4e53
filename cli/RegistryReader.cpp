/*
 * Reads preference values from an INI settings file and turns the stored text into integers, truth
 * values, floats, strings or raw bytes. Each typed read goes through Lookup, which opens the store
 * on first use, checks the key and hands back the stored value or null. The read then tests the
 * value's kind and parses its text, and falls back to the caller's default when either step fails.
 * After one successful Open the file is not loaded again, so a reader keeps answering from what it
 * read then.
 */
#include "RegistryReader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>
#include <utility>

#include "Utf16Text.h"
#include "core/settings/ApplicationNames.h"

namespace Dovrin {

namespace {

// Compares against a fixed set, so the result does not depend on the process locale and negative
// char values need no cast.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Stripped(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool ParseDouble(const std::string& text, double& value)
{
    const std::string s = Stripped(text);
    if (s.empty())
        return false;
    const char* first = s.c_str();
    const char* last = first + s.size();
    if (*first == '+')
        ++first; // from_chars takes no plus sign
    // A lone "+" has nothing left to parse.
    if (first == last)
        return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The pointer test rejects trailing text such as "1.5x", and isfinite rejects "inf" and "nan",
    // which from_chars accepts. In these cases value has already been written, so callers pass a
    // local and copy it only on success.
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

} // namespace

bool ParseSettingInt(const std::string& text, int& value)
{
    // The settings store writes integers in decimal; a stored decimal number
    // is rounded to the nearest integer, as the desktop application would read it.
    const std::string s = Stripped(text);
    if (s.empty())
        return false;
    const char* first = s.c_str();
    const char* last = first + s.size();
    if (*first == '+' && s.size() > 1 && s[1] != '-')
        ++first;
    long long whole = 0;
    const auto result = std::from_chars(first, last, whole, 10);
    if (result.ec == std::errc() && result.ptr == last) {
        // A whole number outside int, such as 3000000000, fails here and is never clamped. One too
        // long even for long long falls through to the double path and fails the range test there.
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            return false;
        value = static_cast<int>(whole);
        return true;
    }
    double real = 0;
    if (!ParseDouble(s, real))
        return false;
    // Halves round away from zero: "2.5" gives 3, "-2.5" gives -3, and "1e3" gives 1000. The range
    // is tested before the cast because converting an out-of-range double to int is undefined.
    const double rounded = std::round(real);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(rounded);
    return true;
}

bool ParseSettingBool(const std::string& text, bool& value)
{
    const std::string s = Stripped(text);
    if (strcasecmp(s.c_str(), "true") == 0) {
        value = true;
        return true;
    }
    if (strcasecmp(s.c_str(), "false") == 0) {
        value = false;
        return true;
    }
    // Texts other than the two words count as numbers and are rounded first, so "2" is true but
    // "0.4" becomes 0 and is false. Empty text fails in ParseSettingInt.
    int number = 0;
    if (!ParseSettingInt(s, number))
        return false;
    value = number != 0;
    return true;
}

bool ParseSettingFloat(const std::string& text, float& value)
{
    double real = 0;
    if (!ParseDouble(text, real))
        return false;
    // Tested before the cast, since converting a double beyond float's range is undefined.
    if (std::fabs(real) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = static_cast<float>(real);
    return true;
}

BaseRegistryReader::~BaseRegistryReader() = default;

int BaseRegistryReader::ReadInt(const std::string& key, int defaultValue)
{
    // The flag is needed only to call the virtual overload, which does the actual read; it is then
    // dropped.
    bool found = false;
    return ReadInt(key, defaultValue, found);
}

bool BaseRegistryReader::ReadBool(const std::string& key, bool defaultValue)
{
    bool found = false;
    return ReadBool(key, defaultValue, found);
}

RegistryReader::RegistryReader() : path(UserSettingsPath()) {}

RegistryReader::RegistryReader(std::string settingsPath) : path(std::move(settingsPath)) {}

RegistryReader::~RegistryReader() = default;

std::string RegistryReader::UserSettingsPath()
{
    // The same place the settings store of the desktop application picks:
    // an absolute XDG_CONFIG_HOME, a relative one below the home folder, or
    // the home folder's ".config".
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (home && *home) {
        // With HOME=/home/u, an XDG_CONFIG_HOME of "cfg" gives /home/u/cfg, and an unset or empty
        // one gives /home/u/.config.
        base = std::string(home) + "/" + (xdg && *xdg ? xdg : ".config");
    } else {
        return std::string();
    }
    return base + "/" + OrganisationName + "/" + ApplicationName + ".conf";
}

bool RegistryReader::Open()
{
    if (opened)
        return true;
    if (path.empty())
        return false;
    // Only Unreadable counts as failure. As opened then stays false, the next read tries to load
    // the file again.
    if (store.Load(path) == IniSettingsFile::Unreadable)
        return false;
    opened = true;
    return true;
}

const IniValue* RegistryReader::Lookup(const std::string& key, bool& formed)
{
    formed = false;
    if (!Open())
        return nullptr;
    if (key.empty())
        return nullptr;
    bool valid = true;
    // The converted text is thrown away; the call serves only to refuse keys that are not valid
    // UTF-8.
    Utf8ToUtf16(key, &valid);
    if (!valid)
        return nullptr;
    // Set before the search, so a null result with formed true means that nothing is stored under
    // the key. ReadData needs this to tell 0 from -1.
    formed = true;
    return store.Find(key);
}

int RegistryReader::ReadInt(const std::string& key, int defaultValue, bool& found)
{
    bool formed = false;
    const IniValue* value = Lookup(key, formed);
    int result = 0;
    // The kind is tested before parsing, so a byte array is never read as a number even if its
    // bytes look like digits.
    if (!value || value->kind != IniValue::Text || !ParseSettingInt(value->text, result))
        return defaultValue;
    found = true;
    return result;
}

bool RegistryReader::ReadBool(const std::string& key, bool defaultValue, bool& found)
{
    bool formed = false;
    const IniValue* value = Lookup(key, formed);
    bool result = false;
    if (!value || value->kind != IniValue::Text || !ParseSettingBool(value->text, result))
        return defaultValue;
    found = true;
    return result;
}

std::string RegistryReader::ReadString(const std::string& key, const std::string& defaultValue)
{
    bool formed = false;
    const IniValue* value = Lookup(key, formed);
    if (!value || value->kind != IniValue::Text)
        return defaultValue;
    return value->text;
}

float RegistryReader::ReadFloat(const std::string& key, float defaultValue)
{
    bool formed = false;
    const IniValue* value = Lookup(key, formed);
    float result = 0;
    if (!value || value->kind != IniValue::Text || !ParseSettingFloat(value->text, result))
        return defaultValue;
    return result;
}

long long RegistryReader::ReadData(const std::string& key, void* buffer, std::size_t capacity)
{
    bool formed = false;
    const IniValue* value = Lookup(key, formed);
    if (!formed)
        return -1;
    if (!value || value->kind != IniValue::Bytes)
        return 0;
    // A longer value is cut without notice: 100 stored bytes with a capacity of 64 copy 64 and
    // return 64.
    const std::size_t count = value->text.size() < capacity ? value->text.size() : capacity;
    if (count > 0 && buffer)
        std::memcpy(buffer, value->text.data(), count);
    return buffer ? static_cast<long long>(count) : 0;
}

} // namespace Dovrin
