/*
 * Manages the metadata an image carries beside its pixels: freeing it, resetting it, copying it
 * between images and settling the state after a read. The EXIF file object and its directory are
 * created and dropped as a pair.
 */
#include "core/imagefiles/ImageIO.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffImageFile.h"

#include <cstdio>
#include <cstdlib>

namespace Dovrin {

ImageIO::ImageIO() { exif.Clear(); }

ImageIO::~ImageIO() { Clear(); }

void ImageIO::DropExif() {
    // Deleting the file object frees its stream and list, not the directory.
    delete exifFile;
    exifFile = nullptr;
    if (exifDirectory != nullptr) {
        exifDirectory->clearDirectory();
        delete exifDirectory;
        exifDirectory = nullptr;
    }
}

void ImageIO::DropPngMetadata() {
    delete png;
    png = nullptr;
}

void ImageIO::Clear() {
    DropExif();
    markers.Clear();
    exif.Clear();
    xResolution = 72.0f;
    yResolution = 72.0f;
    quality = 75;
    sourceType = FileTypeNone;
    hasSourceTimes = 0;
    DropPngMetadata();
    Free();
    if (tempPath != nullptr) {
        // Deletes the file on disk as well as its name, so destroying or clearing the image
        // removes a prepared output file.
        std::remove(tempPath);
        std::free(tempPath);
        tempPath = nullptr;
    }
}

// The argument must not be this object's own exifDirectory, which is freed before the copy is
// made.
void ImageIO::KeepExifDirectory(TiffDirectory* directory) {
    DropExif();
    if (directory == nullptr) return;
    auto* file = new TiffImageFile();
    TiffDirectory* copy = file->addDirectory();
    exifFile = file;
    exifDirectory = copy;
    // Copied last: if this throws, both pointers are already stored and DropExif can free them.
    copy->copyFrom(*directory);
}

void ImageIO::CopyPngMetadata(const ImageIO& source) {
    DropPngMetadata();
    if (source.png != nullptr) png = PngMetadata::Duplicate(*source.png);
}

void ImageIO::CopyMetadata(const ImageIO& source) {
    // Without this check, Clear would wipe the source before it is copied.
    if (&source == this) return;
    Clear();
    if (source.exifDirectory != nullptr) KeepExifDirectory(source.exifDirectory);
    markers.Assign(source.markers);
    if (source.exif.present) exif = source.exif;
    xResolution = source.xResolution;
    yResolution = source.yResolution;
    quality = source.quality;
    sourceType = source.sourceType;
    hasSourceTimes = source.hasSourceTimes;
    sourceAccessTime = source.sourceAccessTime;
    sourceModifyTime = source.sourceModifyTime;
    CopyPngMetadata(source);
}

ImageIOResult ImageIO::FinishRead(ImageIOResult result, bool decode) {
    // Set before the cancel check, so the planes already count as allocated when ReleasePixels
    // runs.
    if (decode) {
        allocated = true;
        swappedOut = false;
    }
    if (cancelLoad.load()) {
        ReleasePixels();
        result.code = LoadCancelled;
    }
    return result;
}

}  // namespace Dovrin
