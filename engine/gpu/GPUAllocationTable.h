#pragma once

#include <cstdint>
#include <mutex>

// The device allocations of both back-ends: 16 groups, one per device
// number (CUDA and OpenCL devices with the same number share a group, the
// key tells them apart), of 1024 records. A free record has address 0; a
// size of -1 marks the end of the records ever used.
class GPUAllocationTable {
public:
    static constexpr int Groups = 16;
    static constexpr int RecordsPerGroup = 1024;

    struct Record {
        std::uint64_t address;
        std::int64_t key;   // the allocating context's handle
        std::int64_t size;  // the size asked for
    };

    struct Totals {
        std::int64_t blocks = 0;
        std::int64_t bytes = 0;
        std::int64_t peakBytes = 0;
    };

    GPUAllocationTable();

    // size > 0 records the block in the first free record of its group (not
    // at all when all 1024 are taken); size <= 0 removes the record with
    // that address and key, and logs "UpdateMallocGPUStats Error!" when
    // there is none. Device numbers of 16 and above have no group.
    void Update(std::uint8_t device, std::uint64_t key, std::uint64_t address, std::int64_t size);

    // The recorded size of a block, -1 when it is not recorded.
    std::int64_t RecordedSize(std::uint8_t device, std::uint64_t key, std::uint64_t address) const;
    // Live blocks, their bytes and the peak of the bytes, per group.
    Totals GroupTotals(std::uint8_t device) const;
    // Empties every record (tests and a fresh start).
    void Reset();

private:
    mutable std::mutex lock;
    Record records[Groups][RecordsPerGroup];
    Totals totals[Groups];
};

extern GPUAllocationTable TheGPUAllocationTable;

// The back-ends' entry point: TheGPUAllocationTable.Update.
void UpdateMallocGPUStats(std::uint8_t device, std::uint64_t key, std::uint64_t address, std::int64_t size);
