/*
 * Builds the inputs of the image saving tests and compares images sample by sample.
 * FillSavePattern writes a repeatable pattern into a newly allocated image, and GiveExif adds
 * camera data by parsing a TIFF block in memory, such as the one CameraExifBlock makes. SamePixels
 * and FolderEntries look at results: the first compares raw plane bytes, the second lists a folder
 * in a stable order.
 */
#include "SaveFixtures.h"

#include "ExifBlockBuilder.h"
#include "core/tiff/TiffImageFile.h"

#include <algorithm>
#include <cstring>

#include <dirent.h>

using namespace Dovrin;

void FillSavePattern(Image& image, int64_t w, int64_t h, ImageBitDepth depth, bool grey, bool alpha) {
    image.Allocate(w, h, depth, grey, alpha, false);
    const int planes = grey ? 1 : 3;
    for (int p = 0; p < planes + (alpha ? 1 : 0); ++p) {
        uint8_t* plane = p < planes ? image.plane[p] : image.alphaPlane;
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                const int64_t i = y * w + x;
                // For x 2, y 1, plane 1 this is 14 + 13 + 61 = 88. The 16-bit case turns it into
                // 88 * 977 + 1 = 85977, which wraps to 20441. Samples 0 and 1 of a plane are
                // pinned to the two ends of the integer range instead.
                const uint32_t v = uint32_t(x * 7 + y * 13 + p * 61);
                switch (depth) {
                case BitDepth8: plane[i] = uint8_t(i == 0 ? 0 : i == 1 ? 255 : v); break;
                case BitDepth16:
                    reinterpret_cast<uint16_t*>(plane)[i] = uint16_t(i == 0 ? 0 : i == 1 ? 65535 : v * 977u + p);
                    break;
                default:
                    // Colour runs from -20 to about 270, so float samples outside 0 to 255 occur
                    // too; alpha stays in 0 to 255.
                    reinterpret_cast<float*>(plane)[i] = p == planes ? float(v % 256) : float(v % 300) * 0.97f - 20.0f;
                    break;
                }
            }
        }
    }
    image.UpdateFingerprint();
}

bool SamePixels(const Image& a, const Image& b, bool withAlpha) {
    if (a.width != b.width || a.height != b.height || a.bitDepth != b.bitDepth || a.singlePlane != b.singlePlane)
        return false;
    // One size serves both images because their dimensions, depth and layout have just been found
    // equal.
    const size_t bytes = size_t(a.PlaneBytes());
    for (int p = 0; p < (a.singlePlane ? 1 : 3); ++p)
        if (std::memcmp(a.plane[p], b.plane[p], bytes) != 0) return false;
    if (withAlpha) {
        if ((a.alphaPlane == nullptr) != (b.alphaPlane == nullptr)) return false;
        if (a.alphaPlane != nullptr && std::memcmp(a.alphaPlane, b.alphaPlane, bytes) != 0) return false;
    }
    return true;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool GiveExif(ImageIO& image, const std::vector<uint8_t>& block) {
    TiffImageFile file;
    try {
        file.openMemory(static_cast<const void*>(block.data()), int64_t(block.size()), "r");
        TiffDirectory* d = file.getDirectory(0);
        if (d == nullptr) return false;
        image.KeepExifDirectory(d);
        // Cleared first, so a tag missing from this block cannot leave an older value in the
        // summary.
        image.exif.Clear();
        image.ReadExifSummary(d);
        file.closeFile();
    } catch (...) {
        return false;
    }
    return image.exifDirectory != nullptr;
}

std::vector<uint8_t> CameraExifBlock() {
    ExifBlockBuilder b;
    b.Ascii(271, "Acme").Ascii(272, "Shooter 5").Rational(282, 300, 1).Rational(283, 300, 1).Short(296, 2);
    b.ExifShort(34855, {400}).ExifRational(33434, 1, 250).ExifLong(40962, 9999).ExifLong(40963, 7777);
    return b.Build();
}
