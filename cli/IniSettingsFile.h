#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/settings/PreferenceRules.h"

namespace Dovrin {

// One stored value of the desktop application's settings file, decoded from
// the INI form that its settings store (Qt 6 QSettings, native format) writes.
// The file itself carries no types: numbers and booleans are plain texts, and
// only a few marked forms tell other kinds apart.
struct IniValue {
    enum Kind {
        Text,     // a plain text (also "@String(...)"); numbers and booleans are texts
        Bytes,    // "@ByteArray(...)"
        List,     // a comma-separated list of texts (two or more items)
        Invalid,  // "@Invalid()", also what an empty list is written as
        Other     // any other marked form ("@Variant(...)", "@Rect(...)", ...) or a list of them
    };
    Kind kind = Text;
    std::string text;               // Text: UTF-8; Bytes: the raw bytes
    std::vector<std::string> items; // List: UTF-8 items
};

// The top-level settings of one INI settings file, read once and kept in
// memory. Keys are compared exactly (the store is case-sensitive on Linux).
class IniSettingsFile {
public:
    enum LoadResult {
        Loaded,     // the file was read (its values replace the previous ones)
        Missing,    // no file at the path: an empty store
        Unreadable  // the file exists but cannot be read, or is not a plain file (a FIFO
                    // is never waited on), or is too large
    };

    // Files larger than this are refused rather than read: a settings file
    // holds a few kilobytes.
    static constexpr std::int64_t MaxFileSize = MaxSettingsFileSize;

    // Reads the file; its damaged lines (CheckSettingsText) are left out.
    LoadResult Load(const std::string& path);

    // Decodes the bytes of a settings file; the values replace the previous ones.
    void Parse(const std::string& data);

    // The top-level value stored under a UTF-8 key, or null. Keys of groups
    // ("Group/Key") are found by their full name.
    const IniValue* Find(const std::string& key) const;

    std::size_t Count() const { return values.size(); }

private:
    std::map<std::u16string, IniValue> values;
};

} // namespace Dovrin
