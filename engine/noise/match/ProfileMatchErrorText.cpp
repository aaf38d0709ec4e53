/*
 * Composes the message in two steps: an opening that names the image, or speaks of the input image
 * when the path is empty, then a paragraph chosen by the result code. Only the no-match case looks
 * at the image object, and only the no-profiles case uses the folder.
 */
#include "noise/match/ProfileMatchErrorText.h"

#include "core/imagefiles/ImageIO.h"

std::string ProfileMatchErrorText(const std::string& imagePath, const std::string& folder, int32_t code,
                                  const Dovrin::ImageIO* image)
{
    std::string text;
    if (imagePath.empty())
        text = "Dovrin tried to find a matching profile for the input image.\n";
    else
        text = "Dovrin tried to find a matching profile for the image:\n " + imagePath + "\n\n";

    switch (code) {
    case MatchErrorNoMatch:
        // The ISO rate is listed as a second possible reason unless the image is known to carry
        // one. The null test has to stay first because the other two dereference the pointer.
        if (image != nullptr && image->exif.present && image->exif.isoPresent)
            text += "Dovrin could not find a device noise profile that matches this image.\n\n"
                    "Possible reason:\n\n"
                    "- the folder used for profile matching contains no suitable profiles\n"
                    "  (please check the profile matching settings in Dovrin Preferences).";
        else
            text += "Dovrin could not find a device noise profile that matches this image.\n\n"
                    "Possible reasons:\n\n"
                    "- the folder used for profile matching contains no suitable profiles\n"
                    "  (please check the profile matching settings in Dovrin Preferences);\n\n"
                    "- the ISO rate is not available or not readable in the metadata of\n"
                    "  the input image\n"
                    "  (please check the availability of the ISO rate in the standard EXIF\n"
                    "  section of the image).";
        break;
    case MatchErrorNoExif:
        text += "Automatic profile matching is not possible because the input image contains no EXIF information.";
        break;
    case MatchErrorNoImage:
        text += "Dovrin could not match device noise profile because there is no image.";
        break;
    case MatchErrorNoProfiles:
        text += "Dovrin found no noise profiles in the folder used for matching:\n ";
        // The text so far ends in a line break and a blank, so an empty folder leaves an otherwise
        // empty line where the path would stand.
        if (!folder.empty())
            text += folder;
        text += "\n\nPlease either put some noise profiles to that folder or adjust its location\n"
                "(you can adjust its location in the Matching section \n"
                "in Dovrin Preferences).";
        break;
    default:
        break;
    }
    return text;
}
