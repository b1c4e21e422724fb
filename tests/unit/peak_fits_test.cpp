// Peak magnitude and time-to-peak fit through a Coskelan object over the scripted library.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component/oskelan.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/allocations.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/result_arrays.h"
#include "tests/support/variants.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;

using FitMethod = HRESULT (STDMETHODCALLTYPE Ioskelan::*)(VARIANT*);
struct Fit {
    const char* name;
    FitMethod method;
};
const Fit magnitude{"FitMeasureForMagnitudeOfPeak", &Ioskelan::FitMeasureForMagnitudeOfPeak};
const Fit timeToPeak{"FitMeasureForTimeToPeak", &Ioskelan::FitMeasureForTimeToPeak};

// With minThreshold 1 and maxThreshold 3: observed peaks at 5 and 8, simulated at 4 and 9.
const std::vector<double> elevenSteps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const std::vector<double> observedSeries{0, 2, 5, 4, 6, 2, 0.5, 4, 4, 1, 0};
const std::vector<double> simulatedSeries{0, 2, 4, 5, 3.5, 1.5, 0.5, 2, 5, 2, 0};
const std::vector<double> onePeakSimulated{0, 2, 4, 5, 3.5, 1.5, 0.5, 0, 0, 0, 0};
const std::vector<double> noPeaks{0, 2, 3, 2, 1, 0, 0, 0, 0, 0, 0};

enum class Main { Observed, Simulated, Neither };

// Items: 1 "observed", 2 "simulated", 3 "third" (for a main selector that names neither).
struct FitFixture {
    FitFixture(const std::vector<double>& times, const std::vector<double>& observed,
               const std::vector<double>& simulated, Main main = Main::Observed, double minThreshold = 1,
               double maxThreshold = 3)
    {
        library.setTimeAxis(times);
        library.addItem("observed", observed);
        library.addItem("simulated", simulated);
        library.addItem("third", observed);
        object = NewObject(library);
        EXPECT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
        EXPECT_HR(S_OK, object->put_indexOfMainTSItem(Index(main == Main::Observed    ? 1
                                                            : main == Main::Simulated ? 2
                                                                                      : 3)));
        EXPECT_HR(S_OK, object->put_minThreshold(minThreshold));
        EXPECT_HR(S_OK, object->put_maxThreshold(maxThreshold));
    }
    // failingAllocation: the method's allocation that runs out of memory (0: none).
    HRESULT call(const Fit& fit, VARIANT* result, long failingAllocation = 0)
    {
        SCOPED_TRACE(fit.name);
        CallWatch watch(library);
        if (!failingAllocation)
            return (object.get()->*fit.method)(result);
        const FailingAllocation allocation(failingAllocation);
        const HRESULT hr = (object.get()->*fit.method)(result);
        EXPECT_TRUE(allocation.failed());
        return hr;
    }
    ScriptedLibrary library;
    ComPtr<Ioskelan> object;
};

// What result holds after a call: the array's elements, an empty VARIANT, or what it held before.
enum class Left { Array, Empty, Untouched };

struct Expected {
    HRESULT hr;
    Left left;
    std::vector<double> elements = {};
};

void ExpectResult(const Expected& expected, HRESULT hr, const VARIANT& result)
{
    EXPECT_HR(expected.hr, hr);
    switch (expected.left) {
    case Left::Array: {
        const std::vector<double> elements = Numbers(result);
        ASSERT_EQ(expected.elements.size(), elements.size());
        for (size_t k = 0; k < elements.size(); ++k)
            ExpectNumber(expected.elements[k], elements[k]);
        break;
    }
    case Left::Empty:
        EXPECT_EQ(VT_EMPTY, result.vt);
        break;
    case Left::Untouched:
        EXPECT_EQ(VT_I4, result.vt);
        EXPECT_EQ(777, result.lVal);
        break;
    }
}

// Both fits, each on a new fixture from make, each against what it must give; result holds 777 on
// entry.
void ExpectBothFits(const Expected& magnitudeResult, const Expected& timeToPeakResult,
                    const std::function<std::unique_ptr<FitFixture>()>& make)
{
    for (const auto& [fit, expected] : {std::pair{magnitude, magnitudeResult}, std::pair{timeToPeak, timeToPeakResult}}) {
        const std::unique_ptr<FitFixture> fixture = make();
        VARIANT result = I4(777);
        const HRESULT hr = fixture->call(fit, &result);
        SCOPED_TRACE(fit.name);
        ExpectResult(expected, hr, result);
        VariantClear(&result);
    }
}

struct SeriesCase {
    const char* what;
    std::vector<double> observed;
    std::vector<double> simulated;
    Main main;
    Expected magnitude;
    Expected timeToPeak;
    double minThreshold = 1;
    double maxThreshold = 3;
    std::vector<double> times = elevenSteps;
};

TEST(PeakFits, Series)
{
    const SeriesCase cases[] = {
        // Pairs (observed 5, simulated 4) and (8, 9), whichever series leads.
        {"main observed", observedSeries, simulatedSeries, Main::Observed, {S_OK, Left::Array, {50.0 / 3, -25}},
         {S_OK, Left::Array, {25, -100.0 / 7}}},
        {"main simulated", observedSeries, simulatedSeries, Main::Simulated, {S_OK, Left::Array, {50.0 / 3, -25}},
         {S_OK, Left::Array, {25, -100.0 / 7}}},
        // Both observed peaks share the one simulated peak; led by the simulated series, one element.
        {"one simulated peak, main observed", observedSeries, onePeakSimulated, Main::Observed,
         {S_OK, Left::Array, {50.0 / 3, -25}}, {S_OK, Left::Array, {25, 400.0 / 7}}},
        {"one simulated peak, main simulated", observedSeries, onePeakSimulated, Main::Simulated,
         {S_OK, Left::Array, {50.0 / 3}}, {S_OK, Left::Array, {25}}},
        {"the same series twice", observedSeries, observedSeries, Main::Observed, {S_OK, Left::Array, {0, 0}},
         {S_OK, Left::Array, {0, 0}}},
        {"maxThreshold equal to minThreshold", observedSeries, simulatedSeries, Main::Observed,
         {S_OK, Left::Array, {50.0 / 3, -25}}, {S_OK, Left::Array, {25, -100.0 / 7}}, 3, 3},
        {"no simulated peaks, main observed", observedSeries, noPeaks, Main::Observed, {E_FAIL, Left::Empty},
         {E_FAIL, Left::Empty}},
        {"no simulated peaks, main simulated", observedSeries, noPeaks, Main::Simulated, {E_FAIL, Left::Empty},
         {E_FAIL, Left::Empty}},
        {"no observed peaks", noPeaks, simulatedSeries, Main::Observed, {E_FAIL, Left::Empty},
         {E_FAIL, Left::Empty}},
        {"main selector names neither", observedSeries, simulatedSeries, Main::Neither, {E_INVALIDARG, Left::Untouched},
         {E_INVALIDARG, Left::Untouched}},
        {"maxThreshold below minThreshold", observedSeries, simulatedSeries, Main::Observed,
         {E_INVALIDARG, Left::Untouched}, {E_INVALIDARG, Left::Untouched}, 3, 2},
        // An observed peak of 0 (a negative maxThreshold); an axis that repeats step 1's time.
        {"an observed peak of 0", {-10, 0, -10}, {-10, -0.5, -10}, Main::Observed, {E_UNEXPECTED, Left::Empty},
         {S_OK, Left::Array, {0}}, -5, -1, {1, 2, 3}},
        {"an observed peak at step 1's time", {0, 9, 0}, {0, 8, 0}, Main::Observed, {S_OK, Left::Array, {100.0 / 9}},
         {E_UNEXPECTED, Left::Empty}, 1, 3, {5, 5, 6}},
        // The second pair's observed peak has step 1's time, which also makes it nearer to simulated
        // peak 4: the first element is computed, and dropped with the array.
        {"a zero denominator in the second pair", observedSeries, simulatedSeries, Main::Observed,
         {S_OK, Left::Array, {50.0 / 3, -25}}, {E_UNEXPECTED, Left::Empty}, 1, 3,
         {1, 2, 3, 4, 5, 6, 7, 1, 9, 10, 11}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBothFits(c.magnitude, c.timeToPeak, [&] {
            return std::make_unique<FitFixture>(c.times, c.observed, c.simulated, c.main, c.minThreshold,
                                                c.maxThreshold);
        });
    }
}

// The pointer first, then the checks, all before any library call; the opening calls in their order.
TEST(PeakFits, ChecksAndOpening)
{
    for (const Fit& fit : {magnitude, timeToPeak}) {
        SCOPED_TRACE(fit.name);
        ComPtr<Ioskelan> unconnected;
        ASSERT_HR(S_OK, CreateOskelan(unconnected.put()));
        EXPECT_HR(E_POINTER, (unconnected.get()->*fit.method)(nullptr));
        VARIANT result = I4(777);
        EXPECT_HR(E_INVALIDARG, (unconnected.get()->*fit.method)(&result));
        ExpectResult({E_INVALIDARG, Left::Untouched}, E_INVALIDARG, result);

        FitFixture fixture(elevenSteps, observedSeries, simulatedSeries);
        EXPECT_HR(E_POINTER, fixture.call(fit, nullptr));
        EXPECT_TRUE(fixture.library.trace().empty());
        FitFixture neither(elevenSteps, observedSeries, simulatedSeries, Main::Neither);
        EXPECT_HR(E_INVALIDARG, neither.call(fit, &result));
        EXPECT_TRUE(neither.library.trace().empty());

        EXPECT_HR(S_OK, fixture.call(fit, &result));
        const std::vector<std::string> opening =
            fit.method == magnitude.method
                ? std::vector<std::string>{"GetItem(1)", "GetItem(2)", "GetValueType(simulated)",
                                           "GetValueType(observed)", "GetTimeAxis()", "GetCount()"}
                : std::vector<std::string>{"GetItem(1)", "GetItem(2)", "GetTimeAxis()", "GetTimeType()",
                                           "GetCount()"};
        const std::vector<std::string>& trace = fixture.library.trace();
        ASSERT_GE(trace.size(), opening.size());
        EXPECT_EQ(opening, std::vector<std::string>(trace.begin(), trace.begin() + LONG(opening.size())));
        // The method reads values only for the magnitude, times only for the time to peak.
        if (!ReadsInBlocks()) {
            const char* lastRead = fit.method == magnitude.method ? "GetValue" : "GetTime";
            EXPECT_EQ(0u, trace.back().rfind(lastRead, 0)) << trace.back();
        }
        VariantClear(&result);
    }
}

struct FaultCase {
    const char* what;
    Op op;
    const char* item;
    LONG step;
    int occurrence;
    Expected magnitude;
    Expected timeToPeak;
};

// Each failing call, with the code and what result holds; result held 777 on entry.
TEST(PeakFits, LibraryFailures)
{
    const FaultCase cases[] = {
        {"GetItem, observed", Op::GetItem, "", 0, 1, {injected, Left::Untouched}, {injected, Left::Untouched}},
        {"GetItem, simulated", Op::GetItem, "", 0, 2, {injected, Left::Untouched}, {injected, Left::Untouched}},
        {"GetValueType, simulated", Op::GetValueType, "simulated", 0, 1, {injected, Left::Untouched}, {E_FAIL, Left::Empty}},
        {"GetValueType, observed", Op::GetValueType, "observed", 0, 1, {injected, Left::Untouched}, {E_FAIL, Left::Empty}},
        {"GetTimeAxis", Op::GetTimeAxis, "", 0, 1, {injected, Left::Untouched}, {injected, Left::Untouched}},
        {"GetTimeType", Op::GetTimeType, "", 0, 1, {E_FAIL, Left::Empty}, {injected, Left::Untouched}},
        {"GetCount", Op::GetCount, "", 0, 1, {injected, Left::Untouched}, {injected, Left::Untouched}},
        // The matches: GetTimeType after the four crossing searches' (and the method's own, for the
        // time to peak).
        {"the second match", Op::GetTimeType, "", 0, 6, {E_FAIL, Left::Empty},
         {E_FAIL, Left::Empty}},
        {"the second match, time to peak", Op::GetTimeType, "", 0, 7, {S_OK, Left::Array, {50.0 / 3, -25}},
         {E_FAIL, Left::Empty}},
        // Step 1's time, read again for every pair after two reads by the rising searches.
        {"step 1's time for the second pair", Op::GetTime, "", 1, 4, {S_OK, Left::Array, {50.0 / 3, -25}},
         {injected, Left::Empty}},
        // Reads at a paired step after the scan read it.
        {"the simulated peak's value", Op::GetValue, "simulated", 4, 2, {injected, Left::Empty},
         {S_OK, Left::Array, {25, -100.0 / 7}}},
        {"the observed peak's value", Op::GetValue, "observed", 8, 2, {injected, Left::Empty},
         {S_OK, Left::Array, {25, -100.0 / 7}}},
    };
    for (const FaultCase& c : cases) {
        if (!RunsOnThisPath(c.op, c.occurrence))
            continue;
        SCOPED_TRACE(c.what);
        ExpectBothFits(c.magnitude, c.timeToPeak, [&] {
            auto fixture = std::make_unique<FitFixture>(elevenSteps, observedSeries, simulatedSeries);
            fixture->library.fail(c.op, injected, c.item, c.step, c.occurrence);
            return fixture;
        });
    }
}

// A step count of 0; a result that cannot be cleared; what was in result is released on success;
// running out of memory while the peaks are listed.
TEST(PeakFits, CountClearingAndMemory)
{
    for (const Fit& fit : {magnitude, timeToPeak}) {
        SCOPED_TRACE(fit.name);
        {
            FitFixture fixture(elevenSteps, observedSeries, simulatedSeries);
            fixture.library.setCount(0);
            VARIANT result = I4(777);
            ExpectResult({E_INVALIDARG, Left::Untouched}, fixture.call(fit, &result), result);
        }
        {
            FitFixture fixture(elevenSteps, observedSeries, simulatedSeries);
            // Tag 15 is no VARIANT type: clearing refuses it.
            VARIANT result = scripted::RawRecord(15, 0x1234);
            VARIANT refused = result;
            const HRESULT clearHr = VariantClear(&refused);
            ASSERT_TRUE(FAILED(clearHr));
            EXPECT_HR(clearHr, fixture.call(fit, &result));
            EXPECT_EQ(0, fixture.library.calls(Op::GetValue));
        }
        {
            FitFixture fixture(elevenSteps, observedSeries, simulatedSeries);
            VARIANT result;
            VariantInit(&result);
            result.vt = VT_BSTR;
            result.bstrVal = SysAllocString(OLESTR("released, or the leak check finds it"));
            ExpectResult({S_OK, Left::Array, {fit.method == magnitude.method ? 50.0 / 3 : 25,
                                              fit.method == magnitude.method ? -25 : -100.0 / 7}},
                         fixture.call(fit, &result), result);
            VariantClear(&result);
        }
        {
            FitFixture fixture(elevenSteps, observedSeries, simulatedSeries);
            // Out of memory before the release or after it: never a partial array.
            VARIANT result = I4(777);
            EXPECT_HR(E_OUTOFMEMORY, fixture.call(fit, &result, 1));
            EXPECT_TRUE(result.vt == VT_EMPTY || (result.vt == VT_I4 && result.lVal == 777)) << result.vt;
        }
    }
}

}  // namespace
