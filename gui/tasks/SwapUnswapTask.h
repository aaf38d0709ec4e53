#pragma once
// One swap job: an image of a queue task (its source or its output) to be
// written out or read back.

#include <tuple>

class QueueTask;

struct SwapUnswapTask {
    QueueTask* task = nullptr;
    bool source = true;
    bool unswap = true;

    bool operator==(const SwapUnswapTask& o) const { return task == o.task && source == o.source && unswap == o.unswap; }
    bool operator<(const SwapUnswapTask& o) const
    {
        return std::make_tuple(task, source, unswap) < std::make_tuple(o.task, o.source, o.unswap);
    }
};
