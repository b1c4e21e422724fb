// The error information of the calibration measures: a failing call leaves a description that
// says in words what is wrong, a successful one clears whatever an earlier call left, so that a
// script host's Err.Description never shows a stale text. Source "Rivurorudo.oskelan", interface
// Ioskelan2. Natively there is no error information to set; the descriptions are the same.
#pragma once

#include <string>
#include <utility>

#include "analysis/paired_values.h"
#include "platform/com.h"
#include "platform/result.h"

// "The simulated series has fewer values than the observed series (step 38)": the cause with its
// first letter capitalised and its step, or a text for the code when there is no cause.
std::string DescribeFailure(HRESULT code, const MeasureCause& cause);

// Sets the thread's error information to the description of the failure, or clears it for a
// success; never throws, and a description that cannot be made leaves none.
void ReportOutcome(HRESULT code, const MeasureCause& cause) noexcept;

// Runs body(MeasureCause*), which returns an HRESULT, so that no exception leaves it (running out
// of memory gives E_OUTOFMEMORY, anything else E_UNEXPECTED), then reports the outcome.
template <class Body>
HRESULT ReportedCall(Body&& body) noexcept
{
    MeasureCause cause;
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = std::forward<Body>(body)(&cause);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        cause = MeasureCause{};
    } catch (...) {
        hr = E_UNEXPECTED;
        cause = MeasureCause{};
    }
    ReportOutcome(hr, cause);
    return hr;
}
