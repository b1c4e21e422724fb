// Early-return helpers: each step of an ordered algorithm reads as one line.
#pragma once

#include <new>
#include <utility>

#include "platform/com.h"

#define RETURN_IF_FAILED(expression)                  \
    do {                                              \
        const HRESULT hrStep_ = (expression);         \
        if (FAILED(hrStep_))                          \
            return hrStep_;                           \
    } while (0)

#define RETURN_HR_IF(code, condition) \
    do {                              \
        if (condition)                \
            return (code);            \
    } while (0)

// Closes a try block at an interface boundary: no exception crosses a vtable.
#define CATCH_RETURN()                    \
    catch (const std::bad_alloc&)         \
    {                                     \
        return E_OUTOFMEMORY;             \
    }                                     \
    catch (...)                           \
    {                                     \
        return E_UNEXPECTED;              \
    }

// Runs body, which returns an HRESULT, so that no exception leaves it: running out of memory gives
// E_OUTOFMEMORY, anything else E_UNEXPECTED. The body's owners release what it holds on the way
// out either way. Every vtable method that can throw runs its body through it.
template <class Body>
HRESULT ExceptionBarrier(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    }
    CATCH_RETURN()
}
