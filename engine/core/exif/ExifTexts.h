#pragma once

#include "core/exif/ExifSummary.h"

#include <cstddef>
#include <string>

namespace Dovrin {

// How much of a summary DescribeExif writes.
enum ExifDescriptionStyle : int {
    ExifDescribeFull = 0,
    ExifDescribeDevice = 1,   // maker and model on one line
    ExifDescribeDetails = 2,  // the shooting conditions only
};

// An image's or a profile's shooting conditions as the applications show
// them; empty when the summary is not present.
std::string DescribeExif(const ExifSummary& summary, int style);

// DescribeExif with the device or details style into a character field:
// the field is zeroed and the text cut to size - 1 characters, so it is
// always terminated. A new profile's device name and EXIF text are made so.
void ExifDeviceText(const ExifSummary& summary, char* buffer, size_t size);
void ExifDetailsText(const ExifSummary& summary, char* buffer, size_t size);

// Value texts of single facts.
std::string SharpnessText(const ExifSummary& summary);
std::string HighIsoNRText(const ExifSummary& summary);
std::string LightSourceText(const ExifSummary& summary);

// (int)(1 / t + 0.5) for an exposure time t, saturated at the integer range.
int32_t RoundedReciprocal(float t);
// "Uncompressed" for 255, else the bits per pixel.
std::string CompressionText(int32_t bitsPerPixel);
// "1/n sec" for short times, else the seconds with two decimals.
std::string ExposureTimeText(float seconds);

}  // namespace Dovrin
