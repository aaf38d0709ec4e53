#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace Dovrin {

// libjpeg's error manager with a recovery point: any libjpeg error jumps
// back to the reader or writer that set `recovery`, which then cleans up and
// returns its code. Messages are silenced (libjpeg would print to stderr).
struct JpegErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf recovery;
};

// Installs the standard error manager with the jump and the silenced
// messages; returns the pointer for the codec's `err` field.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager);

// The error exit: jumps to the manager's recovery point.
void JpegErrorExit(j_common_ptr codec);

}  // namespace Dovrin
