/*
 * Builds the message a user sees after a load or save, from a head naming the file followed by a
 * reason looked up by code. Load and save codes are separate sets: 3 is an unreadable JPEG when
 * loading but a bad file name when saving. The returned string may be just the head, or empty,
 * when there is no reason to give.
 */
#include "core/imagefiles/ImageIOMessages.h"

namespace Dovrin {

namespace {

// The labels are bare numbers that must stay in step with the load codes the readers return; the
// JPEG reader's failure, for instance, is 3. A code without a case yields an empty string, never
// null, so the caller can append the result directly.
const char* LoadReason(int32_t code) {
    switch (code) {
    case 1: return "Specified file does not exist on the hard drive.";
    case 2: return "Specified file is used by another application.";
    case 3: return "Specified file could not be read as JPEG.";
    case 4:
        return "Specified file could not be read as bitmap. \n\nNote: only 8-bit grascale or 24/32-bit RGB Windows "
               "3.1 bitmaps can be opened.";
    case 5: return "Specified file could not be read as TIFF. \n\nNote: only 8/16/32-bit RGB or grayscale TIFFs can be opened.";
    case 6:
        return "Specified TIFF file is encoded with a compression scheme\nnot supported by Dovrin. \n\nPlease re-save "
               "the image as an uncompressed TIFF and then\nopen it with Dovrin.";
    case 7:
        return "Specified TIFF file contains several layers. \n\nPlease re-save the image as a single-layer TIFF to "
               "process it in\nthe standalone version of Dovrin or use the plug-in version of\nDovrin to apply "
               "filtration to one selected layer.";
    case 9:
        return "Specified TIFF file has an incorrect bitdepth \n(a probable reason for this error is that an alpha "
               "channel is present in the file).";
    case 12: return "Specified file type is not recognized. The file should be a JPEG, TIFF or PNG.";
    case 13: return "Image loading was terminated by user.";
    default: return "";
    }
}

// Same contract as LoadReason: an unlisted code gives an empty string, which leaves only the head
// in the final text.
const char* SaveReason(int32_t code) {
    switch (code) {
    case 1: return "Specified file does not exist on the hard drive.";
    case 2: return "Cannot write to specified file because it is used by another application.";
    case 3: return "Bad file name specified.";
    case 4: return "Image is not ready to be saved.";
    case 5:
        return "Error during saving image to the hard drive.\n\nPlease check whether there is enough free space on "
               "the hard drive.";
    case 6:
        return "Specified file already exists on the hard drive.\nDovrin has NOT overwritten it (according to "
               "settings in Preferences).";
    case 8: return "Specified file type is not recognized. The file should be a JPEG, TIFF or PNG.";
    case 10: return "The file is an input image of a task.\nDovrin has NOT overwritten it.";
    default: return "";
    }
}

}  // namespace

std::string ImageLoadErrorText(const std::string& fileName, int32_t code, const char* message) {
    std::string text;
    if (!fileName.empty()) text = "Dovrin tried to load image from file:\n " + fileName + ".\n\n";
    // Code 0 means the image did load, so a message here is a warning, such as the one ReadJpeg
    // sets for damaged EXIF. With a null message only the head is returned.
    if (code == 0) {
        if (message != nullptr) {
            text += "Specified file has the following problem:\n\n ";
            text += message;
            text += "\n\nThis problem may disable EXIF-related functions of Dovrin on this image.";
        }
        return text;
    }
    return text + LoadReason(code);
}

std::string ImageSaveErrorText(const std::string& fileName, int32_t code, const char*) {
    std::string text;
    if (!fileName.empty()) text = "Dovrin tried to save image to file:\n" + fileName + ".\n\n";
    return text + SaveReason(code);
}

}  // namespace Dovrin
