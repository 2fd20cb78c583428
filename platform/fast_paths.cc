/*
 * One process-wide atomic flag, on at start; its relaxed accesses order no other memory.
 */
#include "platform/fast_paths.h"

#include <atomic>

namespace mirvald {
namespace {

std::atomic<bool> enabled{true};

}  // namespace

bool FastPathsEnabled() { return enabled.load(std::memory_order_relaxed); }

void EnableFastPaths(bool on) { enabled.store(on, std::memory_order_relaxed); }

}  // namespace mirvald
