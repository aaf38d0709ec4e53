/*
 * Turns a driver result number into a short English text by a linear search through a constant
 * table of code and text pairs. The first row with the same code wins, and a number found in no
 * row, negative ones included, gets the text of the last row. The texts are string literals, so
 * the returned pointer stays valid for the whole run and the caller must not free it.
 */
#include "gpu/cuda/CUDAErrorText.h"

namespace {

struct ErrorRow {
    int code;
    const char* text;
};

// Searched in order; the last row answers every code that is not listed.
const ErrorRow Rows[] = {
    {0, "No errors"},
    {1, "Invalid value"},
    {2, "Out of memory"},
    {3, "Driver not initialized"},
    {4, "Driver deinitialized"},
    {5, "Profiler not initialized"},
    {6, "Profiler disabled"},
    {7, "Profiler already started"},
    {8, "Profiler already stopped"},
    {100, "No CUDA-capable device available"},
    {101, "Invalid device"},
    {200, "Invalid kernel image"},
    {201, "Invalid context"},
    {202, "Context already current"},
    {205, "Map failed"},
    {206, "Unmap failed"},
    {207, "Array is mapped"},
    {208, "Already mapped"},
    {209, "No binary for GPU"},
    {210, "Already acquired"},
    {211, "Not mapped"},
    {212, "Mapped resource not available for access as an array"},
    {213, "Mapped resource not available for access as a pointer"},
    {214, "Uncorrectable ECC error detected"},
    {215, "Limit not supported by the device"},
    {216, "Context already in use by another thread"},
    {217, "Peer access not supported between these devices"},
    {300, "Invalid source"},
    {301, "File not found"},
    {302, "Link to a shared object failed to resolve"},
    {303, "Shared object initialization failed"},
    {304, "Operating system call failed"},
    {400, "Invalid handle"},
    {500, "Named symbol not found"},
    {600, "Not ready"},
    {700, "An exception occurred on the device while executing a kernel"},
    {701, "A launch did not occur because it did not have appropriate resources"},
    {702, "Launch exceeded timeout"},
    {703, "Launch with incompatible texturing"},
    {704, "Peer access already enabled"},
    {705, "Peer access not enabled"},
    {708, "Primary context for the specified device has already been initialized"},
    {709, "The context current to the calling thread has been destroyed or is a primary context which has not yet been initialized"},
    {710, "A device-side assert triggered during kernel execution"},
    {711, "Too many peers"},
    {712, "Host memory already registered"},
    {713, "Host memory not registered"},
    {800, "Operation not permitted"},
    {801, "Operation not supported"},
    {999, "Unknown error"},
};

}  // namespace

// Never returns null. For example, 203 has no row, so the loop runs to its end and the text of row
// 999 is returned, while 2 stops at the third row.
const char* CUDAErrorText(int code)
{
    for (const ErrorRow& row : Rows)
        if (row.code == code)
            return row.text;
    // The division gives the number of rows, so the fallback follows the table as it grows; a new
    // row must therefore go before the 999 row.
    return Rows[sizeof Rows / sizeof Rows[0] - 1].text;
}
