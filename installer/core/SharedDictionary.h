#pragma once

#include <any>
#include <map>
#include <string>

namespace Installer {

// One mutable dictionary per installer session, shared by every section and
// pane; values of any type under string keys ("Configuration" holds an
// InstallerConfiguration, "LogInitialized" a bool).
class SharedDictionary {
public:
    void Set(const std::string& key, std::any value) { values[key] = std::move(value); }
    void Remove(const std::string& key) { values.erase(key); }
    bool Contains(const std::string& key) const { return values.count(key) != 0; }

    // The value under the key when it holds a T, else null.
    template <typename T>
    const T* Get(const std::string& key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? nullptr : std::any_cast<T>(&found->second);
    }

private:
    std::map<std::string, std::any> values;
};

} // namespace Installer
