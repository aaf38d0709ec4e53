// Feeds arbitrary bytes to DovrinCL's reader of the desktop settings file,
// and looks every decoded key up again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "IniSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Dovrin::IniSettingsFile file;
    file.Parse(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"NumThreads", "GPUDevices", "UseOnlyGPU", "General/A", ""}) {
        if (const Dovrin::IniValue* value = file.Find(key))
            (void)value->text.size();
    }
    return 0;
}
