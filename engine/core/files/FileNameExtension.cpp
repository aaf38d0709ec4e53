/*
 * Finds the extension as a pointer into the caller's own string, so "a.tar.gz" gives "gz" and
 * nothing is allocated.
 */
#include "core/files/FileNameExtension.h"

#include <cstring>

const char* FileNameExtension(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr ? dot + 1 : path + std::strlen(path);
}

char* FileNameExtension(char* path)
{
    return const_cast<char*>(FileNameExtension(static_cast<const char*>(path)));
}
