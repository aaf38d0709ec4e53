/*
 * Turns a filled ExifSummary into the English text shown to users. DescribeExif assembles the
 * lines, asking the small value functions for each fact whose flag is set, and ExifDeviceText and
 * ExifDetailsText cut its result into fixed character buffers. The summary is only read, and its
 * text fields are measured with a bound, so they need no terminator.
 */
#include "core/exif/ExifTexts.h"

#include "core/text/TextRoutines.h"

#include <climits>
#include <cstring>

namespace Dovrin {

namespace {

// A text field of the summary, which may fill its array without a NUL.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Sharpness values from 128 to 137 stand for the camera steps 0 to 9, which keeps them apart from
// the standard codes starting at 0.
const int32_t CameraSharpnessBase = 128;
const int32_t CameraSharpnessLast = 137;

// Does nothing for a null buffer or size 0; the latter would also make size - 1 wrap around.
// Zeroing first supplies the terminator and clears the rest of the buffer.
void CopyCut(const std::string& text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    std::memset(buffer, 0, size);
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
}

}  // namespace

std::string SharpnessText(const ExifSummary& summary) {
    if (!summary.sharpnessPresent) return std::string();
    const int32_t v = summary.sharpness;
    // A stored 131 is shown as "3", whereas a plain 3 reaches the switch and becomes "None".
    if (v >= CameraSharpnessBase && v <= CameraSharpnessLast) return IntToString(v - CameraSharpnessBase);
    switch (v) {
    case 0: return "Normal";
    case 1: return "Soft";
    case 2: return "Hard";
    case 3: return "None";
    default: return IntToString(v);
    }
}

// Only the even steps have names; another value, such as 3, is shown as its number.
std::string HighIsoNRText(const ExifSummary& summary) {
    if (!summary.highIsoNoiseReductionPresent) return std::string();
    switch (summary.highIsoNoiseReduction) {
    case 0: return "Off";
    case 2: return "Low";
    case 4: return "Normal";
    case 6: return "High";
    default: return IntToString(summary.highIsoNoiseReduction);
    }
}

// Does not look at lightSourcePresent, so an unset record would read "Default"; DescribeExif tests
// the flag before calling.
std::string LightSourceText(const ExifSummary& summary) {
    switch (summary.lightSource) {
    case 0: return "Default";
    case 1: return "Daylight";
    case 2: return "Fluorescent";
    case 3: return "Tungsten";
    case 17: return "Standard light A";
    case 18: return "Standard light B";
    case 19: return "Standard light C";
    case 20: return "D55";
    case 21: return "D65";
    case 22: return "D75";
    default: return "code(" + IntToString(summary.lightSource) + ")";
    }
}

std::string CompressionText(int32_t bitsPerPixel) {
    if (bitsPerPixel == 255) return "Uncompressed";
    // The plural starts above 1: 1 gives "1 bit/pixel" and 4 gives "4 bits/pixel".
    return IntToString(bitsPerPixel) + " bit" + (bitsPerPixel > 1 ? "s" : "") + "/pixel";
}

// Adding 0.5 before the cut rounds positive values to the nearest integer: 0.004 gives 250.5 and
// then 250.
int32_t RoundedReciprocal(float t) {
    const float r = 1.0f / t + 0.5f;
    // The negated test catches large values, infinity and NaN before the cast, which would be
    // undefined for them. A time of 0 gives infinity and so INT32_MAX; NaN fails the second test
    // too and gives 0.
    if (!(r < 2147483647.0f)) return r > 0.0f ? INT32_MAX : 0;
    if (r <= -2147483648.0f) return INT32_MIN;
    return int32_t(r);
}

std::string ExposureTimeText(float t) {
    // 0.008 becomes "1/125 sec"; from 0.1 up the time is written as decimals, so 0.5 gives "0.50
    // sec". The lower bound keeps 0 and negative times out of the fraction form.
    if (t > 0.0f && t < 0.1f) return "1/" + IntToString(RoundedReciprocal(t)) + " sec";
    return FloatToFixed(2, t) + " sec";
}

std::string DescribeExif(const ExifSummary& s, int style) {
    // Flags of single facts are not enough: a record holding only flash or metering data has
    // present at 0 and gives an empty text.
    if (!s.present) return std::string();
    std::string text;
    const std::string make = Field(s.make, sizeof(s.make));
    const std::string model = Field(s.model, sizeof(s.model));
    // Maker and model appear only together; if either is empty, the device style returns an empty
    // text.
    if ((style == ExifDescribeFull || style == ExifDescribeDevice) && !make.empty() && !model.empty()) {
        if (style == ExifDescribeFull)
            text += "Device maker: " + TrimBlanks(make) + "\nDevice model: " + TrimBlanks(model) + "\n";
        else
            text += TrimBlanks(make) + " " + TrimBlanks(model);
    }
    if (style == ExifDescribeFull || style == ExifDescribeDetails) {
        const std::string software = Field(s.software, sizeof(s.software));
        if (!software.empty()) text += "Software: " + TrimBlanks(software) + "\n";
        if (s.isoPresent) text += "ISO level: " + IntToString(s.iso) + "\n";
        if (s.exposureIndexPresent) text += "Exposure Index: " + FloatToString(s.exposureIndex) + "\n";
        if (s.compressedBitsPerPixelPresent) text += "Compression: " + CompressionText(s.compressedBitsPerPixel) + "\n";
        if (s.sharpnessPresent) text += "Sharpness: " + SharpnessText(s) + "\n";
        if (s.highIsoNoiseReductionPresent) text += "High ISO NR: " + HighIsoNRText(s) + "\n";
        if (s.exposureTimePresent) text += "Exposure time: " + ExposureTimeText(s.exposureTime) + "\n";
        if (s.lightSourcePresent) text += "White balance: " + LightSourceText(s) + "\n";
        // Scanners and other sources without camera data: their resolution
        // is the one fact worth showing.
        if (s.hasExifDirectory != 1) {
            // Equal resolutions share one line; different ones get a line each.
            if (s.xResolution != s.yResolution)
                text += "Resolution X: " + FloatToFixed(2, s.xResolution) + " dpi\n" + "Resolution Y: " +
                        FloatToFixed(2, s.yResolution) + " dpi\n";
            else
                text += "Resolution: " + FloatToFixed(2, s.xResolution) + " dpi\n";
        }
    }
    // Each detail line ends with a newline, so the last one is removed here.
    if (text.size() > 1 && text.back() == '\n') text.pop_back();
    return text;
}

void ExifDeviceText(const ExifSummary& summary, char* buffer, size_t size) {
    CopyCut(DescribeExif(summary, ExifDescribeDevice), buffer, size);
}

void ExifDetailsText(const ExifSummary& summary, char* buffer, size_t size) {
    CopyCut(DescribeExif(summary, ExifDescribeDetails), buffer, size);
}

}  // namespace Dovrin
