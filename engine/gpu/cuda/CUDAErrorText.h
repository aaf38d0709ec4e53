#pragma once

// A one-line description of a driver result (the 16-bit value kept in a
// GPUError code); "Unknown error" for a result it does not know.
const char* CUDAErrorText(int code);
