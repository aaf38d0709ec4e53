/*
 * Expands the kernel lists of the kernel table into constant arrays, so that code can look up a
 * kernel's names and argument layout by position at run time.
 */
#include "gpu/GPUKernelInfo.h"

#include "gpu/kernels/GPUKernelTable.h"

namespace {

constexpr GPUKernelArgKind R = GPUKernelArgKind::R;
constexpr GPUKernelArgKind H = GPUKernelArgKind::H;
constexpr GPUKernelArgKind I = GPUKernelArgKind::I;
constexpr GPUKernelArgKind F = GPUKernelArgKind::F;

template <GPUKernelArgKind... Kinds>
constexpr GPUKernelInfo Info(int number, const char* launcher, const char* name)
{
    return GPUKernelInfo{number, launcher, name, int(sizeof...(Kinds)), (0 + ... + GPUKernelWordCount(Kinds)),
                         {Kinds...}};
}

}  // namespace

#define DOVRIN_KERNEL_INFO(number, Launcher, name, ...) Info<__VA_ARGS__>(number, #Launcher, #name),

const GPUKernelInfo GPUFilterKernelTable[GPUFilterKernelCount] = {DOVRIN_FILTER_KERNELS(DOVRIN_KERNEL_INFO)};
const GPUKernelInfo GPUTemporalKernelTable[GPUTemporalKernelCount] = {DOVRIN_TEMPORAL_KERNELS(DOVRIN_KERNEL_INFO)};

#undef DOVRIN_KERNEL_INFO

#define DOVRIN_AREA_NAME(number, name) #name,
const char* const GPUConstantAreaNames[GPUConstantAreaCount] = {DOVRIN_CONSTANT_AREAS(DOVRIN_AREA_NAME)};
#undef DOVRIN_AREA_NAME
