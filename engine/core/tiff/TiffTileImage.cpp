/*
 * Takes a tiled image's unit size from the directory's vTileSize for the full tile length, and
 * throws when the result does not fit the signed unitSize.
 */
#include "core/tiff/TiffTileImage.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"

TiffTileImage::TiffTileImage(TiffDirectory* directory, TiffIO* io) : TiffImage(directory, io, true) {}

int32_t TiffTileImage::computeUnitSize()
{
    const uint32_t size = directory->vTileSize(directory->getTileLength());
    if (size > INT32_MAX)
        throw TiffError(TiffErrorCode::General, "Tile too large");
    unitSize = static_cast<int32_t>(size);
    return unitSize;
}
