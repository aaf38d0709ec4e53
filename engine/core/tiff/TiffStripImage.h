/*
 * Specialises the image reader for strips, with one scanline as unit.
 */
#pragma once

#include "core/tiff/TiffImage.h"

class TiffStripImage : public TiffImage {
public:
    TiffStripImage(TiffDirectory* directory, TiffIO* io);
    int32_t computeUnitSize() override;
};
