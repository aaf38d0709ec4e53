#include "core/imagefiles/ImageIO.h"

#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageEncoders.h"
#include "core/imagefiles/ImageSaveCode.h"

#include <cerrno>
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

// A prepared output file moved into place: SaveOk, SaveExists when
// overwriting is off and something is at the target by now, or
// SaveEncoderFailed when it cannot be moved (the encoder then writes the
// file itself). The rename replaces the target in one step, so nothing is
// deleted beforehand.
int32_t MovePreparedFile(const char* tempPath, const std::string& target, bool allowOverwrite) {
    if (tempPath == nullptr) return SaveEncoderFailed;
    if (allowOverwrite) return std::rename(tempPath, target.c_str()) == 0 ? SaveOk : SaveEncoderFailed;
    const int error = MoveWithoutReplacing(tempPath, target);
    return error == 0 ? SaveOk : error == EEXIST ? SaveExists : SaveEncoderFailed;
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
    // file and moves it to the target once it is complete. The check above
    // only saves work; without overwriting the move itself refuses a file
    // that appeared since (another run saving to the same name).
    const ImageFileType type = GetImageFileType(path);
    if (type != FileTypeJpeg && type != FileTypePng && type != FileTypeTiff && type != FileTypeBmp) {
        result.code = SaveUnknownType;
        return result;
    }
    int32_t prepared = SaveEncoderFailed;
    if (type == FileTypeJpeg || type == FileTypePng) {
        prepared = MovePreparedFile(tempPath, target, allowOverwrite);
        if (prepared == SaveOk) {
            std::free(tempPath);
            tempPath = nullptr;
        }
    }
    if (prepared != SaveEncoderFailed) {
        result.code = prepared;
    } else {
        switch (type) {
        case FileTypeJpeg: result = WriteJpeg(target.c_str(), keepMetadata, allowOverwrite); break;
        case FileTypePng: result.code = WritePngImage(*this, target.c_str(), keepMetadata, allowOverwrite); break;
        case FileTypeTiff: result.code = WriteTiffImage(*this, target.c_str(), keepMetadata, allowOverwrite); break;
        default: result.code = WriteBmpImage(*this, target.c_str(), allowOverwrite); break;
        }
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
