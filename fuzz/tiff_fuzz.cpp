// libFuzzer target for the TIFF library: the input is opened as a TIFF
// structure in memory, its first directory's rows are decoded, the directory
// is copied into a new structure, written and reopened. The library may
// refuse any input with a TiffError; every other exception, crash or
// sanitizer report is a bug.
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffImage.h"
#include "core/tiff/TiffImageFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

void walk(const TiffDirectory* d)
{
    std::ostringstream text;
    for (const auto& item : d->tags)
        item.second->print(text);
    for (const auto& item : d->subDirectories)
        for (const auto& sub : item.second)
            walk(sub.get());
}

void readRows(TiffDirectory* d)
{
    TiffImage* image = d->getImage();
    if (!image)
        return;
    std::vector<uint8_t> row(static_cast<size_t>(image->getUnitSize()) + 16);
    const uint32_t length = d->getImageLength();
    for (uint32_t r = 0; r < length && r < 256; ++r)
        image->readScanline(row.data(), r);
}

void copyAndReopen(const TiffDirectory& first, bool bigEndian)
{
    static std::vector<uint8_t> output(1 << 20);
    uint64_t size = 0;
    TiffImageFile copy;
    try {
        copy.openMemory(output.data(), static_cast<int64_t>(output.size()), bigEndian ? "wb" : "w");
        copy.addDirectory()->copyFrom(first);
        copy.closeFile(&size);
    } catch (const TiffError&) {
        copy.closeFile();
        return;
    }
    TiffImageFile again;
    try {
        again.openMemory(static_cast<const void*>(output.data()), static_cast<int64_t>(size), "r");
        for (TiffDirectory* d : again.directories)
            walk(d);
    } catch (const TiffError&) {
    }
    again.closeFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    TiffImageFile file;
    try {
        file.openMemory(static_cast<const void*>(data), static_cast<int64_t>(size), "r");
        for (TiffDirectory* d : file.directories)
            walk(d);
        if (TiffDirectory* first = file.getDirectory(0)) {
            try {
                readRows(first);
            } catch (const TiffError&) {
            }
            copyAndReopen(*first, size > 0 && data[0] == 'M');
        }
    } catch (const TiffError&) {
    }
    file.closeFile();
    return 0;
}
