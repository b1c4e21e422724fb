// Why a measure failed, beside the HRESULT that says that it failed: one sentence in the user's
// words and the step it concerns, which the component puts in its error information and the
// command-line program prints. A kernel takes a MeasureCause* (null: nobody asks) and records the
// cause on the line that returns the failure.
#pragma once

#include "platform/result.h"

// Why a measure failed: a sentence (static text), and the step it concerns, or 0.
struct MeasureCause {
    const char* text = nullptr;
    LONG step = 0;
};

// Gives code after recording why; for one-line returns in the kernels.
inline HRESULT Fail(HRESULT code, MeasureCause* cause, const char* text, LONG step = 0)
{
    if (cause)
        *cause = MeasureCause{text, step};
    return code;
}

// RETURN_IF_FAILED that records why when expression fails.
#define RETURN_IF_FAILED_BECAUSE(expression, cause, text, step)    \
    do {                                                          \
        const HRESULT hrStep_ = (expression);                     \
        if (FAILED(hrStep_))                                      \
            return Fail(hrStep_, (cause), (text), (step));        \
    } while (0)
