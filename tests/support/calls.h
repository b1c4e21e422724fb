// What the measure and building-block tests share: the marks for an untouched out-parameter and
// for an injected library failure, time records, a connected analysis object, and the watch that
// checks what every call must leave behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "platform/afx.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/hresult.h"
#include "tests/support/measures.h"

// A code that no path of the component makes up, to tell a library's code passed on from one
// replaced.
constexpr HRESULT injected = static_cast<HRESULT>(0x80040A01u);
// What the scripted library answers for a step outside a series.
constexpr HRESULT outOfRange = DISP_E_BADINDEX;

// A time record as a strict library serves it: VT_R8, or VT_DATE for a date axis.
inline VARIANT TimeRecord(double time, VARTYPE tag = VT_R8)
{
    VARIANT record = scripted::RawRecord(tag, 0);
    record.dblVal = time;
    return record;
}

// Relative to the expected magnitude, at every scale: an expected 0 wants 0 exactly, and a result
// near 1e-9 is held to its own digits, not to an absolute bound. NaN expects NaN.
inline void ExpectNumber(double expected, double actual, double relative = 1e-12)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_NEAR(expected, actual, relative * std::fabs(expected)) << "relative tolerance " << relative;
}

// A new analysis object that holds the library's container.
inline ComPtr<Ioskelan> NewObject(scripted::ScriptedLibrary& library)
{
    ComPtr<Ioskelan> object;
    EXPECT_HR(S_OK, CreateOskelan(object.put()));
    EXPECT_HR(S_OK, object->put_TSObject(library.container()));
    return object;
}

// Watches the calls made during its life: on destruction it checks that every reference handed out
// meanwhile has come back and that the library saw only the component's module state. Starting
// clears the library's trace and call counts.
class CallWatch {
public:
    explicit CallWatch(scripted::ScriptedLibrary& library) : library_(library)
    {
        library_.clearTrace();
        referencesBefore_ = library_.outstandingReferences();
    }
    ~CallWatch()
    {
        EXPECT_EQ(referencesBefore_, library_.outstandingReferences()) << "references not given back";
        const auto& states = library_.moduleStatesSeen();
        EXPECT_TRUE(std::all_of(states.begin(), states.end(),
                                [](AFX_MODULE_STATE* state) { return state == AfxGetStaticModuleState(); }))
            << "a library call outside the component's module state";
    }
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

private:
    scripted::ScriptedLibrary& library_;
    long referencesBefore_ = 0;
};

// Whether this run's scripted libraries offer their block interfaces (the unit-test program's
// --blocks), so that the component reads in blocks.
inline bool ReadsInBlocks()
{
    return scripted::ScriptedLibrary::readingByDefault != scripted::ScriptedLibrary::Reading::ValueByValue;
}

// Whether this run's measures take the scripted libraries' whole views as arrays (the unit-test
// program's --arrays): each asks for the views of its series before it reads.
inline bool ReadsWholeViews()
{
    return scripted::ScriptedLibrary::readingByDefault == scripted::ScriptedLibrary::Reading::Views &&
           wholeViewsAsArrays;
}

// A test of the calls that the component makes when it reads value by value: on the block path the
// reads are block reads, whose number and size are the cursor's own (tests/unit/cursor_test.cpp).
#define SKIP_ON_THE_BLOCK_PATH()                                                        \
    do {                                                                                \
        if (ReadsInBlocks())                                                            \
            GTEST_SKIP() << "the calls of the value-by-value path";                     \
    } while (0)

// A fault of the n-th read of a step counts reads, which a block path makes differently (a block
// may serve a step before the scan asks for it); such cases run on the value-by-value path only.
inline bool CountsReads(scripted::Op op, int occurrence)
{
    return occurrence != 0 && (op == scripted::Op::GetValue || op == scripted::Op::GetTime);
}
inline bool RunsOnThisPath(scripted::Op op, int occurrence) { return !(ReadsInBlocks() && CountsReads(op, occurrence)); }
