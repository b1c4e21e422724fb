// Early-return helpers: each step of an ordered algorithm reads as one line.
#pragma once

#include <new>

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
