/*
 * Helpers for EXIF output that edit one TIFF directory's tags or tear down a TIFF structure that
 * will not be finished.
 */
#include "core/exif/ExifOutput.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffImageFile.h"

namespace Dovrin {

void RemoveImageStructureTags(TiffDirectory* directory) {
    static const uint32_t structure[] = {ExifOutputTag::ImageWidth,      ExifOutputTag::ImageLength,
                                         ExifOutputTag::BitsPerSample,   ExifOutputTag::Compression,
                                         ExifOutputTag::Photometric,     ExifOutputTag::SamplesPerPixel,
                                         ExifOutputTag::RowsPerStrip};
    for (uint32_t tag : structure) directory->removeTag(tag);
}

void SetLongTag(TiffDirectory* directory, uint32_t tag, uint32_t value) {
    directory->setTag(TiffLongEntry(tag, TiffFieldType::Long, 1, value));
}

void SetShortTag(TiffDirectory* directory, uint32_t tag, uint16_t value) {
    directory->setTag(TiffShortEntry(tag, TiffFieldType::Short, 1, value));
}

// Each directory is emptied before it is deleted. Clearing the list and nulling io leaves no
// dangling pointers in the file object, so a second call finds nothing to free. The caller must
// not use the directories or the stream afterwards.
void AbandonTiffFile(TiffImageFile& file) {
    for (TiffDirectory* directory : file.directories) {
        directory->clearDirectory();
        delete directory;
    }
    file.directories.clear();
    delete file.io;
    file.io = nullptr;
}

}  // namespace Dovrin
