// A library's whole views read as arrays: which calls a measure makes when the library shows every
// step of its series at once, when it does not, and when the component is told not to look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "platform/afx.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;
using Reading = ScriptedLibrary::Reading;

// Sets wholeViewsAsArrays for one test, whatever the run's own setting.
class WholeViews {
public:
    explicit WholeViews(bool on) : before_(wholeViewsAsArrays) { wholeViewsAsArrays = on; }
    ~WholeViews() { wholeViewsAsArrays = before_; }
    WholeViews(const WholeViews&) = delete;
    WholeViews& operator=(const WholeViews&) = delete;

private:
    bool before_;
};

// The reading calls of a trace: the views and blocks asked for and the values and times read.
std::vector<std::string> Reads(const std::vector<std::string>& trace)
{
    std::vector<std::string> reads;
    for (const std::string& call : trace)
        for (const char* op : {"ViewValues(", "ViewTimes(", "ReadValues(", "ReadTimes(", "GetValue(", "GetTime("})
            if (call.rfind(op, 0) == 0)
                reads.push_back(call);
    return reads;
}

struct ViewCase {
    const char* what;
    bool arrays;  // wholeViewsAsArrays
    Reading reading = Reading::Views;
    Op faultOp = Op::GetValue;  // with faultStep 0: no fault
    std::string faultItem;
    LONG faultStep = 0;
    HRESULT hr = S_OK;
    std::vector<std::string> reads;
};

// The volume error reads both items and the axis (4 steps each) and then the observed item's step
// after its last, which tells its length.
TEST(WholeViews, ReadAsArraysOnlyWhereEverySeriesIsWhole)
{
    const ViewCase cases[] = {
        {"whole views: each asked from step 1 and at the step after its last, nothing else",
         true,
         Reading::Views,
         Op::GetValue,
         "",
         0,
         S_OK,
         {"ViewValues(observed,1)", "ViewValues(observed,5)", "ViewTimes(1)", "ViewTimes(5)", "ViewValues(simulated,1)",
          "ViewValues(simulated,5)"}},
        {"turned off: the cursors ask for their views once each and read past the end in a block",
         false,
         Reading::Views,
         Op::GetValue,
         "",
         0,
         S_OK,
         {"ViewValues(observed,1)", "ViewValues(simulated,1)", "ViewTimes(1)", "ReadValues(observed,5,1)"}},
        {"a view that stops short of the end: the cursors read, and the fault's code comes back",
         true,
         Reading::Views,
         Op::GetValue,
         "simulated",
         3,
         E_FAIL,
         {"ViewValues(observed,1)", "ViewValues(observed,5)", "ViewTimes(1)", "ViewTimes(5)", "ViewValues(simulated,1)",
          "ViewValues(simulated,3)", "ViewValues(observed,1)", "ViewValues(simulated,1)", "ViewTimes(1)",
          "ReadValues(simulated,3,1)"}},
        {"an end that gives another code than a step past the end: the cursors read",
         true,
         Reading::Views,
         Op::ViewTimes,
         "",
         5,
         S_OK,
         {"ViewValues(observed,1)", "ViewValues(observed,5)", "ViewTimes(1)", "ViewTimes(5)", "ViewValues(observed,1)",
          "ViewValues(simulated,1)", "ViewTimes(1)", "ReadValues(observed,5,1)"}},
        {"no views at all: value by value, as ever",
         true,
         Reading::ValueByValue,
         Op::GetValue,
         "",
         0,
         S_OK,
         {"GetValue(observed,1)", "GetValue(simulated,1)", "GetTime(1)", "GetValue(observed,2)", "GetValue(simulated,2)",
          "GetTime(2)", "GetValue(observed,3)", "GetValue(simulated,3)", "GetTime(3)", "GetValue(observed,4)",
          "GetValue(simulated,4)", "GetTime(4)", "GetValue(observed,5)"}},
    };
    double expected = 0.0;
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        const WholeViews whole(c.arrays);
        ScriptedLibrary library;
        library.offerReading(c.reading);
        library.setTimeAxis({0, 1, 2, 4});
        library.addItem("observed", {1, 3, 2, 1});
        library.addItem("simulated", {1, 2, 2, 0.5});
        if (c.faultStep)
            library.fail(c.faultOp, E_FAIL, c.faultItem, c.faultStep);
        ComPtr<Ioskelan> object = NewObject(library);
        ASSERT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
        ASSERT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
        double result = -1.0;
        {
            CallWatch watch(library);
            EXPECT_HR(c.hr, object->FitMeasureForVolume(&result));
            EXPECT_EQ(c.reads, Reads(library.trace()));
        }
        if (FAILED(c.hr))
            continue;
        // The same double on every path: (Vo - Vs) / Vo x 100 with trapezoidal volumes.
        if (expected == 0.0)
            expected = result;
        EXPECT_EQ(expected, result);
    }
    EXPECT_DOUBLE_EQ((7.5 - 6.0) / 7.5 * 100, expected);
}

}  // namespace
