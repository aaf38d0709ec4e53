// The GPUDevices text of the preferences: the device part of a GPUSettings
// record, with devices named by their display names.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/text/TextRoutines.h"
#include "gpu/GPUManager.h"

namespace {

std::string DeviceName(int deviceIndex)
{
    const int backend = deviceIndex < ActiveGPUSettings.cudaDeviceCount ? 0 : 1;
    GPUApi* api = GPUBackends[backend].load(std::memory_order_acquire);
    if (api == nullptr)
        return std::string();
    char name[GPUDeviceNameSize] = {};
    api->getDeviceName(ActiveGPUSettings.deviceNumbers[deviceIndex], name, 0);
    name[GPUDeviceNameSize - 1] = '\0';
    return name;
}

std::string Escaped(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == ';' || c == '=')
            out += '\\';
        out += c;
    }
    return out;
}

// One "<name>=<value>" entry of the text, the name unescaped.
struct Entry {
    std::string name;
    std::string value;
};

// Splits the text at unescaped ";" into entries and each entry at its first
// unescaped "=", so that names are compared whole: a device named "B" does
// not take the entry of a device named "A;B". Entries without "=" name no
// device and are dropped.
std::vector<Entry> ParseEntries(const std::string& text)
{
    std::vector<Entry> entries;
    Entry current;
    bool inValue = false;
    bool hasEquals = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (hasEquals)
                entries.push_back(current);
            current = Entry();
            inValue = hasEquals = false;
            continue;
        }
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            c = text[++i];
        } else if (c == '=' && !inValue) {
            inValue = hasEquals = true;
            continue;
        }
        (inValue ? current.value : current.name) += c;
    }
    return entries;
}

// The leading decimal number of a text (an optional sign, then digits);
// 0 when there is none. Saturates far beyond any share.
long long LeadingNumber(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000000000LL)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

}  // namespace

std::string GPUManager::DeviceDisplayName(int deviceIndex)
{
    const int count = ActiveGPUSettings.deviceCount;
    if (deviceIndex < 0 || deviceIndex >= count)
        return std::string();
    const std::string name = DeviceName(deviceIndex);
    int same = 1;
    int ordinal = 1;
    for (int j = 0; j < count; ++j) {
        if (j == deviceIndex)
            continue;
        if (DeviceName(j) == name) {
            ++same;
            if (j < deviceIndex)
                ++ordinal;
        }
    }
    if (same > 1)
        return name + " #" + Dovrin::IntToString(ordinal);
    return name;
}

std::string GPUManager::DeviceSettingsToText(const GPUSettings& settings)
{
    std::string text;
    const int count = settings.deviceCount < GPUSettings::MaxDevices ? settings.deviceCount : GPUSettings::MaxDevices;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ";";
        text += Escaped(DeviceDisplayName(i));
        text += "=";
        text += settings.useDevice[i] ? "1" : "0";
        text += ",";
        text += Dovrin::IntToString(std::int32_t(settings.memorySharePercent[i]));
    }
    return text;
}

void GPUManager::DeviceSettingsFromText(const std::string& text, GPUSettings& settings,
                                        const int defaultShares[GPUSettings::MaxDevices])
{
    const std::vector<Entry> entries = ParseEntries(text);
    const int count = settings.deviceCount < GPUSettings::MaxDevices ? settings.deviceCount : GPUSettings::MaxDevices;
    int inUse = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = DeviceDisplayName(i);
        std::int64_t share = defaultShares[i];
        settings.useDevice[i] = 0;
        for (const Entry& entry : entries) {
            if (entry.name != name)
                continue;
            settings.useDevice[i] = !entry.value.empty() && entry.value[0] == '1' ? 1 : 0;
            // The share follows the flag and its separator.
            if (entry.value.size() > 2) {
                const long long value = LeadingNumber(entry.value.substr(2));
                if (value >= GPUSettings::MinSharePercent && value <= GPUSettings::MaxSharePercent)
                    share = value;
            }
            break;
        }
        if (settings.useDevice[i])
            ++inUse;
        settings.memorySharePercent[i] = share;
    }
    settings.devicesInUse = std::uint8_t(inUse);
}
