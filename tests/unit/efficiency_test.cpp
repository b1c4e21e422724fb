// Coefficient of efficiency, coefficient of determination and volume error through a Coskelan
// object over the scripted library: results, read order, failure codes, reference balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "component/oskelan.h"
#include "platform/afx.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/variants.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;



using Measure = HRESULT (STDMETHODCALLTYPE Ioskelan::*)(double*);
// Pairs a measure with its name for failure messages. The member pointer lets one loop call
// different measures through the same interface.
struct NamedMeasure {
    const char* name;
    Measure method;
};
const NamedMeasure efficiency{"CoefficientOfEfficiency", &Ioskelan::CoefficientOfEfficiency};
const NamedMeasure determination{"CoefficientOfDetermination", &Ioskelan::CoefficientOfDetermination};
const NamedMeasure volume{"FitMeasureForVolume", &Ioskelan::FitMeasureForVolume};
const NamedMeasure allMeasures[] = {efficiency, determination, volume};

// A new object on the library's container with observed item 1 and simulated item 2.
ComPtr<Ioskelan> Connect(ScriptedLibrary& library)
{
    ComPtr<Ioskelan> object = NewObject(library);
    // Observed is item 1 and simulated item 2, so a test has to add its observed series to the
    // library before the simulated one.
    EXPECT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
    EXPECT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
    return object;
}

// The result starts at the unwritten marker, so a call that fails yet stores something in its
// out-parameter is caught by ExpectResult.
struct Outcome {
    HRESULT hr;
    double result = unwritten;
};

// Calls the measure once under a CallWatch.
Outcome Measured(ScriptedLibrary& library, Ioskelan* object, const NamedMeasure& measure)
{
    // Declared before the watch and so destroyed after it: the measure's name still applies to
    // messages while the watch is being torn down.
    SCOPED_TRACE(measure.name);
    CallWatch watch(library);
    Outcome outcome;
    outcome.hr = (object->*measure.method)(&outcome.result);
    return outcome;
}

// For a failure code the expected number is ignored and the out-parameter must still hold the
// marker. That is why the tables can put 0 beside their failure codes.
void ExpectResult(HRESULT expectedHr, double expected, const Outcome& outcome)
{
    EXPECT_HR(expectedHr, outcome.hr);
    if (FAILED(expectedHr))
        EXPECT_EQ(unwritten, outcome.result);
    else
        ExpectNumber(expected, outcome.result);
}

struct EfficiencyCase {
    const char* what;
    std::vector<double> observed;
    std::vector<double> simulated;
    HRESULT hr;
    double result;
    // Kept last with a default, because the cases are filled by position and all but one leave it
    // out.
    LONG observedType = 2;
};

// Efficiency is 1 - Σ(o - s)² / Σ(o - mean)². For {2, 4, 1} against {1, 3, 3} the squared errors
// sum to 6 and the squared deviations from the mean 7/3 to 42/9, which gives 1 - 54/42 = -2/7.
TEST(CoefficientOfEfficiency, WorkedSeries)
{
    const double nan = std::nan("");
    // The observed series sets the length: extra simulated values are ignored, missing ones are an
    // error. A constant or single observed value leaves a zero divisor and gives E_UNEXPECTED,
    // whereas a NaN is carried into a successful result.
    const EfficiencyCase cases[] = {
        {"perfect", {1, 2, 3}, {1, 2, 3}, S_OK, 1.0},
        {"no better than the mean", {1, 2, 3}, {2, 2, 2}, S_OK, 0.0},
        {"reversed", {1, 2, 3}, {3, 2, 1}, S_OK, -3.0},
        {"hand-computed", {2, 4, 1}, {1, 3, 3}, S_OK, -2.0 / 7},
        {"16-bit observed against double simulated", {1, 2, 3}, {3, 2, 1}, S_OK, -3.0, 6},
        {"longer simulated cut to the observed length", {1, 2, 3}, {3, 2, 1, 99}, S_OK, -3.0},
        {"NaN in the observed series", {1, nan, 3}, {1, 2, 3}, S_OK, nan},
        {"shorter simulated", {1, 2, 3}, {3, 2}, outOfRange, 0},
        {"constant observed", {4, 4, 4}, {1, 2, 3}, E_UNEXPECTED, 0},
        {"single observed value", {5}, {5}, E_UNEXPECTED, 0},
        {"no observed values", {}, {1}, E_INVALIDARG, 0},
    };
    for (const EfficiencyCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLibrary library;
        library.setTimeAxis({0, 1, 2, 3});
        library.addItem("observed", c.observed, c.observedType);
        library.addItem("simulated", c.simulated);
        ComPtr<Ioskelan> object = Connect(library);
        ExpectResult(c.hr, c.result, Measured(library, object.get(), efficiency));
    }
}

// Each measure has its own code because they fail on different inputs: a constant series rules out
// only the determination, a zero observed volume only the volume error.
struct AgreementCase {
    const char* what;
    std::vector<double> times;
    std::vector<double> observed;
    std::vector<double> simulated;
    HRESULT determinationHr;
    double determination;
    HRESULT volumeHr;
    double volumeError;
    LONG timeType = 0;
    LONG observedType = 2;
    LONG simulatedType = 2;
};

// r² = Sos² / (Soo Sss); volume error = (Vo - Vs) / Vo × 100 with trapezoidal volumes.
TEST(DeterminationAndVolume, HandComputed)
{
    // In the first case the trapezoids give Vo = 1.5 + 2.5 + 3.5 = 7.5 and Vs = 3 + 4.5 + 4.5 =
    // 12, so the error is -4.5 / 7.5 × 100 = -60. A single step spans no interval, so its volume
    // is zero. In the last case only the volume error needs times, so only it fails when the axis
    // is shorter than the series.
    const AgreementCase cases[] = {
        // mo 2.5, ms 3.75: Soo 5, Sss 4.75, Sos 3.5. Vo 7.5, Vs 12.
        {"regular axis", {0, 1, 2, 3}, {1, 2, 3, 4}, {2, 4, 5, 4}, S_OK, 49.0 / 95, S_OK, -60.0},
        // Same values; widths 0.5, 1.5, 3: Vo 15, Vs 21.75.
        {"irregular axis", {0, 0.5, 2, 5}, {1, 2, 3, 4}, {2, 4, 5, 4}, S_OK, 49.0 / 95, S_OK, -45.0},
        {"irregular date axis", {45000, 45000.5, 45002, 45005}, {1, 2, 3, 4}, {2, 4, 5, 4}, S_OK, 49.0 / 95, S_OK,
         -45.0, 3},
        // Soo 42/9, Sss 24/9, Sos 6/9. Widths 1, 3: Vo 10.5, Vs 11.
        {"irregular axis, weak correlation", {0, 1, 4}, {2, 4, 1}, {1, 3, 3}, S_OK, 1.0 / 28, S_OK, -100.0 / 21},
        {"16-bit observed, unsigned 32-bit simulated", {0, 1, 4}, {2, 4, 1}, {1, 3, 3}, S_OK, 1.0 / 28, S_OK,
         -100.0 / 21, 0, 6, 5},
        {"anti-correlated, equal volumes", {0, 1, 2}, {1, 2, 3}, {3, 2, 1}, S_OK, 1.0, S_OK, 0.0},
        {"uncorrelated, zero observed volume", {0, 1, 2}, {1, -1, 1}, {1, 2, 3}, S_OK, 0.0, E_UNEXPECTED, 0},
        {"constant observed", {0, 1, 2}, {4, 4, 4}, {1, 2, 3}, E_UNEXPECTED, 0, S_OK, 50.0},
        {"constant simulated", {0, 1, 2}, {1, 2, 3}, {2, 2, 2}, E_UNEXPECTED, 0, S_OK, 0.0},
        {"single step", {0}, {5}, {5}, E_UNEXPECTED, 0, E_UNEXPECTED, 0},
        {"no observed values", {0, 1}, {}, {1, 2}, E_INVALIDARG, 0, E_INVALIDARG, 0},
        {"shorter simulated", {0, 1, 2}, {1, 2, 3}, {1, 2}, outOfRange, 0, outOfRange, 0},
        {"longer simulated cut to the observed length", {0, 1, 2, 3}, {1, 2, 3}, {3, 2, 1, 50}, S_OK, 1.0, S_OK, 0.0},
        {"observed longer than the axis", {0, 1}, {1, 2, 3}, {1, 2, 3}, S_OK, 1.0, outOfRange, 0},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLibrary library;
        library.setTimeAxis(c.times, c.timeType);
        library.addItem("observed", c.observed, c.observedType);
        library.addItem("simulated", c.simulated, c.simulatedType);
        // Both measures run on this one object, so the second call also shows that the first, even
        // a failed one, left it usable.
        ComPtr<Ioskelan> object = Connect(library);
        {
            // Measured drops its own trace on return, before ExpectResult checks anything, so the
            // name is set again here. The braces end it before the next measure.
            SCOPED_TRACE(determination.name);
            ExpectResult(c.determinationHr, c.determination, Measured(library, object.get(), determination));
        }
        {
            SCOPED_TRACE(volume.name);
            ExpectResult(c.volumeHr, c.volumeError, Measured(library, object.get(), volume));
        }
    }
}

TEST(EfficiencyMeasures, ReadOrder)
{
    // The expected traces list single GetValue calls, which reading in blocks would not produce.
    SKIP_ON_THE_BLOCK_PATH();
    // These calls come first for all three measures. The items are fetched observed first, but
    // their value types are asked for simulated first.
    const std::vector<std::string> resolve = {"GetItem(1)", "GetItem(2)", "GetValueType(simulated)",
                                              "GetValueType(observed)"};
    struct OrderCase {
        NamedMeasure measure;
        std::vector<std::string> reads;
    };
    // The series end is found by reading observed step 3, which fails. Efficiency takes one pass
    // over observed alone, then a paired pass that meets the end again. Determination pairs from
    // the start, and its second pass stops after the two known pairs. Volume needs one pass and
    // asks for each time only after both values, so it never reads time 3.
    const OrderCase cases[] = {
        {efficiency,
         {"GetValue(observed,1)", "GetValue(observed,2)", "GetValue(observed,3)", "GetValue(observed,1)",
          "GetValue(simulated,1)", "GetValue(observed,2)", "GetValue(simulated,2)", "GetValue(observed,3)"}},
        {determination,
         {"GetValue(observed,1)", "GetValue(simulated,1)", "GetValue(observed,2)", "GetValue(simulated,2)",
          "GetValue(observed,3)", "GetValue(observed,1)", "GetValue(simulated,1)", "GetValue(observed,2)",
          "GetValue(simulated,2)"}},
        {volume,
         {"GetTimeAxis()", "GetTimeType()", "GetValue(observed,1)", "GetValue(simulated,1)", "GetTime(1)",
          "GetValue(observed,2)", "GetValue(simulated,2)", "GetTime(2)", "GetValue(observed,3)"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.measure.name);
        ScriptedLibrary library;
        // The axis is one step longer than the series, so it is the observed series, not the axis,
        // that ends the volume pass.
        library.setTimeAxis({0, 1, 2});
        library.addItem("observed", {1, 2});
        library.addItem("simulated", {2, 1});
        ComPtr<Ioskelan> object = Connect(library);
        EXPECT_HR(S_OK, Measured(library, object.get(), c.measure).hr);
        std::vector<std::string> expected = resolve;
        expected.insert(expected.end(), c.reads.begin(), c.reads.end());
        // The whole trace is compared, so an extra, missing or reordered call fails the test.
        EXPECT_EQ(expected, library.trace());
    }
}

// Selects the library call that fails and the code the measure must then return. An occurrence of
// 1 or 2 picks out the first or second matching call, such as a value's read in the second pass; 0
// is used where no particular one is meant.
struct FaultCase {
    const char* what;
    Op op;
    const char* item;
    LONG step;
    int occurrence;
    HRESULT hr;
};

TEST(EfficiencyMeasures, LibraryFailures)
{
    // The two GetItem calls differ only by occurrence. A failure on the first observed value is
    // reported as E_INVALIDARG, the same as an empty series, and not as the library's own code.
    const FaultCase resolving[] = {
        {"GetItem, observed", Op::GetItem, "", 0, 1, injected},
        {"GetItem, simulated", Op::GetItem, "", 0, 2, injected},
        {"GetValueType, simulated", Op::GetValueType, "simulated", 0, 0, injected},
        {"GetValueType, observed", Op::GetValueType, "observed", 0, 0, injected},
        {"first observed value", Op::GetValue, "observed", 1, 1, E_INVALIDARG},
    };
    struct MeasureFaults {
        NamedMeasure measure;
        std::vector<FaultCase> reads;
    };
    // A simulated value that fails when first read passes on the library's code. A value that was
    // read in the first pass and fails in the second gives E_UNEXPECTED. Volume has a single pass,
    // so all its own faults return the injected code.
    const MeasureFaults cases[] = {
        {efficiency,
         {{"first observed value lost for the second pass", Op::GetValue, "observed", 1, 2, E_UNEXPECTED},
          {"simulated value", Op::GetValue, "simulated", 2, 0, injected}}},
        {determination,
         {{"simulated value in the first pass", Op::GetValue, "simulated", 1, 1, injected},
          {"observed value lost for the second pass", Op::GetValue, "observed", 1, 2, E_UNEXPECTED},
          {"simulated value lost for the second pass", Op::GetValue, "simulated", 2, 2, E_UNEXPECTED},
          {"last observed value lost for the second pass", Op::GetValue, "observed", 3, 2, E_UNEXPECTED}}},
        {volume,
         {{"GetTimeAxis", Op::GetTimeAxis, "", 0, 0, injected},
          {"GetTimeType", Op::GetTimeType, "", 0, 0, injected},
          {"first simulated value", Op::GetValue, "simulated", 1, 0, injected},
          {"GetTime(1)", Op::GetTime, "", 1, 0, injected},
          {"later simulated value", Op::GetValue, "simulated", 3, 0, injected},
          {"GetTime(i)", Op::GetTime, "", 2, 0, injected}}},
    };
    for (const MeasureFaults& measureCases : cases) {
        std::vector<FaultCase> faults(std::begin(resolving), std::end(resolving));
        faults.insert(faults.end(), measureCases.reads.begin(), measureCases.reads.end());
        for (const FaultCase& c : faults) {
            // Decided from the operation and occurrence alone; the item and step of a case play no
            // part in skipping it.
            if (!RunsOnThisPath(c.op, c.occurrence))
                continue;
            SCOPED_TRACE(std::string(measureCases.measure.name) + ": " + c.what);
            ScriptedLibrary library;
            library.setTimeAxis({0, 1, 2});
            library.addItem("observed", {1, 2, 3});
            // Neither series is constant and the observed volume is 4, so no measure has a zero
            // divisor here and a failure can be put down to the fault.
            library.addItem("simulated", {1, 3, 2});
            ComPtr<Ioskelan> object = Connect(library);
            // Set only after the object is connected, so the setup calls cannot meet the fault.
            library.fail(c.op, injected, c.item, c.step, c.occurrence);
            ExpectResult(c.hr, 0, Measured(library, object.get(), measureCases.measure));
        }
    }
}

// The out-pointer comes first, then the container, and neither touches the library; the
// selectors are not tested by the object: unset ones go to GetItem, whose answer decides.
TEST(EfficiencyMeasures, ChecksBeforeTheLibrary)
{
    for (const NamedMeasure& measure : allMeasures) {
        SCOPED_TRACE(measure.name);
        ScriptedLibrary library;
        library.setTimeAxis({0, 1});
        library.addItem("observed", {1, 2});
        ComPtr<Ioskelan> object;
        // Created directly and given no container, which the first checks depend on.
        EXPECT_HR(S_OK, CreateOskelan(object.put()));
        double result = unwritten;
        // Both the pointer and the container are missing here, so E_POINTER shows which is checked
        // first.
        EXPECT_HR(E_POINTER, (object.get()->*measure.method)(nullptr));
        EXPECT_HR(E_INVALIDARG, (object.get()->*measure.method)(&result));
        EXPECT_EQ(unwritten, result);

        EXPECT_HR(S_OK, object->put_TSObject(library.container()));
        // Cleared after the container is attached, so the empty trace below speaks for the measure
        // call alone.
        library.clearTrace();
        EXPECT_HR(E_POINTER, (object.get()->*measure.method)(nullptr));
        EXPECT_TRUE(library.trace().empty());
        // This is the same code as for a missing container, so the tags checked next are what
        // prove that the library was asked.
        EXPECT_HR(E_INVALIDARG, Measured(library, object.get(), measure).hr);
        // A single empty tag: the unset observed selector reached GetItem, and its failure ended
        // the call before the simulated one was looked up.
        EXPECT_EQ(std::vector<VARTYPE>{VARTYPE(VT_EMPTY)}, library.selectorTagsSeen());
    }
}

}  // namespace
