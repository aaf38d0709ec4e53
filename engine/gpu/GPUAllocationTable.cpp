/*
 * Keeps a mutex-guarded ledger of device memory blocks, with running totals for each device group.
 * Update adds or removes a record and adjusts the totals under the same lock, so the two agree for
 * readers. Searches by address stop at the first record of size -1, which holds only while the
 * records past that marker have never been used or have been cleared back to it.
 */
#include "gpu/GPUAllocationTable.h"

#include "core/errors/ErrorLog.h"

GPUAllocationTable TheGPUAllocationTable;

GPUAllocationTable::GPUAllocationTable()
{
    Reset();
}

void GPUAllocationTable::Reset()
{
    std::lock_guard<std::mutex> hold(lock);
    for (auto& group : records)
        for (Record& r : group)
            r = {0, -1, -1};
    for (Totals& t : totals)
        t = Totals();
}

void GPUAllocationTable::Update(std::uint8_t device, std::uint64_t key, std::uint64_t address, std::int64_t size)
{
    if (device >= Groups)
        return;
    std::unique_lock<std::mutex> hold(lock);
    Record* group = records[device];
    Totals& total = totals[device];
    if (size > 0) {
        for (int i = 0; i < RecordsPerGroup; ++i) {
            // Address 0 fits both a freed record and the end marker, so holes are refilled before
            // the used range grows.
            if (group[i].address == 0) {
                group[i] = {address, std::int64_t(key), size};
                total.blocks += 1;
                total.bytes += size;
                if (total.bytes > total.peakBytes)
                    total.peakBytes = total.bytes;
                return;
            }
        }
        return;  // table full: the block goes unrecorded
    }
    for (int i = 0; i < RecordsPerGroup; ++i) {
        Record& r = group[i];
        if (r.size == -1)
            break;
        if (r.address == address && r.key == std::int64_t(key)) {
            total.blocks -= 1;
            // Must come before the record is cleared, as the caller's size is not the block's size
            // here. The peak stays as it was.
            total.bytes -= r.size;
            // With records 0 to 2 in use, freeing 1 leaves size 0 there, so searches still reach
            // 2. Freeing 2 then writes -1, and the next block goes into record 1.
            const bool last = i + 1 == RecordsPerGroup || group[i + 1].size == -1;
            r.address = 0;
            r.key = -1;
            r.size = last ? -1 : 0;  // the end marker moves down
            return;
        }
    }
    // Released first so that the error log is not written while other threads wait for the table.
    hold.unlock();
    LogError("UpdateMallocGPUStats Error!", "UpdateMallocGPUStats", 291);
}

std::int64_t GPUAllocationTable::RecordedSize(std::uint8_t device, std::uint64_t key, std::uint64_t address) const
{
    if (device >= Groups)
        return -1;
    std::lock_guard<std::mutex> hold(lock);
    for (const Record& r : records[device]) {
        if (r.size == -1)
            break;
        if (r.address == address && r.key == std::int64_t(key) && address != 0)
            return r.size;
    }
    return -1;
}

GPUAllocationTable::Totals GPUAllocationTable::GroupTotals(std::uint8_t device) const
{
    if (device >= Groups)
        return Totals();
    std::lock_guard<std::mutex> hold(lock);
    return totals[device];
}

void UpdateMallocGPUStats(std::uint8_t device, std::uint64_t key, std::uint64_t address, std::int64_t size)
{
    TheGPUAllocationTable.Update(device, key, address, size);
}
