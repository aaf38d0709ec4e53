// The words the kernel sources use in place of either language's own, so
// that one source builds as OpenCL C (the build concatenates this prelude
// and the bodies into each set's program) and as CUDA (the generated .cu
// includes them for nvcc). No include guard pragma: OpenCL compilers warn
// on it.
#ifndef DOVRIN_GPU_KERNEL_PRELUDE
#define DOVRIN_GPU_KERNEL_PRELUDE

#ifdef __OPENCL_VERSION__

#define DV_KERNEL __kernel void
#define DV_FUNCTION inline
#define DV_GLOBAL __global
#define DV_LOCAL __local
#define DV_GLOBAL_ID(d) ((int)get_global_id(d))
#define DV_LOCAL_ID(d) ((int)get_local_id(d))
#define DV_GROUP_ID(d) ((int)get_group_id(d))
#define DV_LOCAL_SIZE(d) ((int)get_local_size(d))
#define DV_GROUP_COUNT(d) ((int)get_num_groups(d))
#define DV_BARRIER() barrier(CLK_LOCAL_MEM_FENCE)
// The noise-curve tables arrive as three buffer parameters after the
// noise-level kernel's own arguments.
#define DV_NOISE_CURVE_PARAMS \
    , __constant float* dvNoiseCurve0, __constant float* dvNoiseCurve1, __constant float* dvNoiseCurve2

#else  // CUDA

typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;

#define DV_KERNEL extern "C" __global__ void
#define DV_FUNCTION __device__ inline
#define DV_GLOBAL
#define DV_LOCAL __shared__

__device__ inline int dvIndex3(unsigned d, const uint3& v)
{
    return (int)(d == 0 ? v.x : d == 1 ? v.y : v.z);
}
__device__ inline int dvIndex3(unsigned d, const dim3& v)
{
    return (int)(d == 0 ? v.x : d == 1 ? v.y : v.z);
}

#define DV_GLOBAL_ID(d) (dvIndex3((d), blockIdx) * dvIndex3((d), blockDim) + dvIndex3((d), threadIdx))
#define DV_LOCAL_ID(d) dvIndex3((d), threadIdx)
#define DV_GROUP_ID(d) dvIndex3((d), blockIdx)
#define DV_LOCAL_SIZE(d) dvIndex3((d), blockDim)
#define DV_GROUP_COUNT(d) dvIndex3((d), gridDim)
#define DV_BARRIER() __syncthreads()

// The noise-curve tables are module globals that the host fills through
// uploadConstants: 4 rows of 257 floats each.
__constant__ float dvNoiseCurve0[1028];
__constant__ float dvNoiseCurve1[1028];
__constant__ float dvNoiseCurve2[1028];
#define DV_NOISE_CURVE_PARAMS

#endif

// A buffer range: the buffer and the offset, in elements of T, that the
// kernel adds itself (parameters name and nameOffset).
#define DV_REF(T, name) DV_GLOBAL T* name, unsigned int name##Offset
// A bare buffer.
#define DV_HANDLE(T, name) DV_GLOBAL T* name

#endif
