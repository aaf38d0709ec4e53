/*
 * Composes a profile name from an EXIF summary. The model text is cleaned and trimmed first; the
 * short form then appends the ISO value and returns. The detailed form collects its items in a
 * vector in a fixed order and joins them with "; " inside parentheses.
 */
#include "core/text/ProfileNames.h"

#include "core/exif/ExifTexts.h"
#include "core/text/TextRoutines.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Dovrin {

namespace {

// Works on its own copy and replaces one character by one, so the length stays the same: "A/B:C"
// becomes "A-B C".
std::string FileNameSafe(std::string name) {
    for (char& c : name) {
        switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '*':
        case '\\':
        case '|':
        case '?': c = ' '; break;
        case '/': c = '-'; break;
        default: break;
        }
    }
    return name;
}

std::string QualityItem(int64_t number) {
    char buffer[32];
    // Pads to at least three digits: 5 gives "Q005", 1234 gives "Q1234". The cast makes the
    // argument match %lld whatever type int64_t is.
    std::snprintf(buffer, sizeof(buffer), "Q%03lld", static_cast<long long>(number));
    return buffer;
}

}  // namespace

std::string ProposeProfileName(const ExifSummary& s, bool detailed, int64_t qualityNumber) {
    if (s.present != 1) return std::string();
    // strnlen bounds the read, so a model that fills its array without a terminating zero is still
    // read correctly.
    const std::string model(s.model, strnlen(s.model, sizeof(s.model)));
    // Trimming comes after cleaning because a replaced character can leave a blank at either end:
    // "X1?" becomes "X1 " and then "X1".
    std::string name = TrimBlanks(FileNameSafe(model.empty() ? std::string("Unknown device") : model));
    if (!detailed) {
        if (s.isoPresent) name += " ISO " + IntToString(s.iso);
        return name;
    }

    std::vector<std::string> items;
    // The exposure index stands in when there is no ISO value; the two never appear together.
    if (s.isoPresent) items.push_back("ISO" + IntToString(s.iso));
    else if (s.exposureIndexPresent) items.push_back("ExpIdx" + FloatToString(s.exposureIndex));
    if (s.compressedBitsPerPixelPresent)
        items.push_back(s.compressedBitsPerPixel == 255 ? std::string("Uncompressed")
                                                        : IntToString(s.compressedBitsPerPixel) + "bpp");
    if (s.sharpnessPresent) {
        const std::string sharpness = SharpnessText(s);
        // A text that starts with a digit goes in parentheses, so "2" gives "Sharp(2)" while
        // "Hard" would give "SharpHard".
        const bool digit = !sharpness.empty() && sharpness[0] >= '0' && sharpness[0] <= '9';
        items.push_back(digit ? "Sharp(" + sharpness + ")" : "Sharp" + sharpness);
    }
    if (s.highIsoNoiseReductionPresent) items.push_back("HighIsoNR(" + HighIsoNRText(s) + ")");
    // With an EXIF directory the pixel size is used, and a zero width or height adds no item;
    // without one the resolution is used, written once when both axes agree.
    if (s.hasExifDirectory == 1) {
        if (s.width != 0 && s.height != 0) items.push_back(IntToString(s.width) + "x" + IntToString(s.height));
    } else if (s.xResolution != s.yResolution) {
        items.push_back("X" + FloatToFixed(2, s.xResolution) + "dpi,Y" + FloatToFixed(2, s.yResolution) + "dpi");
    } else {
        items.push_back(FloatToFixed(2, s.xResolution) + "dpi");
    }
    if (s.lightSourcePresent) items.push_back("WB " + LightSourceText(s));
    if (s.exposureTimePresent) {
        const float t = s.exposureTime;
        // The lower bound keeps zero and negative times away from the reciprocal; they take the
        // decimal form, as 0.5 does with "0.50s".
        if (t > 0.0f && t < 0.1f) items.push_back("1by" + IntToString(RoundedReciprocal(t)) + "s");
        else items.push_back(FloatToFixed(2, t) + "s");
    }
    if (qualityNumber != -1) items.push_back(QualityItem(qualityNumber));

    // Without this return a summary that yields no items would give a name ending in " ()".
    if (items.empty()) return name;
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += "; ";
        joined += items[i];
    }
    return name + " (" + joined + ")";
}

}  // namespace Dovrin
