// The job's cancel flag: set from main's SIGTERM handler, polled by the page
// loops and the wait for a child filter.
#pragma once

#include <atomic>

namespace vx::prefilter {

extern std::atomic<bool> g_canceled;
static_assert(std::atomic<bool>::is_always_lock_free);

inline bool Canceled() { return g_canceled.load(std::memory_order_relaxed); }

} // namespace vx::prefilter
