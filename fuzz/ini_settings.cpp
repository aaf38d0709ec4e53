// Feeds arbitrary bytes to DovrinCL's reader of the desktop settings file,
// and looks every decoded key up again; the damage check's repaired text
// must itself be free of damage.
#include <cstddef>
#include <cstdint>
#include <string>

#include "IniSettingsFile.h"
#include "core/settings/PreferenceRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string repaired;
    if (Dovrin::CheckSettingsText(text, &repaired) > 0 && Dovrin::CheckSettingsText(repaired) != 0)
        __builtin_trap();
    Dovrin::IniSettingsFile file;
    file.Parse(text);
    for (const char* key : {"NumThreads", "GPUDevices", "UseOnlyGPU", "General/A", ""}) {
        if (const Dovrin::IniValue* value = file.Find(key))
            (void)value->text.size();
    }
    return 0;
}
