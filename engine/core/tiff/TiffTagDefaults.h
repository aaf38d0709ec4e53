#pragma once

#include "core/tiff/TiffTagEntry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

using TiffTagMap = std::map<uint32_t, std::unique_ptr<TiffTagEntry>>;

// Builds the default tag values and the list of sub-directory pointer tags
// once; later calls do nothing. Safe to call from several threads at once.
void InitTiffTagDefaults();
// Frees the default values; registered to run at program exit.
void DestroyTiffTagDefaults();

// The thirteen TIFF 6.0 defaults the typed getters fall back to.
const TiffTagMap& TiffTagDefaults();
// The tags whose LONG values are offsets of sub-directories.
const std::vector<uint32_t>& TiffIfdPointerTags();
bool isTiffIfdPointerTag(uint32_t tag);
