// The unit-test program's global operator new and delete, through malloc and free, with the
// failure that tests/support/allocations.h arms.
#include <cstdlib>
#include <new>

#include "tests/support/allocations.h"

namespace {

void* Allocate(std::size_t size)
{
    // The armed failure is asked for before malloc runs, so an injected failure throws with no
    // memory taken and nothing to give back.
    if (AllocationShouldFail())
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhaustion here, while operator new must
    // give a non-null pointer even for size 0; hence at least one byte.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        // An exception that left this noexcept function would end the program, so an armed failure
        // and a real one both become null.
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
