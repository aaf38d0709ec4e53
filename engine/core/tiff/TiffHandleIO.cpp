/*
 * Gives the abstract stream interface its out-of-line destructor.
 */
#include "core/tiff/TiffHandleIO.h"

TiffHandleIO::~TiffHandleIO() = default;
