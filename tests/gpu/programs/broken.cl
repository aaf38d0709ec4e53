// Does not compile: the build log of this program is what the tests read.
__kernel void Broken(__global float* d)
{
    d[0] = undeclared_value_here;
}
