// The job's cancel flag: owned by the program (main's SIGTERM handler raises
// it), handed to the job's steps, polled by the page loops and the wait for a
// child filter. Null: the job is never canceled.
#pragma once

#include <atomic>

namespace vx::prefilter {

using CancelFlag = const std::atomic<bool>*;
static_assert(std::atomic<bool>::is_always_lock_free);

inline bool Canceled(CancelFlag cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace vx::prefilter
