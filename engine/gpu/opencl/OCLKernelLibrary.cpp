/*
 * Keeps the registered kernel sets in a fixed array whose first libraryCount entries are the valid
 * ones.
 */
#include "gpu/opencl/OCLKernelLibrary.h"

namespace {

OCLKernelLibrary libraries[MaxOCLKernelLibraries];
int libraryCount = 0;

}  // namespace

void RegisterOCLKernelLibrary(const OCLKernelLibrary& library)
{
    if (libraryCount < MaxOCLKernelLibraries)
        libraries[libraryCount++] = library;
}

void UnregisterOCLKernelLibrary(const OCLKernelLibrary& library)
{
    int kept = 0;
    // Kept entries move down over removed ones: removing B from A, B, C leaves A, C and a count of
    // 2.
    for (int i = 0; i < libraryCount; ++i)
        if (!(libraries[i] == library))
            libraries[kept++] = libraries[i];
    libraryCount = kept;
}

int OCLKernelLibraryCount()
{
    return libraryCount;
}

const OCLKernelLibrary& OCLKernelLibraryAt(int index)
{
    return libraries[index];
}
