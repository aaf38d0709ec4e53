#pragma once
// One thread's loop of the frequency-component image: each tile's chosen
// working channel split into its three finest bands, written into the
// three planes of an 8-bit destination as 4 x band + 127.5.

#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;
class Image;
class TileSplitter;

// True when the splitter ran out of tiles, false when stopped (the tile in
// hand is finished first).
bool FreqImageTiles(FilterEngine& engine, const Image& source, int64_t channel, Image& destination,
                    TileSplitter& splitter, GrowingMemoryStack* stack);
