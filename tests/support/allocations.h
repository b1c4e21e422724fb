// Running out of memory on purpose: the unit-test program replaces the global operator new
// (tests/unit/allocations.cpp) so that a test can make the n-th allocation of the code under test
// throw std::bad_alloc. Only allocations on the arming thread count, and none made inside the
// scripted library, whose bookkeeping is the test's own.
#pragma once

// While it lives, the n-th counted allocation from now on (n >= 1) throws std::bad_alloc; later
// ones succeed again.
class FailingAllocation {
public:
    explicit FailingAllocation(long n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Whether the failure has happened.
    bool failed() const;
};

// Whether the allocation about to be made is the one that must fail; counts it. For the
// unit-test program's operator new.
bool AllocationShouldFail();

// While it lives, allocations on this thread are not counted and do not fail.
class UncountedAllocations {
public:
    UncountedAllocations();
    ~UncountedAllocations();
    UncountedAllocations(const UncountedAllocations&) = delete;
    UncountedAllocations& operator=(const UncountedAllocations&) = delete;

private:
    bool wasUncounted_;
};
