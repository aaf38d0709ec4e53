#pragma once

#include <string>

namespace Dovrin {

// The kind of image file a path names, decided by its extension alone. The
// values are stored and compared as numbers (the command line keeps its
// output format as one), so they never change.
enum ImageFileType : int {
    FileTypeNone = 0,    // the path has no extension
    FileTypeBmp = 1,     // "bmp"
    FileTypeJpeg = 2,    // "jpg", "jpe", "jpeg"
    FileTypeTiff = 3,    // "tif", "tiff"
    FileTypePng = 4,     // "png"
    FileTypeUnknown = 5  // any other extension
};

// The type by the text after the last '.' anywhere in the path (a dot in a
// folder name counts), letters compared without case.
ImageFileType GetImageFileType(const std::string& path);

// The default extension of a type without the dot: "bmp", "jpg", "tif" or
// "png"; an empty text for any other value.
std::string ImageFileTypeExtension(int type);

} // namespace Dovrin
