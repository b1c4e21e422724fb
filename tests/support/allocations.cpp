// The state of the allocation failures that tests/support/allocations.h arms, per thread. The
// unit-test program's operator new (tests/unit/allocations.cpp) asks it before every allocation;
// other programs that link the scripted library have no such operator new, and nothing fails.
#include "tests/support/allocations.h"

namespace {

thread_local long countdown = 0;  // 0: not armed
thread_local bool failedOnce = false;
thread_local bool uncounted = false;

}  // namespace

bool AllocationShouldFail()
{
    if (countdown > 0 && !uncounted && --countdown == 0) {
        failedOnce = true;
        return true;
    }
    return false;
}

FailingAllocation::FailingAllocation(long n)
{
    countdown = n;
    failedOnce = false;
}

FailingAllocation::~FailingAllocation() { countdown = 0; }

bool FailingAllocation::failed() const { return failedOnce; }

UncountedAllocations::UncountedAllocations() : wasUncounted_(uncounted) { uncounted = true; }

UncountedAllocations::~UncountedAllocations() { uncounted = wasUncounted_; }
