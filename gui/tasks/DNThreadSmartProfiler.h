#pragma once
// The smart profiler run inside a DNThread: it books its stages as the
// thread's profile steps and stores its result as the thread's outcome.

#include <QString>

#include "noise/autoprofile/SmartProfiler.h"

class DNThread;

class DNThreadSmartProfiler : public SmartProfiler {
public:
    DNThreadSmartProfiler(DNThread* thread, int smartKind, const MatchingPriorities& priorities,
                          const QString& sourcePath, const QString& matchingDir, bool matchFromImageDir);

    void OnStart(int64_t totalVolume) override;
    void OnStageBegin(int64_t stageVolume) override;
    void OnStageEnd() override;
    bool Run() override;

private:
    DNThread* thread;
};
