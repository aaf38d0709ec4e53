/*
 * Turns an expected TiffError into text that tests can compare.
 */
#include "core/tiff/support/TiffErrorText.h"

#include "core/tiff/TiffError.h"

std::string errorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TiffError& e) {
        return e.message();
    }
    return "no error";
}
