#pragma once
// The tile loop every CPU thread of a filter call runs: it takes leaves
// from the call's splitter one by one, converts the padded tile to floats,
// builds the noise maps, converts to the profile's working colour space,
// filters each channel through its band pyramid, converts back and writes
// the core into the destination (and, for the preview, the filtered bands
// into the band images).

#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;
class Image;
class TileSplitter;

// destination: allocated by the caller in the output format with the
// source's size and layout. weightPlane: one value per source sample, or
// null. bandImage0..2: null, or three-plane images of the source's size in
// the output format. Returns when the splitter has no leaf left; raises
// ProcessingError (code 2) before taking a tile once the engine's cancel
// flag is set.
void FilterTilesCPU(FilterEngine& engine, const Image& source, Image& destination, const float* weightPlane,
                    Image* bandImage0, Image* bandImage1, Image* bandImage2, TileSplitter& splitter,
                    GrowingMemoryStack* stack);
