#include "core/threads/DVCriticalSectionChecked.h"

#include "core/errors/ErrorAlert.h"

DVCriticalSectionChecked::DVCriticalSectionChecked()
{
    CreateCriticalRegion(&region);
}

DVCriticalSectionChecked::~DVCriticalSectionChecked()
{
    const TaskID holder = owner.load();
    if (holder != 0 || depth.load() != 0) {
        ShowErrorAlert("Error!", "Checked critical section error!", "~DVCriticalSectionChecked", 174);
        // Destroying a locked mutex is undefined; when the destroying thread
        // is the holder, let go of it first (nesting only counts `depth`,
        // the region itself is entered once).
        if (holder == CurrentTaskID()) {
            ExitCriticalRegion(region);
            depth.store(0);
            owner.store(0);
        }
    }
    DeleteCriticalRegion(&region);
}

void DVCriticalSectionChecked::Enter()
{
    const TaskID me = CurrentTaskID();
    if (owner.load(std::memory_order_acquire) == me) {
        depth.fetch_add(1);
        return;
    }
    EnterCriticalRegion(region);
    owner.store(me, std::memory_order_release);
}

void DVCriticalSectionChecked::Leave()
{
    // Only the holder may leave; a stray Leave from another thread (or one
    // Leave too many) would otherwise hand the section to nobody while it is
    // still locked.
    if (owner.load(std::memory_order_acquire) != CurrentTaskID())
        return;
    if (depth.load() < 1) {
        owner.store(0, std::memory_order_release);
        ExitCriticalRegion(region);
    } else {
        depth.fetch_sub(1);
    }
}
