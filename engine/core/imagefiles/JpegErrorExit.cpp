/*
 * Fills in a libjpeg error manager whose fatal exit is a longjmp, so the caller must call setjmp
 * on `recovery` before libjpeg can fail.
 */
#include "core/imagefiles/JpegErrorExit.h"

namespace Dovrin {

namespace {
void JpegSilentOutput(j_common_ptr) {}
void JpegSilentEmit(j_common_ptr, int) {}
}  // namespace

void JpegErrorExit(j_common_ptr codec) {
    // The cast relies on `standard` being the first member.
    auto* manager = reinterpret_cast<JpegErrorManager*>(codec->err);
    std::longjmp(manager->recovery, 1);
}

jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager) {
    jpeg_error_mgr* err = jpeg_std_error(&manager.standard);
    err->error_exit = JpegErrorExit;
    err->output_message = JpegSilentOutput;
    err->emit_message = JpegSilentEmit;
    return err;
}

}  // namespace Dovrin
