#pragma once

#include "core/tiff/TiffImage.h"

// A tiled directory's image: geometry only; the library reads no tiles.
class TiffTileImage : public TiffImage {
public:
    TiffTileImage(TiffDirectory* directory, TiffIO* io);
    int32_t computeUnitSize() override;
};
