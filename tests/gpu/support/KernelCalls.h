#pragma once

// Calls every typed launcher of a kernel set with distinct values and
// remembers what each kernel should receive.
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "gpu/GPUKernelSet.h"

// The arguments of one launch: buffers from a pool in order, and distinct
// offsets, integers and floats (seeded by the kernel number).
class KernelArgSource {
public:
    KernelArgSource(const std::vector<GPUDeviceHandle>& pool, int kernel) : pool(pool), kernel(kernel) {}

    template <GPUKernelArgKind K>
    typename GPUKernelArgType<K>::Type Next()
    {
        const int n = next++;
        if constexpr (K == GPUKernelArgKind::R) {
            const GPUBufferRef ref{pool.at(buffers++), std::int64_t(1000 + 37 * kernel + n)};
            words.push_back(ref.handle);
            words.push_back(std::uint32_t(ref.offset));
            return ref;
        } else if constexpr (K == GPUKernelArgKind::H) {
            const GPUDeviceHandle handle = pool.at(buffers++);
            words.push_back(handle);
            return handle;
        } else if constexpr (K == GPUKernelArgKind::I) {
            const std::int32_t value = -(100 * kernel + n + 1);
            words.push_back(std::uint32_t(value));
            return value;
        } else {
            const float value = 0.25f + float(kernel) + float(n) * 1.5f;
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            words.push_back(bits);
            return value;
        }
    }

    // Every kernel word the launch passes, in order (handles as 64-bit
    // values, everything else as its 32 bits).
    std::vector<std::uint64_t> words;
    int buffers = 0;

private:
    const std::vector<GPUDeviceHandle>& pool;
    int kernel;
    int next = 0;
};

// Calls a typed launcher with the next values of `source`, in argument
// order.
template <int K, GPUKernelArgKind... Kinds>
void CallLauncher(const GPUKernelLauncher<K, Kinds...>& launcher, KernelArgSource& source, const std::int32_t* grid,
                  const std::int32_t* block)
{
    // A braced list is evaluated left to right.
    std::tuple<typename GPUKernelArgType<Kinds>::Type...> args{source.template Next<Kinds>()...};
    std::apply([&](auto... a) { launcher(grid, block, a...); }, args);
}
