#pragma once

#include <string>

#include "core/ConfigReader.h"

namespace Installer {

// Reads the configuration from an XML property list file: a <plist> whose
// <dict> holds the keys; keys of other types or unknown keys are ignored.
class PlistConfigReader : public ConfigReader {
public:
    explicit PlistConfigReader(std::string path);

    bool Read(InstallerConfiguration& configuration, std::string& error) override;

    // The same from text in memory; `name` names it in errors.
    static bool ReadText(const std::string& text, const std::string& name,
                         InstallerConfiguration& configuration, std::string& error);

    // A configuration is a few keys; anything larger is not one.
    static constexpr long long kMaxFileSize = 1 << 20;

private:
    std::string path;
};

} // namespace Installer
