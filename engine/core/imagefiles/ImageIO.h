#pragma once

#include "core/exif/ExifSummary.h"
#include "core/image/Image.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIOResult.h"
#include "core/imagefiles/PngMetadata.h"
#include "core/imagefiles/SavedMarkerList.h"

#include <atomic>
#include <cstdint>

class TiffDirectory;
class TiffImageFile;

namespace Dovrin {

// An image together with what its file carried and what saving it again
// needs: the source type and times, the JPEG segments, the PNG chunks, the
// EXIF data as a TIFF directory with its device facts, the resolution and
// the quality to save with.
class ImageIO : public Image {
public:
    ImageIO();
    ~ImageIO() override;
    ImageIO(const ImageIO&) = delete;
    ImageIO& operator=(const ImageIO&) = delete;

    int64_t sourceAccessTime = 0;   // seconds since 1970
    int64_t sourceModifyTime = 0;
    uint8_t hasSourceTimes = 0;     // both times valid (set only by a successful load)
    char* tempPath = nullptr;       // prepared output file, system heap; this object deletes it
    SavedMarkerList markers;
    // Set by Cancel from any thread and polled by the loading thread between
    // rows or strips; a late observation only means one more row is read.
    std::atomic<bool> cancelLoad{false};
    // Cleared at the start of every save; the JPEG writer stops between rows
    // when it is set.
    std::atomic<bool> cancelSave{false};
    PngMetadata* png = nullptr;
    TiffImageFile* exifFile = nullptr;       // lists exifDirectory but does not free it
    TiffDirectory* exifDirectory = nullptr;  // the EXIF data with its sub-directories
    int8_t quality = 75;                     // JPEG quality, or PNG compression level
    ExifSummary exif;
    float xResolution = 72.0f;               // dots per inch
    float yResolution = 72.0f;
    ImageFileType sourceType = FileTypeNone;

    // The metadata reset: EXIF, markers, summary, resolution, quality,
    // source type and times, PNG chunks, the pixels and a prepared output
    // file all go; the cancel flags stay.
    void Clear();
    // Asks a running load to stop; the only call allowed from another thread.
    void Cancel() { cancelLoad.store(true); }
    // Makes this object's metadata a copy of `source`'s and drops the pixels.
    void CopyMetadata(const ImageIO& source);
    void DropExif();
    void DropPngMetadata();
    void CopyPngMetadata(const ImageIO& source);

    // Reads pixels and metadata of a JPEG, TIFF or PNG file. `reducedSize`
    // asks the JPEG reader for a fast reduced decode; `resetCancel` clears a
    // cancel that was asked before the load began.
    ImageIOResult Load(const char* path, bool reducedSize, bool resetCancel);
    // The same without pixels: size, format, plane layout and metadata; the
    // image ends swapped out.
    ImageIOResult LoadInfo(const char* path, bool resetCancel);

    // The readers behind Load and LoadInfo. Each reads the file open on
    // `fd` (a regular file; the reader reads from its start and leaves it
    // open) and never opens anything by name; `path` only names the file in
    // the TIFF library's error texts.
    ImageIOResult ReadJpeg(int fd, bool reducedSize, bool decode);
    ImageIOResult ReadPng(int fd, bool decode);
    ImageIOResult ReadTiff(int fd, const char* path, bool decode);
    // Writes the pixels to `path` in the format its extension names (JPEG,
    // PNG, TIFF, BMP), with the source's metadata when `keepMetadata`. The
    // file is written under a temporary name and renamed over `path` only
    // when complete: a failed or cancelled save leaves an existing file as
    // it was. Codes: ImageSaveCode. Without `allowOverwrite` a file at
    // `path` is never replaced, also one that another process or the user
    // puts there while the save runs: the final move refuses it (SaveExists)
    // and leaves it as it is. With `allowOverwrite` the last complete file
    // wins; a caller re-saving its own earlier output passes it on.
    ImageIOResult Save(const char* path, bool keepMetadata, bool allowOverwrite, bool keepFileTimes);
    // The JPEG encoder behind Save; `replaceExisting` as for the encoders
    // of ImageEncoders.h.
    ImageIOResult WriteJpeg(const char* path, bool keepMetadata, bool replaceExisting);
    // Builds an "Exif" APP1 segment from exifDirectory into markers; false,
    // with markers unchanged, when there is none or it cannot be written.
    bool BuildExifSegment();
    // The TIFF structure inside the first APP1 segment when it is "Exif".
    bool FindExifSegment(const uint8_t*& data, uint32_t& length);
    // Serialises the EXIF data as a TIFF structure into `buffer`; the bytes
    // used, 0 without EXIF data. Errors of the TIFF library (a structure
    // larger than `capacity`, say) reach the caller as TiffError.
    uint32_t WriteExif(uint8_t* buffer, uint32_t capacity);

    // Fills `exif` from a directory and marks uncompressed sources.
    void ReadExifSummary(TiffDirectory* directory);
    // Keeps a deep copy of `directory` as this image's EXIF data.
    void KeepExifDirectory(TiffDirectory* directory);
    // Header-only loads: width, height, format and plane layout without
    // planes; the image counts as swapped out.
    void SetHeaderOnly(int64_t w, int64_t h, int depth, bool grey, bool alpha);

private:
    ImageIOResult LoadCommon(const char* path, bool reducedSize, bool resetCancel, bool decode);
    // The end of a read whose decode succeeded: decoded planes count as
    // allocated and resident, and a cancel that arrived meanwhile drops them
    // again and reports the load as cancelled.
    ImageIOResult FinishRead(ImageIOResult result, bool decode);
};

// True when a plane of w x h samples of `bytesPerSample` bytes has a byte
// count that the memory manager can be asked for at all (checked without
// overflow); dimensions from files are refused before any allocation.
bool PlaneSizeAcceptable(int64_t w, int64_t h, int64_t bytesPerSample);

// True when a file of `fileBytes` bytes can hold `decodedBytes` of samples
// under a compression that packs at most `maxRatio` decoded bytes into one
// stored byte (plus a megabyte of slack). A header that claims far more
// pixels than its file could ever encode is refused before its planes are
// asked for: the decoders would only pad the missing rows.
bool DecodedSizePlausible(uint64_t decodedBytes, uint64_t fileBytes, uint64_t maxRatio);
// The size of the regular file open on `fd`, or 0.
uint64_t FileSizeOf(int fd);

// Decodes the strips of the LZW or Deflate TIFF file open on `fd` into an
// allocated image, polling `cancelFlag` before each strip; `fd` stays open.
bool ReadTiffWithLibtiff(int fd, const char* path, ImageIO* image, const std::atomic<bool>* cancelFlag);

}  // namespace Dovrin
