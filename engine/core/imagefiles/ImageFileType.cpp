/*
 * Maps a path to an image type by its extension, and a type back to one default extension, so
 * "jpeg" comes back as "jpg".
 */
#include "core/imagefiles/ImageFileType.h"

#include <strings.h>

namespace {

bool SameNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

namespace Dovrin {

ImageFileType GetImageFileType(const std::string& path)
{
    // For "scans.v2/page" the text after the dot is "v2/page", which gives FileTypeUnknown rather
    // than FileTypeNone.
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return FileTypeNone;
    const std::string extension = path.substr(dot + 1);
    // A path ending in a dot counts as having no extension.
    if (extension.empty())
        return FileTypeNone;
    if (SameNoCase(extension, "bmp"))
        return FileTypeBmp;
    if (SameNoCase(extension, "jpg") || SameNoCase(extension, "jpe") || SameNoCase(extension, "jpeg"))
        return FileTypeJpeg;
    if (SameNoCase(extension, "tif") || SameNoCase(extension, "tiff"))
        return FileTypeTiff;
    if (SameNoCase(extension, "png"))
        return FileTypePng;
    return FileTypeUnknown;
}

std::string ImageFileTypeExtension(int type)
{
    switch (type) {
    case FileTypeBmp: return "bmp";
    case FileTypeJpeg: return "jpg";
    case FileTypeTiff: return "tif";
    case FileTypePng: return "png";
    default: return "";
    }
}

} // namespace Dovrin
