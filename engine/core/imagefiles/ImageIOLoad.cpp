/*
 * Runs an image load from path to finished image and holds the size checks that the JPEG and PNG
 * readers share. Load and LoadInfo differ only in the decode flag: both go through LoadCommon,
 * which clears the image, opens the path, hands the descriptor to the reader for the file type and
 * records the file's times on success. The readers call back into SetHeaderOnly when no pixels are
 * wanted.
 */
#include "core/imagefiles/ImageIO.h"

#include "core/files/FileIO.h"
#include "core/memory/Memory.h"
#include "core/tiff/TiffDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace Dovrin {

namespace {
const int32_t UncompressedBitsPerPixel = 255;
}  // namespace

// Divides instead of multiplying, so a huge claimed size cannot overflow. With a limit of 1000 and
// a row of 10 bytes, h may be at most 99.
bool PlaneSizeAcceptable(int64_t w, int64_t h, int64_t bytesPerSample) {
    if (w <= 0 || h <= 0 || bytesPerSample <= 0) return false;
    if (w > MaxRequestBytes / bytesPerSample) return false;
    const int64_t row = w * bytesPerSample;
    return h < MaxRequestBytes / row;
}

// The 1 MiB slack lets tiny files through: 1000 bytes at ratio 8 allow 8000 + 1048576. If the
// product would not fit in 64 bits, no size can exceed it.
bool DecodedSizePlausible(uint64_t decodedBytes, uint64_t fileBytes, uint64_t maxRatio) {
    const uint64_t slack = 1u << 20;
    if (maxRatio != 0 && fileBytes > (UINT64_MAX - slack) / maxRatio) return true;
    return decodedBytes <= fileBytes * maxRatio + slack;
}

// A result of 0 for a failed fstat or a non-regular file leaves DecodedSizePlausible only its
// slack.
uint64_t FileSizeOf(int fd) {
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return 0;
    return uint64_t(status.st_size);
}

// The depth indexes SampleBytes, so callers must validate it first.
void ImageIO::SetHeaderOnly(int64_t w, int64_t h, int depth, bool grey, bool alpha) {
    Free();
    width = w;
    height = h;
    bitDepth = static_cast<ImageBitDepth>(depth);
    bytesPerSample = SampleBytes[depth];
    swappedAlpha = alpha;
    singlePlane = grey;
    allocated = false;
    swappedOut = true;
}

void ImageIO::ReadExifSummary(TiffDirectory* directory) {
    if (directory == nullptr) return;
    exif.FillFromDirectory(directory);
    if (!exif.compressedBitsPerPixelPresent && (sourceType == FileTypeTiff || sourceType == FileTypeBmp)) {
        exif.compressedBitsPerPixel = UncompressedBitsPerPixel;
        exif.compressedBitsPerPixelPresent = 1;
    }
}

ImageIOResult ImageIO::LoadCommon(const char* path, bool reducedSize, bool resetCancel, bool decode) {
    Clear();
    // Without the reset, a cancel requested before this call still stops the load.
    if (resetCancel) cancelLoad.store(false);
    ImageIOResult result;
    // The file is opened once, here, and every reader works on this
    // descriptor: what was checked is what is read.
    const ReadableFile file = OpenRegularFileForReading(path);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{file.fd};
    if (file.outcome != ReadOpen::Opened) {
        result.code = file.outcome == ReadOpen::Missing ? LoadFileMissing : LoadFileUnreadable;
        cancelLoad.store(false);
        return result;
    }

    switch (GetImageFileType(path)) {
    case FileTypeJpeg: result = ReadJpeg(file.fd, decode && reducedSize, decode); break;
    case FileTypeTiff: result = ReadTiff(file.fd, path, decode); break;
    case FileTypePng: result = ReadPng(file.fd, decode); break;
    default: result.code = LoadUnknownType; break;
    }
    if (decode) UpdateFingerprint();
    cancelLoad.store(false);
    struct stat status;
    if (result.code == LoadOk && ::fstat(file.fd, &status) == 0) {
        sourceAccessTime = int64_t(status.st_atime);
        sourceModifyTime = int64_t(status.st_mtime);
        hasSourceTimes = 1;
    }
    return result;
}

ImageIOResult ImageIO::Load(const char* path, bool reducedSize, bool resetCancel) {
    return LoadCommon(path, reducedSize, resetCancel, true);
}

ImageIOResult ImageIO::LoadInfo(const char* path, bool resetCancel) {
    return LoadCommon(path, false, resetCancel, false);
}

}  // namespace Dovrin
