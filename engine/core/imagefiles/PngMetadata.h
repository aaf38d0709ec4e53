#pragma once

#include <cstdint>

namespace Dovrin {

// One tEXt, zTXt or iTXt chunk; the four strings are owned.
struct PngTextChunk {
    int32_t compression = 0;
    char* key = nullptr;
    char* text = nullptr;
    uint64_t textLength = 0;
    uint64_t internationalTextLength = 0;
    char* language = nullptr;
    char* translatedKey = nullptr;
};

// tIME: year, month, day, hour, minute, second and a spare byte.
struct PngTime {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t spare = 0;
};

// A chunk the reader does not interpret; its data is owned.
struct PngUnknownChunk {
    char name[5] = {0, 0, 0, 0, 0};
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint8_t location = 0;
};

// The ancillary chunks of a source PNG, kept so that they can be written
// again. Strings are NUL-terminated; every pointer is owned by the record
// (system heap) and freed by Release.
struct PngMetadata {
    double chromaticities[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t chromaticitiesPresent = 0;
    double gamma = 0;
    uint8_t gammaPresent = 0;
    char* iccName = nullptr;
    uint8_t* iccData = nullptr;
    uint32_t iccLength = 0;
    int32_t iccCompression = 0;
    uint8_t iccPresent = 0;
    int32_t srgbIntent = 0;
    uint8_t srgbPresent = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t offsetUnit = 0;
    uint8_t offsetPresent = 0;
    uint32_t resolutionX = 0;
    uint32_t resolutionY = 0;
    int32_t resolutionUnit = 0;
    uint8_t resolutionPresent = 0;
    int32_t scaleUnit = 0;
    double scaleWidth = 0;
    double scaleHeight = 0;
    uint8_t scalePresent = 0;
    PngTextChunk* texts = nullptr;
    int32_t textCount = 0;
    PngTime time;
    uint8_t timePresent = 0;
    PngUnknownChunk* unknownChunks = nullptr;
    int32_t unknownCount = 0;
    PngTextChunk* textsAfter = nullptr;
    int32_t textCountAfter = 0;
    PngTime timeAfter;
    uint8_t timeAfterPresent = 0;
    PngUnknownChunk* unknownAfter = nullptr;
    int32_t unknownCountAfter = 0;

    PngMetadata() = default;
    ~PngMetadata() { Release(); }
    PngMetadata(const PngMetadata&) = delete;
    PngMetadata& operator=(const PngMetadata&) = delete;

    // Frees every owned string, array and chunk and empties the record.
    void Release();
    // A deep copy of `source` (null when a copy cannot be allocated).
    static PngMetadata* Duplicate(const PngMetadata& source);
};

}  // namespace Dovrin
