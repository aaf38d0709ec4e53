// libFuzzer target for the EXIF summary: the input is read as a stored EXIF
// block (a TIFF structure with an EXIF sub-directory and maker notes) under
// each of the four maker rules. Nothing may escape ParseExifBlob; a crash or
// sanitizer report is a bug.
#include "core/exif/ExifSummary.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffImageFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Dovrin::ExifSummary summary;
    summary.Clear();
    Dovrin::ParseExifBlob(summary, data, size);
    // The same block again with each maker's rule forced through the main
    // directory's Make, so that every maker-note reader sees the bytes.
    static const char* const makers[] = {"Canon", "NIKON", "CASIO", "PENTAX"};
    for (const char* maker : makers) {
        TiffImageFile file;
        try {
            file.openMemory(static_cast<const void*>(data), int64_t(size), "r");
            if (TiffDirectory* d = file.getDirectory(0)) {
                Dovrin::ExifSummary forced;
                forced.Clear();
                for (size_t i = 0; maker[i]; ++i)
                    forced.make[i] = maker[i];
                forced.FillFromDirectory(d);
            }
        } catch (...) {
        }
        Dovrin::CloseQuietly(file);
    }
    return 0;
}
