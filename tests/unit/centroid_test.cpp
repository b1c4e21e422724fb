// The hydrograph centroid of one item, read through the scripted library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/centroid.h"
#include "component/measure_steps.h"
#include "tsaccess/com_series.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/variants.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;


// ExpectCoordinate scales this by the size of the expected value, so a date of 45002.2 may be off
// by about 4.5e-8, while an expected 0.0 leaves no slack and must be met exactly.
constexpr double relativeTolerance = 1e-12;

// nullopt: the parameter must still hold `unwritten`; NaN: it must be NaN.
void ExpectCoordinate(const char* name, std::optional<double> expected, double actual)
{
    SCOPED_TRACE(name);
    // The three expectations need three different comparisons. The sentinel is compared exactly,
    // which works only while unwritten is a value equal to itself. NaN needs its own branch
    // because EXPECT_NEAR fails as soon as one side is NaN.
    if (!expected)
        EXPECT_EQ(unwritten, actual);
    else if (std::isnan(*expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_NEAR(*expected, actual, relativeTolerance * std::fabs(*expected));
}

// Both coordinates start at the sentinel, so a call that returns without storing one can be told
// from a call that stored a wrong number. hr has no default and holds nothing usable until
// RunCentroid assigns it.
struct Centroid {
    HRESULT hr;
    double time = unwritten;
    double value = unwritten;
};

// CentroidOfItem of the library's first item against its axis. The item and axis references
// are the test's own; CentroidOfItem borrows them and must leave the count untouched.
Centroid RunCentroid(ScriptedLibrary& library)
{
    ComPtr<ITSItem> item;
    ComPtr<ITSTimeAxis> timeAxis;
    EXPECT_HR(S_OK, library.container()->GetItem(Index(1), item.put()));
    EXPECT_HR(S_OK, library.container()->GetTimeAxis(timeAxis.put()));
    // Fetching the item and the axis is itself library traffic. The trace is emptied and the
    // references are counted only after it, so both checks cover the calls of CentroidOfItem
    // alone.
    library.clearTrace();
    const long referencesBefore = library.outstandingReferences();
    Centroid centroid;
    centroid.hr = OnSources([&](const auto& series) { return CentroidOfItem(series, &centroid.time, &centroid.value); },
                             ComSeries{item.get(), timeAxis.get()});
    EXPECT_EQ(referencesBefore, library.outstandingReferences());
    return centroid;
}

// A row may stop after value and take the defaults. The codes come in the order time type, value
// type, so a row that sets only the value type must still write the time type before it. The
// item's time matters only to series of one value, since longer ones take their times from the
// axis.
struct SeriesCase {
    const char* what;
    std::vector<double> times;
    std::vector<double> values;
    HRESULT hr;
    std::optional<double> time;
    std::optional<double> value;
    LONG timeType = 0;
    LONG valueType = 2;
    double itemTime = 0.0;
};

TEST(Centroid, WorkedSeries)
{
    const double nan = std::nan("");
    // The expected results follow from one bar per step after the first, as wide as the gap to the
    // previous time and as high as the value above the series minimum. For times 0, 2, 3, 5 and
    // values 2, 6, 4, 2 the minimum is 2 and the bar areas are 8, 2 and 0. The time is (8*2 + 2*3)
    // / 10 = 2.2 and the value is 2 + (4*4*2 + 2*2*1) / 2 / 10 = 3.8. The first value has no bar,
    // which is why a falling pair such as 3, 1 has no area at all.
    const SeriesCase cases[] = {
        {"two values rising", {0, 1}, {1, 3}, S_OK, 1.0, 2.0},
        {"three values", {0, 1, 2}, {1, 3, 2}, S_OK, 4.0 / 3, 11.0 / 6},
        {"irregular axis", {0, 2, 3, 5}, {2, 6, 4, 2}, S_OK, 2.2, 3.8},
        {"16-bit values on a date axis", {45000, 45002, 45003, 45005}, {2, 6, 4, 2}, S_OK, 45002.2, 3.8, 3, 6},
        {"decreasing times give negative widths", {2, 1, 0}, {1, 3, 2}, S_OK, 2.0 / 3, 11.0 / 6},
        {"NaN area passes the zero test", {0, 1, 2}, {1, nan, 3}, S_OK, nan, nan},
        {"a NaN minimum is never replaced", {0, 1, 2}, {nan, 1, 3}, S_OK, nan, nan},
        {"one value: half of it at the item's time", {0, 1}, {5}, S_OK, 7.5, 2.5, 0, 2, 7.5},
        {"one value, unknown value type", {0, 1}, {5}, S_OK, 7.5, 0.0, 0, 9, 7.5},
        {"no values", {0, 1}, {}, E_INVALIDARG, {}, {}},
        {"first value the largest: zero area", {0, 1}, {3, 1}, E_UNEXPECTED, {}, {}},
        {"constant series", {0, 1, 2}, {4, 4, 4}, E_UNEXPECTED, {}, {}},
        {"coinciding times", {1, 1, 1}, {1, 3, 2}, E_UNEXPECTED, {}, {}},
        {"unknown time type decodes every time as 0", {0, 1, 2}, {1, 3, 2}, E_UNEXPECTED, {}, {}, 7},
        {"item longer than the axis", {0, 1}, {1, 3, 2}, DISP_E_BADINDEX, {}, {}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new library for each row keeps the item name, trace and reference count of one case
        // out of the next.
        ScriptedLibrary library;
        library.setTimeAxis(c.times, c.timeType);
        library.addItem("q", c.values, c.valueType);
        library.setItemTime("q", TimeRecord(c.itemTime));
        const Centroid centroid = RunCentroid(library);
        EXPECT_HR(c.hr, centroid.hr);
        ExpectCoordinate("centroidTime", c.time, centroid.time);
        ExpectCoordinate("centroidValue", c.value, centroid.value);
    }
}

// The centroid time has no field here because no failure may store it. The value does, since a
// single value of 5 has already yielded 2.5 by the time GetItemTime fails.
struct FaultCase {
    const char* what;
    std::vector<double> values;
    Op op;
    LONG step;
    int occurrence;
    HRESULT hr;
    std::optional<double> value;
};

TEST(Centroid, LibraryFailures)
{
    // The last row sets occurrence 2, so the first pass reads step 2 normally and only the second
    // pass loses it. That pass takes a refused value as the end of the series, so no bar is added
    // and the result is the zero-area error, not the injected one.
    const FaultCase cases[] = {
        {"GetValueType", {1, 3, 2}, Op::GetValueType, 0, 0, injected, {}},
        {"GetTimeType", {1, 3, 2}, Op::GetTimeType, 0, 0, injected, {}},
        {"GetValue(1): no values", {1, 3, 2}, Op::GetValue, 1, 0, E_INVALIDARG, {}},
        {"one value, GetItemTime", {5}, Op::GetItemTime, 0, 0, injected, 2.5},
        {"GetTime(1)", {1, 3, 2}, Op::GetTime, 1, 0, injected, {}},
        {"GetTime(i) in the second pass", {1, 3, 2}, Op::GetTime, 3, 0, injected, {}},
        {"GetValue(2) lost between the passes", {1, 3, 2}, Op::GetValue, 2, 2, E_UNEXPECTED, {}},
    };
    for (const FaultCase& c : cases) {
        // A fault that the path under test would not meet is passed over, as the row's expected
        // result would not apply there.
        if (!RunsOnThisPath(c.op, c.occurrence))
            continue;
        SCOPED_TRACE(c.what);
        ScriptedLibrary library;
        library.setTimeAxis({0, 1, 2});
        library.addItem("q", c.values);
        library.fail(c.op, injected, "", c.step, c.occurrence);
        const Centroid centroid = RunCentroid(library);
        EXPECT_HR(c.hr, centroid.hr);
        ExpectCoordinate("centroidTime", std::nullopt, centroid.time);
        ExpectCoordinate("centroidValue", c.value, centroid.value);
    }
}

TEST(Centroid, ReadsEachValueOncePerPassAndEachTimeOnce)
{
    SKIP_ON_THE_BLOCK_PATH();
    struct TraceCase {
        const char* what;
        std::vector<double> values;
        std::vector<std::string> trace;
    };
    // The first pass learns the length by reading until a value is refused, so three values cost
    // four reads. The second pass starts at step 2 and again ends on the refused step 4. A single
    // value is recognised by the refusal of step 2, and then the item's own time is read instead
    // of the axis.
    const TraceCase cases[] = {
        {"three values",
         {1, 3, 2},
         {"GetValueType(q)", "GetTimeType()", "GetValue(q,1)", "GetValue(q,2)", "GetValue(q,3)", "GetValue(q,4)",
          "GetTime(1)", "GetValue(q,2)", "GetTime(2)", "GetValue(q,3)", "GetTime(3)", "GetValue(q,4)"}},
        {"one value", {5}, {"GetValueType(q)", "GetTimeType()", "GetValue(q,1)", "GetValue(q,2)", "GetItemTime(q)"}},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLibrary library;
        library.setTimeAxis({0, 1, 2});
        library.addItem("q", c.values);
        EXPECT_HR(S_OK, RunCentroid(library).hr);
        EXPECT_EQ(c.trace, library.trace());
    }
}

// Counts what VariantClear does to a record that holds it.
struct CountingUnknown final : IUnknown {
    int addRefs = 0;
    int releases = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Neither counter ever destroys the object. It lives on the test's stack, and the two totals
    // are kept apart so that a matched pair of calls cannot hide.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++addRefs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(++releases); }
};

// Every record the library serves here holds the same counted object (the scripted library copies
// records bit for bit, adding no reference), so each clearing of the call's record shows as one
// release. The one record must be cleared exactly once when anything was read into it, and never
// between reads. Value and time codes are unknown, so all numbers decode as 0 and a series of two
// or more values ends in the zero-area test.
TEST(Centroid, ClearsItsRecordOnceOnEveryPath)
{
    SKIP_ON_THE_BLOCK_PATH();
    struct HygieneCase {
        const char* what;
        int valueCount;
        std::optional<Op> op;
        LONG step;
        int occurrence;
        HRESULT hr;
        int releases;
    };
    // The releases column is 0 just where the call ends before any read has filled its record, and
    // 1 for every later exit, successful or not.
    const HygieneCase cases[] = {
        {"GetValueType fails before any read", 3, Op::GetValueType, 0, 0, injected, 0},
        {"GetValue(1) fails", 3, Op::GetValue, 1, 0, E_INVALIDARG, 0},
        {"one value, own time read", 1, std::nullopt, 0, 0, S_OK, 1},
        {"one value, GetItemTime fails", 1, Op::GetItemTime, 0, 0, injected, 1},
        {"GetTime(1) fails", 3, Op::GetTime, 1, 0, injected, 1},
        {"GetValue(2) lost between the passes", 3, Op::GetValue, 2, 2, E_UNEXPECTED, 1},
        {"GetTime(2) fails", 3, Op::GetTime, 2, 0, injected, 1},
        {"zero area", 3, std::nullopt, 0, 0, E_UNEXPECTED, 1},
    };
    for (const HygieneCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the library, so it outlives the records there that point to it.
        CountingUnknown counter;
        // The cast to IUnknown comes first, so the stored bits are the address of that interface,
        // through which VariantClear will call Release.
        const VARIANT counted = scripted::RawRecord(
            VT_UNKNOWN, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(static_cast<IUnknown*>(&counter))));
        ScriptedLibrary library;
        library.setTimeRecords(std::vector<VARIANT>(3, counted), 9);
        library.addItemRecords("q", std::vector<VARIANT>(size_t(c.valueCount), counted), 0);
        library.setItemTime("q", counted);
        if (c.op)
            library.fail(*c.op, injected, "", c.step, c.occurrence);
        EXPECT_HR(c.hr, RunCentroid(library).hr);
        // A copy made with VariantCopy would show here as an added reference.
        EXPECT_EQ(0, counter.addRefs);
        EXPECT_EQ(c.releases, counter.releases);
    }
}

}  // namespace
