// The EXIF block builder of the core tests, compiled into the noise tests'
// support library too, so that profiles here carry real EXIF blocks built
// the same way.
#include "core/support/ExifBlockBuilder.cpp"
