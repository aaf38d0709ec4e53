#pragma once

#include <cstddef>
#include <string>

#include "IniSettingsFile.h"

namespace Dovrin {

// Read access to the desktop application's preferences. The command line
// only ever reads them; tests may put another store behind this interface.
class BaseRegistryReader {
public:
    virtual bool Open() = 0;
    virtual ~BaseRegistryReader();

    // Each read opens the reader first when needed. When the reader cannot be
    // opened, the key cannot be formed, nothing is stored under the key, or
    // the stored value is of the wrong kind, the default comes back and
    // `found` is left as it was (callers clear it first); otherwise `found`
    // becomes true.
    virtual int ReadInt(const std::string& key, int defaultValue, bool& found) = 0;
    virtual bool ReadBool(const std::string& key, bool defaultValue, bool& found) = 0;
    virtual std::string ReadString(const std::string& key, const std::string& defaultValue) = 0;
    virtual float ReadFloat(const std::string& key, float defaultValue) = 0;
    // Copies at most `capacity` bytes of a stored byte array into `buffer` and
    // returns how many it copied; 0 when there is no such value; -1 when the
    // reader cannot be opened or the key cannot be formed.
    virtual long long ReadData(const std::string& key, void* buffer, std::size_t capacity) = 0;

    int ReadInt(const std::string& key, int defaultValue);
    bool ReadBool(const std::string& key, bool defaultValue);
};

// The preferences of the current user as the desktop application's settings
// store keeps them on Linux: the INI file at
// ${XDG_CONFIG_HOME:-$HOME/.config}/<organisation>/Dovrin SL.conf, read whole
// when the reader opens. A missing file is an empty store; a file that exists
// but cannot be read makes Open fail.
class RegistryReader : public BaseRegistryReader {
public:
    RegistryReader();
    // A reader of the given settings file instead of the user's.
    explicit RegistryReader(std::string settingsPath);
    ~RegistryReader() override;

    bool Open() override;
    int ReadInt(const std::string& key, int defaultValue, bool& found) override;
    bool ReadBool(const std::string& key, bool defaultValue, bool& found) override;
    std::string ReadString(const std::string& key, const std::string& defaultValue) override;
    float ReadFloat(const std::string& key, float defaultValue) override;
    long long ReadData(const std::string& key, void* buffer, std::size_t capacity) override;
    using BaseRegistryReader::ReadBool;
    using BaseRegistryReader::ReadInt;

    // The path of the current user's settings file; empty when neither
    // XDG_CONFIG_HOME nor HOME tells where it is.
    static std::string UserSettingsPath();

    const std::string& SettingsPath() const { return path; }

private:
    // The stored value under the key, or null (also when the reader does not
    // open). `formed` is false when the key cannot be formed or the reader
    // does not open.
    const IniValue* Lookup(const std::string& key, bool& formed);

    bool opened = false;
    std::string path;
    IniSettingsFile store;
};

// How the reader turns a stored text into numbers and truth values. A text
// that is not of the kind gives false.
bool ParseSettingInt(const std::string& text, int& value);
bool ParseSettingBool(const std::string& text, bool& value);
bool ParseSettingFloat(const std::string& text, float& value);

} // namespace Dovrin
