/*
 * Frees and deep-copies the PNG chunks held by a metadata record. Strings, arrays and chunk data
 * come from the C heap (strdup, calloc, malloc) and go back through free, while the record itself
 * is made with new. Duplicate copies the plain values one by one and leaves the owned arrays to
 * the helpers. When memory runs out for one part, the copy goes on without that part; only a
 * failure to allocate the record gives null.
 */
#include "core/imagefiles/PngMetadata.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Dovrin {

namespace {

char* DuplicateText(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

// Pointer and count are taken by reference and reset together, so a second call on the same list
// finds nothing to free.
void FreeTexts(PngTextChunk*& texts, int32_t& count) {
    for (int32_t i = 0; texts != nullptr && i < count; ++i) {
        std::free(texts[i].key);
        std::free(texts[i].text);
        std::free(texts[i].language);
        std::free(texts[i].translatedKey);
    }
    std::free(texts);
    texts = nullptr;
    count = 0;
}

void FreeUnknown(PngUnknownChunk*& chunks, int32_t& count) {
    for (int32_t i = 0; chunks != nullptr && i < count; ++i) std::free(chunks[i].data);
    std::free(chunks);
    chunks = nullptr;
    count = 0;
}

PngTextChunk* CopyTexts(const PngTextChunk* source, int32_t count) {
    if (source == nullptr || count <= 0) return nullptr;
    // The zeroed array must be released with free, as FreeTexts does, never with delete.
    auto* copy = static_cast<PngTextChunk*>(std::calloc(size_t(count), sizeof(PngTextChunk)));
    if (copy == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // The assignment brings over compression and lengths, but also the source's four pointers.
        // Each is replaced below; one left shared would be freed by both records.
        copy[i] = source[i];
        copy[i].key = DuplicateText(source[i].key);
        copy[i].text = DuplicateText(source[i].text);
        copy[i].language = DuplicateText(source[i].language);
        copy[i].translatedKey = DuplicateText(source[i].translatedKey);
    }
    return copy;
}

PngUnknownChunk* CopyUnknown(const PngUnknownChunk* source, int32_t count) {
    if (source == nullptr || count <= 0) return nullptr;
    auto* copy = static_cast<PngUnknownChunk*>(std::calloc(size_t(count), sizeof(PngUnknownChunk)));
    if (copy == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        copy[i] = source[i];
        // Cleared first because the assignment copied the source's pointer. An empty chunk then
        // keeps null data, and a failed allocation sets the size to 0, so the size never promises
        // bytes that are not there.
        copy[i].data = nullptr;
        if (source[i].size != 0 && source[i].data != nullptr) {
            copy[i].data = static_cast<uint8_t*>(std::malloc(source[i].size));
            if (copy[i].data != nullptr) std::memcpy(copy[i].data, source[i].data, source[i].size);
            else copy[i].size = 0;
        }
    }
    return copy;
}

}  // namespace

// The destructor calls this too, so each pointer is nulled to make a repeated call harmless.
// Values without owned memory, such as gamma and the times, keep their contents and their present
// flags.
void PngMetadata::Release() {
    std::free(iccName);
    iccName = nullptr;
    std::free(iccData);
    iccData = nullptr;
    iccLength = 0;
    iccPresent = 0;
    FreeTexts(texts, textCount);
    FreeTexts(textsAfter, textCountAfter);
    FreeUnknown(unknownChunks, unknownCount);
    FreeUnknown(unknownAfter, unknownCountAfter);
}

PngMetadata* PngMetadata::Duplicate(const PngMetadata& source) {
    auto* copy = new (std::nothrow) PngMetadata;
    if (copy == nullptr) return nullptr;
    std::memcpy(copy->chromaticities, source.chromaticities, sizeof(chromaticities));
    copy->chromaticitiesPresent = source.chromaticitiesPresent;
    copy->gamma = source.gamma;
    copy->gammaPresent = source.gammaPresent;
    if (source.iccPresent) {
        copy->iccName = DuplicateText(source.iccName);
        if (source.iccData != nullptr && source.iccLength > 0) {
            copy->iccData = static_cast<uint8_t*>(std::malloc(source.iccLength));
            if (copy->iccData != nullptr) {
                std::memcpy(copy->iccData, source.iccData, source.iccLength);
                // Set only once the bytes are in place: if malloc fails, the length stays 0 beside
                // the null data.
                copy->iccLength = source.iccLength;
            }
        }
        copy->iccCompression = source.iccCompression;
        copy->iccPresent = 1;
    }
    copy->srgbIntent = source.srgbIntent;
    copy->srgbPresent = source.srgbPresent;
    copy->offsetX = source.offsetX;
    copy->offsetY = source.offsetY;
    copy->offsetUnit = source.offsetUnit;
    copy->offsetPresent = source.offsetPresent;
    copy->resolutionX = source.resolutionX;
    copy->resolutionY = source.resolutionY;
    copy->resolutionUnit = source.resolutionUnit;
    copy->resolutionPresent = source.resolutionPresent;
    copy->scaleUnit = source.scaleUnit;
    copy->scaleWidth = source.scaleWidth;
    copy->scaleHeight = source.scaleHeight;
    copy->scalePresent = source.scalePresent;
    copy->texts = CopyTexts(source.texts, source.textCount);
    // The count follows the array, here and for the three lists below: if the array for 3 texts
    // cannot be allocated, the copy holds null and 0, and no loop over the count touches a null
    // array.
    copy->textCount = copy->texts != nullptr ? source.textCount : 0;
    copy->time = source.time;
    copy->timePresent = source.timePresent;
    copy->unknownChunks = CopyUnknown(source.unknownChunks, source.unknownCount);
    copy->unknownCount = copy->unknownChunks != nullptr ? source.unknownCount : 0;
    copy->textsAfter = CopyTexts(source.textsAfter, source.textCountAfter);
    copy->textCountAfter = copy->textsAfter != nullptr ? source.textCountAfter : 0;
    copy->timeAfter = source.timeAfter;
    copy->timeAfterPresent = source.timeAfterPresent;
    copy->unknownAfter = CopyUnknown(source.unknownAfter, source.unknownCountAfter);
    copy->unknownCountAfter = copy->unknownAfter != nullptr ? source.unknownCountAfter : 0;
    return copy;
}

}  // namespace Dovrin
