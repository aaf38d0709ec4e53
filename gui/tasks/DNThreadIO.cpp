#include "tasks/DNThreadIO.h"

#include "core/imagefiles/ImageIO.h"
#include "tasks/OutputImage.h"
#include "tasks/QueueTask.h"
#include "tasks/SwapManager.h"
#include "tasks/TestLatch.h"

DNThreadIO::DNThreadIO(Funcs kind, const NoiseProfile& profile, const FilterPreset& presetSettings, QueueTask* t)
    : DNThread(kind, profile, presetSettings), task(t)
{
}

int64_t DNThreadIO::filterVolume() const
{
    return DNThread::filterVolume() + saveVolume.load();
}

void DNThreadIO::run()
{
    SwapManager* swap = gSwapManager;
    const bool combined = funcKind == FilterAll;
    // The queue's own run needs the source pixels when any engine step runs;
    // an editor job (profiling, fine-tuning, frequency image) works on the
    // images the editor handed it, which the editor keeps in memory.
    const bool engineSteps = doBuild || doAutoFineTune || doSmartProfile || doFilter;
    filters = combined && engineSteps;
    bool ok = true;
    if (combined && swap != nullptr) {
        if (swap->hasError()) {
            succeededFlag = false;
            return;
        }
        if (filters)
            swap->lock(task, true, priority, nullptr);
        swap->lock(task, false, priority, nullptr);
        if (swap->hasError()) {
            if (filters)
                swap->release(task, true, nullptr);
            swap->release(task, false, nullptr);
            succeededFlag = false;
            return;
        }
    }
    TestLatch::Point("DNThreadIO::locked");
    // A source handed to the job must still hold its pixels (it may have been
    // swapped out or released since the job was set up); a job without one
    // works on its own images.
    if (task->removed() || (filters && source == nullptr) ||
        (engineSteps && source != nullptr && !source->HoldsPixels())) {
        ok = false;
        succeededFlag = false;
    }
    const int64_t f = source != nullptr && (source->allocated || source->swappedOut) ? engine.FilterVolume(*source, &settings) : 0;
    if (ok && (funcKind == FilterAll || funcKind == Filter) && outputTarget != nullptr &&
        outputTarget->autoSaveOn() && source != nullptr && (source->allocated || source->swappedOut))
        saveVolume.store(f / 10);
    if (ok)
        DNThread::run();
    if (ok && succeededFlag && (funcKind == FilterAll || funcKind == Filter) && outputTarget != nullptr &&
        !stopRequestedFlag.load()) {
        bool attempted = false;
        bool saved = false;
        beginStep(false, saveVolume.load());
        outputTarget->autoSave(attempted, saved);
        endStep();
        if (attempted && saved)
            autoSavedFlag = true;
    }
    if (combined && swap != nullptr) {
        const bool keep = succeededFlag && autoSavedFlag && outputTarget != nullptr && outputTarget->autoRemoveOn();
        if (!keep) {
            if (filters)
                swap->release(task, true, nullptr);
            swap->release(task, false, nullptr);
            if (swap->hasError())
                succeededFlag = false;
        }
    }
}
