// A kernel for the build-rule test: a multiply-add that a fused
// multiply-add would serve, a reciprocal square root written as a division,
// and a 4112-byte constant table like the filter programs' noise curves.
__constant__ float dovrinTestTable[1028];

extern "C" __global__ void dovrinTestMulAdd(const float* a, const float* b, float* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n)
        out[i] = a[i] * b[i] + dovrinTestTable[i & 1023] + 1.0f / sqrtf(a[i]);
}

extern "C" __global__ void dovrinTestFill(float* out, float value, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n)
        out[i] = value;
}
