// The unit-test program's global operator new and delete, through malloc and free, with the
// failure that tests/support/allocations.h arms.
#include "tests/support/allocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long countdown = 0;  // 0: not armed
thread_local bool failedOnce = false;
thread_local bool uncounted = false;

void* Allocate(std::size_t size)
{
    if (countdown > 0 && !uncounted && --countdown == 0) {
        failedOnce = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

FailingAllocation::FailingAllocation(long n)
{
    countdown = n;
    failedOnce = false;
}

FailingAllocation::~FailingAllocation() { countdown = 0; }

bool FailingAllocation::failed() const { return failedOnce; }

UncountedAllocations::UncountedAllocations() : wasUncounted_(uncounted) { uncounted = true; }

UncountedAllocations::~UncountedAllocations() { uncounted = wasUncounted_; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
