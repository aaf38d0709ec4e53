/*
 * Reads the two version numbers out of an OpenCL version text, returning an unaccepted result at
 * the first failed check.
 */
#include "gpu/opencl/OpenCLVersion.h"

#include <cstdlib>
#include <cstring>

OpenCLVersion ParseOpenCLVersion(const char* text)
{
    OpenCLVersion version;
    if (text == nullptr || std::strncmp(text, "OpenCL ", 7) != 0 || text[7] == '\0')
        return version;
    long lastDot = -1;
    long blank = -1;
    for (long i = 7; text[i] != '\0'; ++i) {
        if (text[i] == ' ') {
            blank = i;
            break;
        }
        if (text[i] == '.')
            lastDot = i;
    }
    // For "OpenCL 1.2 x" the dot is at 8 and the blank at 10, 2 apart, so it passes.
    if (lastDot < 0 || blank < 0 || lastDot > 14 || blank - lastDot > 7)
        return version;
    version.major = std::strtol(text + 7, nullptr, 10);
    version.minor = std::strtol(text + lastDot + 1, nullptr, 10);
    version.accepted = true;
    return version;
}
