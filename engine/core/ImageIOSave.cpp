#include "core/ImageIO.h"

#include "core/ImageEncoders.h"
#include "core/ImageSaveCode.h"
#include "core/SafeOutputFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Dovrin {

namespace {

bool HasUsablePixels(const ImageIO& image) {
    if (!image.HoldsPixels() || image.width <= 0 || image.height <= 0) return false;
    if (image.plane[0] == nullptr) return false;
    return image.singlePlane || (image.plane[1] != nullptr && image.plane[2] != nullptr);
}

// A prepared output file moved into place. The rename replaces the target
// in one step, so nothing is deleted beforehand.
bool MovePreparedFile(const char* tempPath, const std::string& target) {
    return tempPath != nullptr && std::rename(tempPath, target.c_str()) == 0;
}

void RestoreFileTimes(const std::string& target, int64_t accessTime, int64_t modifyTime) {
    struct timespec times[2];
    times[0].tv_sec = time_t(accessTime);
    times[0].tv_nsec = 0;
    times[1].tv_sec = time_t(modifyTime);
    times[1].tv_nsec = 0;
    // A failure here is not reported: the image itself was saved.
    (void)utimensat(AT_FDCWD, target.c_str(), times, 0);
}

}  // namespace

ImageIOResult ImageIO::Save(const char* path, bool keepMetadata, bool allowOverwrite, bool keepFileTimes) {
    cancelSave.store(false);
    ImageIOResult result;
    if (path == nullptr || path[0] == 0) {
        result.code = SaveNoPath;
        return result;
    }
    if (!HasUsablePixels(*this)) {
        result.code = SaveNoPixels;
        return result;
    }
    const std::string target = ResolveSaveTarget(path);
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!allowOverwrite) {
            result.code = SaveExists;
            return result;
        }
        // A folder, a dangling link or a file we may not write is not
        // replaced: an in-place write could not have opened it either.
        if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0) {
            result.code = SaveNotWritable;
            return result;
        }
    }

    // Nothing at the target is removed: every encoder writes a temporary
    // file and renames it over the target once it is complete.
    switch (GetImageFileType(path)) {
    case FileTypeJpeg:
        if (MovePreparedFile(tempPath, target)) {
            std::free(tempPath);
            tempPath = nullptr;
        } else {
            result = WriteJpeg(target.c_str(), keepMetadata);
        }
        break;
    case FileTypePng:
        if (MovePreparedFile(tempPath, target)) {
            std::free(tempPath);
            tempPath = nullptr;
        } else {
            result.code = WritePngImage(*this, target.c_str(), keepMetadata);
        }
        break;
    case FileTypeTiff: result.code = WriteTiffImage(*this, target.c_str(), keepMetadata); break;
    case FileTypeBmp: result.code = WriteBmpImage(*this, target.c_str()); break;
    default: result.code = SaveUnknownType; return result;
    }

    if (tempPath != nullptr) {
        std::remove(tempPath);
        std::free(tempPath);
        tempPath = nullptr;
    }
    if (result.code == SaveOk && keepFileTimes && hasSourceTimes)
        RestoreFileTimes(target, sourceAccessTime, sourceModifyTime);
    return result;
}

}  // namespace Dovrin
