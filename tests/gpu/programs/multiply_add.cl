// d[i] = a[i] * b[i] + c[i], rounded twice like the host computes it.
__kernel void MultiplyAdd(__global const float* a, __global const float* b, __global const float* c,
                          __global float* d, uint n)
{
    const uint i = get_global_id(0);
    if (i < n)
        d[i] = a[i] * b[i] + c[i];
}
