// Feeds arbitrary arguments to DovrinCL's argument reader: the bytes split
// at NUL into at most 64 arguments after the program name. Whatever they
// say, the reader must return with options and errors, never crash or
// throw.
#include <cstddef>
#include <cstdint>

#include "CommandLineBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzcheck::ErrorsOfCommandLine(data, size, 64);
    return 0;
}
