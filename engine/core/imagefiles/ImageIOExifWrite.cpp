#include "core/imagefiles/ImageIO.h"

#include "core/exif/ExifOutput.h"
#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"
#include "core/tiff/TiffImageFile.h"

#include <cstring>
#include <vector>

namespace Dovrin {

namespace {

const uint8_t MarkerApp1 = 0xE1;
const uint32_t ExifHeaderBytes = 6;
// The working buffer of an EXIF segment: header and TIFF structure.
const uint32_t ExifSegmentBuffer = 0x60000;
const uint32_t MaxMakerNoteInSegment = 60000;

// Frees what a TIFF structure open for writing holds when an error passes,
// so that the error reaches the caller without leaking the directories.
class WritingTiffGuard {
public:
    explicit WritingTiffGuard(TiffImageFile& file) : file_(file) {}
    ~WritingTiffGuard() {
        if (armed_) AbandonTiffFile(file_);
    }
    void Disarm() { armed_ = false; }

private:
    TiffImageFile& file_;
    bool armed_ = true;
};

}  // namespace

bool ImageIO::FindExifSegment(const uint8_t*& data, uint32_t& length) {
    const SavedMarker* app1 = markers.Find(MarkerApp1);
    if (app1 == nullptr || app1->data == nullptr || app1->length < ExifHeaderBytes ||
        std::memcmp(app1->data, "Exif\0", 5) != 0)
        return false;
    data = app1->data + ExifHeaderBytes;
    length = app1->length - ExifHeaderBytes;
    return true;
}

bool ImageIO::BuildExifSegment() {
    if (exifDirectory == nullptr) return false;
    try {
        std::vector<uint8_t> buffer(ExifSegmentBuffer, 0);
        std::memcpy(buffer.data(), "Exif\0\0", ExifHeaderBytes);
        TiffImageFile file;
        WritingTiffGuard guard(file);
        file.openMemory(static_cast<void*>(buffer.data() + ExifHeaderBytes),
                        int64_t(ExifSegmentBuffer - ExifHeaderBytes), "w");
        TiffDirectory* d = file.addDirectory();
        d->copyFrom(*exifDirectory);
        RemoveImageStructureTags(d);
        if (TiffDirectory* sub = d->getSubDirectory(ExifOutputTag::ExifPointer, 0)) {
            SetShortTag(sub, ExifOutputTag::IsoSpeedRatings, uint16_t(exif.isoPresent ? exif.iso : 0));
            SetLongTag(sub, ExifOutputTag::PixelXDimension, uint32_t(width));
            SetLongTag(sub, ExifOutputTag::PixelYDimension, uint32_t(height));
            const TiffTagEntry* note = sub->getTag(ExifOutputTag::MakerNote);
            if (note != nullptr && note->count > MaxMakerNoteInSegment) sub->removeTag(ExifOutputTag::MakerNote);
        }
        uint64_t n = 0;
        guard.Disarm();  // closeFile frees the directories itself, also when it fails
        file.closeFile(&n);
        if (n == 0 || n > ExifSegmentBuffer - ExifHeaderBytes) return false;
        return markers.Put(MarkerApp1, buffer.data(), uint32_t(n + ExifHeaderBytes));
    } catch (...) {
        // EXIF that cannot be written (a value out of range, a structure
        // too large) is left out; the image is saved without it.
        return false;
    }
}

uint32_t ImageIO::WriteExif(uint8_t* buffer, uint32_t capacity) {
    TiffImageFile file;
    WritingTiffGuard guard(file);
    file.openMemory(static_cast<void*>(buffer), int64_t(capacity), "w");
    TiffDirectory* d = file.addDirectory();
    const uint8_t* segment = nullptr;
    uint32_t segmentLength = 0;
    if (exifDirectory != nullptr) {
        d->copyFrom(*exifDirectory);
    } else if (FindExifSegment(segment, segmentLength)) {
        TiffImageFile source;
        try {
            source.openMemory(static_cast<const void*>(segment), int64_t(segmentLength), "r");
            TiffDirectory* first = source.getDirectory(0);
            if (first != nullptr) d->copyFrom(*first);
        } catch (...) {
            CloseQuietly(source);
            throw;
        }
        CloseQuietly(source);
        // A segment without a readable first directory holds no EXIF data.
        if (d->tags.empty()) return 0;
    } else {
        return 0;
    }
    if (exif.compressedBitsPerPixelPresent && exif.compressedBitsPerPixel == 255)
        SetShortTag(d, ExifOutputTag::Compression, 1);
    if (TiffDirectory* sub = d->getSubDirectory(ExifOutputTag::ExifPointer, 0)) {
        if (sub->getTag(ExifOutputTag::IsoSpeedRatings) == nullptr &&
            sub->getTag(ExifOutputTag::ExposureIndex) == nullptr && exif.isoPresent)
            SetShortTag(sub, ExifOutputTag::IsoSpeedRatings, uint16_t(exif.iso));
    }
    uint64_t size = 0;
    guard.Disarm();
    file.closeFile(&size);
    return uint32_t(size);
}

}  // namespace Dovrin
