#include "IniSettingsFile.h"

#include "Utf16Text.h"

#include <string_view>

#include "core/settings/PreferenceRules.h"

// The decoding below follows what the desktop application's settings store
// writes and how it reads its own file back, so that both programs see the
// same values: lines may continue inside quotes or after a backslash, ';'
// starts a comment, texts are escaped C-style with "\x" giving UTF-16 code
// units, a value with an unquoted comma is a list, and keys are
// percent-encoded ("%20", "%U041A") with '\' standing for '/'.

namespace Dovrin {

namespace {

enum : unsigned char { Space = 1, Special = 2 };

unsigned char CharTraits(char c)
{
    switch (c) {
    case '\n':
    case '\r': return Space | Special;
    case ' ':
    case '\t': return Space;
    case '"':
    case ';':
    case '=':
    case '\\': return Special;
    default: return 0;
    }
}

// Finds the next logical line from dataPos on: its start, length and the
// position of its first unquoted '=' (-1 when there is none). Comment lines
// and empty lines are skipped. False when no line is left.
bool ReadIniLine(std::string_view data, std::size_t& dataPos, std::size_t& lineStart,
                 std::size_t& lineLen, std::int64_t& equalsPos)
{
    const std::size_t dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;

    lineStart = dataPos;
    while (lineStart < dataLen && (CharTraits(data[lineStart]) & Space))
        ++lineStart;

    std::size_t i = lineStart;
    while (i < dataLen) {
        char ch = data[i];
        while (!(CharTraits(ch) & Special)) {
            if (++i == dataLen)
                goto done;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = static_cast<std::int64_t>(i - 1);
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < dataLen) {
                const char escaped = data[i++];
                if (i < dataLen) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLen && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < dataLen && (CharTraits(data[i]) & Space))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    dataPos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool EqualsNoCase(std::string_view a, const char* lower)
{
    std::size_t k = 0;
    for (; lower[k] != '\0'; ++k) {
        if (k >= a.size())
            return false;
        char c = a[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[k])
            return false;
    }
    return k == a.size();
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes a percent-encoded key ("%XX" a Latin-1 character, "%UXXXX" a UTF-16
// code unit, '\' a group separator) and appends it to result.
void UnescapeKey(std::string_view key, std::u16string& result)
{
    const std::u16string decoded = Utf8ToUtf16(std::string(key));
    const std::size_t size = decoded.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t ch = decoded[i];
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        std::size_t numDigits = 2;
        std::size_t firstDigit = i + 1;
        if (decoded[i + 1] == u'U') {
            ++firstDigit;
            numDigits = 4;
        }
        if (firstDigit + numDigits > size) {
            result += u'%';
            ++i;
            continue;
        }
        unsigned value = 0;
        bool ok = true;
        for (std::size_t d = 0; d < numDigits; ++d) {
            const int v = HexValue(decoded[firstDigit + d]);
            if (v < 0) {
                ok = false;
                break;
            }
            value = value * 16 + static_cast<unsigned>(v);
        }
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += static_cast<char16_t>(value);
        i = firstDigit + numDigits;
    }
}

void ChopTrailingSpaces(std::u16string& s, std::size_t limit)
{
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t'))
        s.pop_back();
}

// Decodes the text of one value. Returns true when it is a list (an unquoted
// comma was met): the items are then in list. Otherwise the text is in result.
bool UnescapeValue(std::string_view str, std::u16string& result, std::vector<std::u16string>& list)
{
    bool isList = false;
    bool inQuotes = false;
    bool currentIsQuoted = false;
    bool endedInEscape = false;
    std::size_t i = 0;
    const std::size_t size = str.size();

    auto skipSpaces = [&] {
        while (i < size && (str[i] == ' ' || str[i] == '\t'))
            ++i;
    };
    skipSpaces();
    std::size_t chopLimit = result.size();

    while (i < size) {
        const char ch = str[i];
        if (ch == '\\') {
            ++i;
            if (i >= size) {
                endedInEscape = true;
                break;
            }
            const char e = str[i++];
            char16_t simple = 0;
            switch (e) {
            case 'a': simple = u'\a'; break;
            case 'b': simple = u'\b'; break;
            case 'f': simple = u'\f'; break;
            case 'n': simple = u'\n'; break;
            case 'r': simple = u'\r'; break;
            case 't': simple = u'\t'; break;
            case 'v': simple = u'\v'; break;
            case '"': simple = u'"'; break;
            case '?': simple = u'?'; break;
            case '\'': simple = u'\''; break;
            case '\\': simple = u'\\'; break;
            default: break;
            }
            if (simple != 0) {
                result += simple;
                chopLimit = result.size();
                continue;
            }
            if (e == 'x') {
                // Hex digits of any count; the code unit wraps at 16 bits as
                // the writer never produces more than four digits.
                if (i < size && HexValue(static_cast<char16_t>(static_cast<unsigned char>(str[i]))) >= 0) {
                    char16_t value = 0;
                    while (i < size) {
                        const int v = HexValue(static_cast<char16_t>(static_cast<unsigned char>(str[i])));
                        if (v < 0)
                            break;
                        value = static_cast<char16_t>((value << 4) + v);
                        ++i;
                    }
                    result += value;
                }
            } else if (e >= '0' && e <= '7') {
                char16_t value = static_cast<char16_t>(e - '0');
                while (i < size && str[i] >= '0' && str[i] <= '7') {
                    value = static_cast<char16_t>((value << 3) + (str[i] - '0'));
                    ++i;
                }
                result += value;
            } else if (e == '\n' || e == '\r') {
                // An escaped line end continues the value on the next line.
                if (i < size && (str[i] == '\n' || str[i] == '\r') && str[i] != e)
                    ++i;
            }
            // Any other escaped character is dropped.
            chopLimit = result.size();
        } else if (ch == '"') {
            ++i;
            currentIsQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = result.size();
            }
        } else if (ch == ',' && !inQuotes) {
            if (!currentIsQuoted)
                ChopTrailingSpaces(result, chopLimit);
            if (!isList) {
                isList = true;
                list.clear();
            }
            list.push_back(result);
            result.clear();
            currentIsQuoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            std::size_t j = i + 1;
            while (j < size && str[j] != '\\' && str[j] != '"' && str[j] != ',')
                ++j;
            result += Utf8ToUtf16(std::string(str.substr(i, j - i)));
            i = j;
        }
    }
    if (!currentIsQuoted && !endedInEscape)
        ChopTrailingSpaces(result, chopLimit);
    if (isList)
        list.push_back(result);
    return isList;
}

bool StartsWith(const std::u16string& s, const char* prefix)
{
    std::size_t n = 0;
    for (; prefix[n] != '\0'; ++n) {
        if (n >= s.size() || s[n] != static_cast<char16_t>(static_cast<unsigned char>(prefix[n])))
            return false;
    }
    return true;
}

bool StartsWithAt(const std::u16string& s)
{
    return !s.empty() && s[0] == u'@';
}

// The kind and content of one decoded text, after the markers of typed values.
IniValue TextToValue(const std::u16string& s)
{
    IniValue v;
    if (StartsWithAt(s)) {
        if (s.back() == u')') {
            if (StartsWith(s, "@ByteArray(")) {
                v.kind = IniValue::Bytes;
                for (std::size_t k = 11; k + 1 < s.size(); ++k)
                    v.text += static_cast<char>(s[k] <= 0xFF ? s[k] : u'?');
                return v;
            }
            if (StartsWith(s, "@String(")) {
                v.kind = IniValue::Text;
                v.text = Utf16ToUtf8(s.substr(8, s.size() - 9));
                return v;
            }
            if (StartsWith(s, "@Variant(") || StartsWith(s, "@DateTime(") || StartsWith(s, "@Rect(") ||
                StartsWith(s, "@Size(") || StartsWith(s, "@Point(")) {
                v.kind = IniValue::Other;
                return v;
            }
            if (s == u"@Invalid()") {
                v.kind = IniValue::Invalid;
                return v;
            }
        }
        if (StartsWith(s, "@@")) {
            v.text = Utf16ToUtf8(s.substr(1));
            return v;
        }
    }
    v.text = Utf16ToUtf8(s);
    return v;
}

IniValue ListToValue(const std::vector<std::u16string>& items)
{
    IniValue v;
    v.kind = IniValue::List;
    for (const std::u16string& item : items) {
        if (StartsWithAt(item) && !(item.size() >= 2 && item[1] == u'@')) {
            // A list that holds typed values is no list of texts.
            v.kind = IniValue::Other;
            v.items.clear();
            return v;
        }
        v.items.push_back(Utf16ToUtf8(StartsWithAt(item) ? item.substr(1) : item));
    }
    return v;
}

} // namespace

IniSettingsFile::LoadResult IniSettingsFile::Load(const std::string& path)
{
    std::string data;
    switch (ReadSettingsFile(path, data)) {
    case SettingsFileRead::Missing:
        return Missing;
    case SettingsFileRead::Unreadable:
        return Unreadable;
    case SettingsFileRead::Read:
        break;
    }
    // Lines the desktop application's store could only misread (a stray
    // quote swallows every later key) are left out, as the desktop
    // application leaves them out when it starts: both programs see the
    // same values.
    std::string repaired;
    Parse(CheckSettingsText(data, &repaired) == 0 ? data : repaired);
    return Loaded;
}

void IniSettingsFile::Parse(const std::string& text)
{
    values.clear();
    std::string_view data(text);
    std::size_t dataPos = 0;
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        dataPos = 3;

    std::u16string section; // "" for the top level, else the group name and '/'
    std::size_t lineStart = 0;
    std::size_t lineLen = 0;
    std::int64_t equalsPos = -1;
    while (ReadIniLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        const std::string_view line = data.substr(lineStart, lineLen);
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            std::string_view name =
                close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
            name = Trimmed(name);
            section.clear();
            const bool general = EqualsNoCase(name, "general");
            if (!general) {
                // "[%General]" is a real group named General.
                if (EqualsNoCase(name, "%general")) {
                    section = Utf8ToUtf16(std::string(name.substr(1)));
                } else {
                    UnescapeKey(name, section);
                }
                section += u'/';
            }
            continue;
        }
        if (equalsPos < 0)
            continue; // neither a key nor a section: ignored, as the store does
        const std::size_t eq = static_cast<std::size_t>(equalsPos) - lineStart;
        std::u16string key = section;
        UnescapeKey(Trimmed(line.substr(0, eq)), key);

        std::u16string textValue;
        std::vector<std::u16string> listValue;
        const std::string_view raw = line.substr(eq + 1);
        values[key] = UnescapeValue(raw, textValue, listValue) ? ListToValue(listValue)
                                                                : TextToValue(textValue);
    }
}

const IniValue* IniSettingsFile::Find(const std::string& key) const
{
    bool ok = true;
    const std::u16string wide = Utf8ToUtf16(key, &ok);
    if (!ok)
        return nullptr;
    const auto it = values.find(wide);
    return it == values.end() ? nullptr : &it->second;
}

} // namespace Dovrin
