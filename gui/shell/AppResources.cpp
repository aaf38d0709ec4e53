/*
 * Registers six Qt resource blocks and releases them again, through two tables of functions
 * indexed by block number minus one. An atomic flag per block records whether it is registered, so
 * repeated calls do nothing. A static object registers the blocks as it is constructed and
 * releases the rest as it is destroyed, while other code may release single blocks earlier. The
 * colours and dialog options at the end are plain constants.
 */
#include "shell/AppResources.h"

#include <atomic>

// Q_INIT_RESOURCE and Q_CLEANUP_RESOURCE must stand outside any namespace.
static void RegisterBlock1() { Q_INIT_RESOURCE(dv_images); }
static void RegisterBlock2() { Q_INIT_RESOURCE(dv_profile_images); }
static void RegisterBlock3() { Q_INIT_RESOURCE(dv_window_icons); }
static void RegisterBlock4() { Q_INIT_RESOURCE(dv_translations); }
static void RegisterBlock5() { Q_INIT_RESOURCE(dv_product_images); }
static void RegisterBlock6() { Q_INIT_RESOURCE(dv_queue_images); }
static void UnregisterBlock1() { Q_CLEANUP_RESOURCE(dv_images); }
static void UnregisterBlock2() { Q_CLEANUP_RESOURCE(dv_profile_images); }
static void UnregisterBlock3() { Q_CLEANUP_RESOURCE(dv_window_icons); }
static void UnregisterBlock4() { Q_CLEANUP_RESOURCE(dv_translations); }
static void UnregisterBlock5() { Q_CLEANUP_RESOURCE(dv_product_images); }
static void UnregisterBlock6() { Q_CLEANUP_RESOURCE(dv_queue_images); }

namespace {

constexpr int BlockCount = 6;
using BlockCall = void (*)();
// Entry i serves block i + 1 in both tables. A new block needs an entry at the same place in each
// and a higher BlockCount; a missing entry would be a null pointer that gets called.
const BlockCall registerCalls[BlockCount] = {RegisterBlock1, RegisterBlock2, RegisterBlock3,
                                             RegisterBlock4, RegisterBlock5, RegisterBlock6};
const BlockCall unregisterCalls[BlockCount] = {UnregisterBlock1, UnregisterBlock2, UnregisterBlock3,
                                               UnregisterBlock4, UnregisterBlock5, UnregisterBlock6};
// Each block is registered by this file at most once at a time, so that one
// release takes it away whatever happened before.
std::atomic<bool> registered[BlockCount];

// Registers every block before main and releases those still registered
// when the process ends.
struct BlockLifetime {
    // This runs during static initialisation; the flags are already false by then because static
    // storage is zeroed first.
    BlockLifetime() { RegisterResourceBlocks(); }
    ~BlockLifetime()
    {
        for (int block = 1; block <= BlockCount; ++block)
            UnregisterResourceBlock(block);
    }
} blockLifetime;

} // namespace

void RegisterResourceBlocks()
{
    for (int i = 0; i < BlockCount; ++i) {
        // exchange returns the old flag, so when two threads arrive together only one sees false
        // and makes the call.
        if (!registered[i].exchange(true))
            registerCalls[i]();
    }
}

void UnregisterResourceBlock(int block)
{
    // Block numbers run from 1 to 6; others, such as 0 or 7, are ignored.
    if (block < 1 || block > BlockCount)
        return;
    // A block released early has its flag down, so the release at process end passes over it.
    if (registered[block - 1].exchange(false))
        unregisterCalls[block - 1]();
}

const QColor AccentColor(255, 137, 77);
const QColor StatusLightRedColor(255, 147, 147);
const QColor StatusRedColor(255, 6, 5);
const QColor StatusYellowColor(255, 221, 80);

const QFileDialog::Options FolderDialogFlags = QFileDialog::ShowDirsOnly;
const QFileDialog::Options FileDialogFlags = QFileDialog::Options();

const QDir::Filters ImageBrowserFilter = QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot;
const QStringList ImageBrowserNameFilters;
