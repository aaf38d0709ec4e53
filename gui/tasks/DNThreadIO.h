#pragma once
// The engine thread of queue tasks. Before the combined whole-image run it
// brings the task's images into memory through the swap manager; afterwards
// it auto-saves the output when asked and gives the images back.

#include "tasks/DNThread.h"

class QueueTask;

class DNThreadIO : public DNThread {
    Q_OBJECT
public:
    DNThreadIO(Funcs kind, const NoiseProfile& profile, const FilterPreset& settings, QueueTask* task);

    int64_t filterVolume() const override;

protected:
    void run() override;

private:
    QueueTask* task;
    std::atomic<int64_t> saveVolume{0};
    bool filters = false;
};
