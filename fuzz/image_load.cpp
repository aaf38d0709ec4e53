// Feeds arbitrary bytes to the image loader as a JPEG, PNG or TIFF file (the
// first byte picks the kind, the rest is the file), with and without pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/imagefiles/ImageIO.h"

namespace {

// A folder of this process's own for the input file, removed at exit.
struct InputFolder {
    std::string path;
    InputFolder()
    {
        char pattern[] = "/tmp/dovrin-image-fuzz-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            path = made;
    }
    ~InputFolder()
    {
        if (!path.empty())
            rmdir(path.c_str());
    }
};

std::string FileFor(const char* extension)
{
    static const InputFolder folder;
    return folder.path.empty() ? std::string() : folder.path + "/input." + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const extensions[] = {"jpg", "png", "tif"};
    const std::string path = FileFor(extensions[data[0] % 3]);
    if (path.empty())
        return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = std::fwrite(data + 1, 1, size - 1, file) == size - 1;
    if (std::fclose(file) != 0 || !written)
        return 0;
    Dovrin::ImageIO info;
    info.LoadInfo(path.c_str(), true);
    Dovrin::ImageIO image;
    image.Load(path.c_str(), (data[0] & 4) != 0, true);
    std::remove(path.c_str());
    return 0;
}
