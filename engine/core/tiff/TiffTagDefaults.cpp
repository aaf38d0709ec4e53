/*
 * Keeps one process-wide table of default tag entries and a list of the tags that point to other
 * directories. Both are built on first use under a lock, and the accessors build them if needed.
 * An exit hook frees them, after which references handed out earlier are no longer valid.
 */
#include "core/tiff/TiffTagDefaults.h"

#include "core/tiff/TiffFieldType.h"
#include "core/tiff/TiffTagEntryT.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex defaultsLock;
std::atomic<TiffTagMap*> defaults{nullptr};
// Not atomic itself: readers see it through the release store and acquire load of defaults.
std::vector<uint32_t>* pointerTags = nullptr;
bool exitHookSet = false;

void addShort(TiffTagMap& map, uint32_t tag, uint16_t value)
{
    map[tag] = std::make_unique<TiffShortEntry>(tag, TiffFieldType::Short, 1, value);
}

void addLong(TiffTagMap& map, uint32_t tag, uint32_t value)
{
    map[tag] = std::make_unique<TiffLongEntry>(tag, TiffFieldType::Long, 1, value);
}

} // namespace

void InitTiffTagDefaults()
{
    if (defaults.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(defaultsLock);
    // Another thread may have built the table while this one waited; the mutex already orders the
    // memory, so a relaxed load is enough.
    if (defaults.load(std::memory_order_relaxed))
        return;
    auto map = std::make_unique<TiffTagMap>();
    addLong(*map, 254, 0);           // NewSubfileType
    addShort(*map, 258, 1);          // BitsPerSample
    addShort(*map, 259, 1);          // Compression
    addShort(*map, 263, 1);          // Threshholding
    addShort(*map, 266, 1);          // FillOrder
    addShort(*map, 274, 1);          // Orientation
    addShort(*map, 277, 1);          // SamplesPerPixel
    addLong(*map, 278, 0xFFFFFFFFu); // RowsPerStrip
    addShort(*map, 284, 1);          // PlanarConfiguration
    addShort(*map, 290, 2);          // GrayResponseUnit
    addShort(*map, 296, 2);          // ResolutionUnit
    addLong(*map, 32997, 1);         // ImageDepth
    addLong(*map, 32998, 1);         // TileDepth
    // Must be set before defaults is stored, since a non-null defaults tells other threads that
    // both are ready.
    pointerTags = new std::vector<uint32_t>{330, 33426, 34665, 40965, 34853, 33424};
    defaults.store(map.release(), std::memory_order_release);
    // Stays true after a destroy, so building the table again does not register the hook twice.
    if (!exitHookSet) {
        exitHookSet = true;
        std::atexit(DestroyTiffTagDefaults);
    }
}

void DestroyTiffTagDefaults()
{
    std::lock_guard<std::mutex> lock(defaultsLock);
    // Leaves null behind, so a later InitTiffTagDefaults builds a new table.
    delete defaults.exchange(nullptr);
    delete pointerTags;
    pointerTags = nullptr;
}

const TiffTagMap& TiffTagDefaults()
{
    InitTiffTagDefaults();
    return *defaults.load(std::memory_order_acquire);
}

const std::vector<uint32_t>& TiffIfdPointerTags()
{
    InitTiffTagDefaults();
    return *pointerTags;
}

bool isTiffIfdPointerTag(uint32_t tag)
{
    const auto& tags = TiffIfdPointerTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}
