/*
 * Gives strip images their unit: the directory's scanline size, kept in unitSize and refused above
 * INT32_MAX because the field is signed.
 */
#include "core/tiff/TiffStripImage.h"

#include "core/tiff/TiffDirectory.h"
#include "core/tiff/TiffError.h"

TiffStripImage::TiffStripImage(TiffDirectory* directory, TiffIO* io) : TiffImage(directory, io, false) {}

int32_t TiffStripImage::computeUnitSize()
{
    const uint32_t size = directory->scanlineSize();
    if (size > INT32_MAX)
        throw TiffError(TiffErrorCode::General, "Scanline too large");
    unitSize = static_cast<int32_t>(size);
    return unitSize;
}
