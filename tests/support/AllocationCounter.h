#pragma once

#include <atomic>

// Counts heap allocations (operator new and the C library's malloc family alike) made by the calling thread while a
// ScopedAllocationCount is alive.
namespace testsupport
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    int allocations() const;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
} // namespace testsupport
