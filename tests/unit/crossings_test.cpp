// Threshold crossings and level times of one item, read through the scripted library.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/crossings.h"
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

// Used both as a series value and as an expected result. It compares unequal to everything, itself
// included, so no check on it can use plain equality.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One item "q" over an axis, with the test's own references to both; the building blocks borrow
// them and must give back every reference they take.
struct Series {
    Series(const std::vector<double>& times, const std::vector<double>& values, LONG timeType = TSTimeNumber)
    {
        library.setTimeAxis(times, timeType);
        library.addItem("q", values);
        EXPECT_HR(S_OK, library.container()->GetItem(Index(1), item.put()));
        EXPECT_HR(S_OK, library.container()->GetTimeAxis(axis.put()));
        library.clearTrace();
    }
    // Members are destroyed in reverse order, so the item and axis references are given back while
    // the library still exists. Keep the library declared first.
    ScriptedLibrary library;
    ComPtr<ITSItem> item;
    ComPtr<ITSTimeAxis> axis;
};

// Step 0 is left for calls that take no step, such as GetValueType. An occurrence of 2 lets the
// first read of a step succeed and fails the second, which is how a row reaches the second pass of
// a search.
struct Fault {
    Op op;
    LONG step = 0;
    int occurrence = 0;
};

enum class Search { Rising, Falling };

// The index, value and time are compared only when hr is a success, so rows that fail leave them
// at 0 or write zeros just to reach the fault.
struct CrossingCase {
    const char* what;
    Search search;
    std::vector<double> times;
    std::vector<double> values;
    double level;
    HRESULT hr;
    LONG index = 0;
    double value = 0.0;
    double time = 0.0;
    std::optional<Fault> fault = {};
    // Only the falling search receives this count. It may be smaller than the series, to start the
    // search earlier, or larger, to start at a step that cannot be read.
    LONG stepCount = 0;  // 0: the number of values
};

TEST(Crossings, OutcomesAndFailures)
{
    // In both directions the reported index is the step on the high side of the pair. With a
    // crossing, the value is the level and the time is interpolated: 0 to 4 over times 0 to 10
    // meets level 1 at 2.5. Without one, the value and time are those of the low step. In 8, 6, 7,
    // 9 at level 5 the first rise is 6 to 7, giving index 3, value 6 and time 2, and the last fall
    // is 8 to 6, giving index 1 with the same value and time.
    const CrossingCase cases[] = {
        // The four outcomes.
        {"rising: a step equal to the level lies below it", Search::Rising, {1, 2, 3}, {0, 5, 10}, 5, S_OK, 3, 5, 2},
        {"rising: interpolated in time", Search::Rising, {0, 10}, {0, 4}, 1, S_OK, 2, 1, 2.5},
        {"rising: the first crossing wins", Search::Rising, {0, 1, 2, 3, 4}, {0, 2, 0, 4, 0}, 1, S_OK, 2, 1, 0.5},
        {"rising: no crossing, the first rise", Search::Rising, {1, 2, 3, 4}, {8, 6, 7, 9}, 5, S_OK, 3, 6, 2},
        {"falling: a step equal to the level lies below it", Search::Falling, {1, 2, 3}, {10, 5, 0}, 5, S_OK, 1, 5,
         2},
        {"falling: the last crossing wins", Search::Falling, {0, 1, 2, 3, 4}, {0, 2, 0, 4, 0}, 1, S_OK, 4, 1, 3.75},
        {"falling: no crossing, the last fall", Search::Falling, {1, 2, 3, 4}, {8, 6, 7, 9}, 5, S_OK, 1, 6, 2},
        {"falling: from a step count below the last value", Search::Falling, {0, 1, 2, 3}, {0, 4, 0, 9}, 1, S_OK, 2,
         1, 1.75, {}, 3},
        {"negative times", Search::Rising, {-4, -3, -2}, {0, 2, 4}, 3, S_OK, 3, 3, -2.5},
        // A NaN step is on neither side: 0, NaN and NaN, 10 straddle nothing, so the crossing is the
        // later one, and a series whose only neighbours are NaN never rises.
        {"rising: NaN straddles nothing", Search::Rising, {1, 2, 3, 4, 5}, {0, nan, 10, 0, 20}, 5, S_OK, 5, 5, 4.25},
        {"rising: NaN never rises", Search::Rising, {1, 2, 3}, {0, nan, 10}, 5, E_FAIL},
        {"falling: NaN straddles nothing", Search::Falling, {1, 2, 3, 4, 5}, {20, 0, 10, nan, 0}, 5, S_OK, 1, 5, 1.75},

        // Failures.
        {"rising: never rises", Search::Rising, {1, 2, 3, 4}, {3, 3, 2, 1}, 5, E_FAIL},
        {"rising: one step", Search::Rising, {1}, {3}, 5, E_FAIL},
        {"rising: no step 1", Search::Rising, {1}, {}, 5, E_INVALIDARG},
        {"falling: never falls", Search::Falling, {1, 2, 3}, {1, 2, 3}, 5, E_FAIL},
        {"falling: step count 1", Search::Falling, {1}, {3}, 5, E_FAIL},
        {"falling: no value at the step count", Search::Falling, {1, 2, 3}, {10, 5, 0}, 5, E_INVALIDARG, 0, 0, 0, {},
         4},
        {"rising: GetValueType", Search::Rising, {0, 1}, {0, 4}, 1, injected, 0, 0, 0, Fault{Op::GetValueType}},
        {"rising: GetTimeType", Search::Rising, {0, 1}, {0, 4}, 1, injected, 0, 0, 0, Fault{Op::GetTimeType}},
        {"rising: time before the crossing", Search::Rising, {0, 1}, {0, 4}, 1, injected, 0, 0, 0,
         Fault{Op::GetTime, 1}},
        {"rising: time after the crossing", Search::Rising, {0, 1}, {0, 4}, 1, injected, 0, 0, 0,
         Fault{Op::GetTime, 2}},
        {"rising: time of the first rise", Search::Rising, {1, 2, 3, 4}, {8, 6, 7, 9}, 5, injected, 0, 0, 0,
         Fault{Op::GetTime, 2}},
        {"rising: step 1 again in the second pass", Search::Rising, {1, 2, 3, 4}, {8, 6, 7, 9}, 5, E_INVALIDARG, 0,
         0, 0, Fault{Op::GetValue, 1, 2}},
        {"falling: GetValueType", Search::Falling, {0, 1}, {4, 0}, 1, injected, 0, 0, 0, Fault{Op::GetValueType}},
        {"falling: GetTimeType", Search::Falling, {0, 1}, {4, 0}, 1, injected, 0, 0, 0, Fault{Op::GetTimeType}},
        {"falling: time after the crossing", Search::Falling, {0, 1}, {4, 0}, 1, injected, 0, 0, 0,
         Fault{Op::GetTime, 2}},
        {"falling: time of the last fall", Search::Falling, {1, 2, 3, 4}, {8, 6, 7, 9}, 5, injected, 0, 0, 0,
         Fault{Op::GetTime, 2}},
        {"falling: the step count again in the second pass", Search::Falling, {1, 2, 3}, {1, 2, 3}, 5, E_INVALIDARG,
         0, 0, 0, Fault{Op::GetValue, 3, 2}},
    };
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(c.what);
        Series series(c.times, c.values);
        if (c.fault)
            series.library.fail(c.fault->op, injected, "", c.fault->step, c.fault->occurrence);
        // Counted after the Series has taken its own two references, so any difference later comes
        // from the search.
        const long references = series.library.outstandingReferences();
        Crossing crossing;
        // A row's 0 is replaced by the series length, so this table cannot ask for a falling
        // search with a count of 0 over a series that has values.
        const LONG stepCount = c.stepCount ? c.stepCount : LONG(c.values.size());
        // The lambda is generic because OnSources chooses the type of source it passes. Both
        // searches return an HRESULT and fill the same Crossing, so the checks below need not know
        // which one ran.
        const HRESULT hr = OnSources(
            [&](const auto& source) {
                return c.search == Search::Rising ? FindRisingCrossing(source, c.level, &crossing)
                                                  : FindFallingCrossing(source, c.level, stepCount, &crossing);
            },
            ComSeries{series.item.get(), series.axis.get()});
        EXPECT_HR(c.hr, hr);
        EXPECT_EQ(references, series.library.outstandingReferences());
        // What a failed search leaves in the crossing is not part of this test.
        if (FAILED(c.hr))
            continue;
        EXPECT_EQ(c.index, crossing.crossingIndex);
        ExpectNumber(c.value, crossing.crossingValue);
        ExpectNumber(c.time, crossing.crossingTime);
    }
}

// Each search asks for its type codes once, reads the series from its starting end and stops at the
// crossing; without one it reads the series a second time.
TEST(Crossings, ReadTraffic)
{
    SKIP_ON_THE_BLOCK_PATH();
    {
        // The first pair, 0 and 4, already straddles level 1. Steps 3 and 4 must therefore stay
        // unread, and times are asked for only once the pair is known, the earlier one first.
        Series series({1, 2, 3, 4}, {0, 4, 0, 4});
        Crossing crossing;
        EXPECT_HR(S_OK, FindRisingCrossing(ComSeries{series.item.get(), series.axis.get()}, 1, &crossing));
        const std::vector<std::string> expected{"GetValueType(q)", "GetTimeType()", "GetValue(q,1)", "GetValue(q,2)",
                                                "GetTime(1)", "GetTime(2)"};
        EXPECT_EQ(expected, series.library.trace());
    }
    {
        // The values rise throughout, so read from the end they offer neither a crossing nor a
        // fall, and both passes run their full length.
        Series series({1, 2, 3}, {3, 4, 5});
        Crossing crossing;
        EXPECT_HR(E_FAIL, FindFallingCrossing(ComSeries{series.item.get(), series.axis.get()}, 1, 3, &crossing));
        // Each pass walks down from step 3 and ends when step 0 is refused. No time is read
        // because no pair was found, and the type codes are not asked for again in the second
        // pass.
        const std::vector<std::string> expected{"GetValueType(q)", "GetTimeType()", "GetValue(q,3)", "GetValue(q,2)",
                                                "GetValue(q,1)",   "GetValue(q,0)", "GetValue(q,3)", "GetValue(q,2)",
                                                "GetValue(q,1)",   "GetValue(q,0)"};
        EXPECT_EQ(expected, series.library.trace());
    }
}

// Unlike the crossing searches, this one starts at a given step, walks either way and meets the
// level from above or below. It reports failure only as an empty result, so rows with quite
// different causes, from a refused start to a failed time read, expect the same outcome.
struct LevelCase {
    const char* what;
    std::vector<double> times;
    std::vector<double> values;
    double level;
    LONG startIndex;
    bool forward;
    std::optional<double> time;  // nothing: the search fails
    std::optional<Fault> fault = {};
};

TEST(LevelCrossingTime, TimesAndFailures)
{
    // The side of the start value decides what counts as meeting the level. From 10 at level 5 the
    // search passes 8 and stops at 2, giving 2 + (8 - 5) / (8 - 2) = 2.5, and walking back from
    // step 3 meets the same pair. NaN differs from the crossing searches: it ends the search as a
    // value below the level, and the interpolation then yields a NaN time, which is a result and
    // not a failure.
    const LevelCase cases[] = {
        {"forward between neighbours", {1, 2, 3}, {10, 8, 2}, 5, 1, true, 2.5},
        {"backward between the same neighbours", {1, 2, 3}, {10, 8, 2}, 5, 3, false, 2.5},
        {"from below", {1, 2, 3}, {0, 2, 8}, 5, 1, true, 2.5},
        {"a step equal to the level", {1, 2, 3}, {10, 5, 0}, 5, 2, true, 2.0},
        {"reached at a step equal to the level", {1, 2, 3}, {10, 7, 5}, 5, 1, true, 3.0},
        {"negative times", {-3, -2, -1}, {10, 8, 2}, 5, 1, true, -1.5},
        // The old failure value is a time like any other.
        {"a time of exactly -1", {-3, -2, -1}, {10, 8, 5}, 5, 1, true, -1.0},
        {"NaN counts as below", {1, 2}, {10, nan}, 5, 1, true, nan},
        {"never comes down", {1, 2, 3}, {10, 8, 6}, 5, 1, true, std::nullopt},
        {"backward never comes down", {1, 2, 3}, {10, 8, 6}, 5, 3, false, std::nullopt},
        {"start unreadable", {1, 2, 3}, {10, 8, 2}, 5, 4, true, std::nullopt},
        {"start at step 0", {1, 2, 3}, {10, 8, 2}, 5, 0, true, std::nullopt},
        {"GetValueType", {1, 2, 3}, {10, 8, 2}, 5, 1, true, std::nullopt, Fault{Op::GetValueType}},
        {"GetTimeType", {1, 2, 3}, {10, 8, 2}, 5, 1, true, std::nullopt, Fault{Op::GetTimeType}},
        {"time below", {1, 2, 3}, {10, 8, 2}, 5, 1, true, std::nullopt, Fault{Op::GetTime, 3}},
        {"time above", {1, 2, 3}, {10, 8, 2}, 5, 1, true, std::nullopt, Fault{Op::GetTime, 2}},
        {"time of the equal step", {1, 2, 3}, {10, 5, 0}, 5, 2, true, std::nullopt, Fault{Op::GetTime, 2}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        Series series(c.times, c.values);
        if (c.fault)
            series.library.fail(c.fault->op, injected, "", c.fault->step, c.fault->occurrence);
        const long references = series.library.outstandingReferences();
        // The start index is used as it stands, so rows can begin at step 0 or past the end and
        // expect the refused read to give an empty result.
        const std::optional<double> time =
            OnSources([&](const auto& source) { return LevelCrossingTime(source, c.level, c.startIndex, c.forward); },
                      ComSeries{series.item.get(), series.axis.get()});
        EXPECT_EQ(references, series.library.outstandingReferences());
        // Stops the test on a mismatch, because the next check reads both optionals and reading an
        // empty one is undefined.
        ASSERT_EQ(c.time.has_value(), time.has_value());
        if (c.time)
            ExpectNumber(*c.time, *time);
    }
}

// A step equal to the level ends the search with that step's time and no further read.
TEST(LevelCrossingTime, StopsAtTheFirstMeeting)
{
    SKIP_ON_THE_BLOCK_PATH();
    // The search starts on the step that equals the level, so neither neighbour may be touched and
    // a single time is enough. Walking backward must make no difference to that.
    Series series({1, 2, 3}, {10, 5, 0});
    EXPECT_EQ(2.0, OnSources([](const auto& source) { return LevelCrossingTime(source, 5, 2, false); },
                             ComSeries{series.item.get(), series.axis.get()}));
    const std::vector<std::string> expected{"GetValueType(q)", "GetTimeType()", "GetValue(q,2)", "GetTime(2)"};
    EXPECT_EQ(expected, series.library.trace());
}

}  // namespace

namespace {

// An item and axis that serve every step from 1 on, as a library might that never refuses a read.
class EndlessSeries final : public ITSItem, public ITSTimeAxis {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts suffice because the object lives on the test's stack and is never freed through
    // its interfaces.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // The comma expression stores the result and then returns S_OK. The same form serves the other
    // one-line getters here.
    HRESULT STDMETHODCALLTYPE GetItemInfo(LONG* info) override { return *info = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetValueType(LONG* valueType) override { return *valueType = TSValueDouble, S_OK; }
    HRESULT STDMETHODCALLTYPE GetItemTime(VARIANT* time) override { return *time = TimeRecord(0), S_OK; }
    // The value stays at 10 for every step, so a search for level 5 never meets it and only the
    // end of the step range can stop the scan. Reads are counted even when refused, so the totals
    // show each attempt.
    HRESULT STDMETHODCALLTYPE GetValue(LONG step, VARIANT* value) override
    {
        ++reads;
        lastStep = step;
        *value = R8(10.0);
        return step >= 1 ? S_OK : DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
    // The largest 32-bit LONG, in keeping with a series that has no reachable end.
    HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override { return *count = 0x7FFFFFFF, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTimeType(LONG* timeType) override { return *timeType = TSTimeNumber, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTime(LONG step, VARIANT* time) override
    {
        *time = TimeRecord(step);
        return S_OK;
    }
    long reads = 0;
    LONG lastStep = 0;
};

// A scan that runs until a read fails stops at the largest step index instead of stepping past it
// (a signed overflow, which the sanitizers would report), even when no read ever fails.
TEST(Crossings, ScansStopAtTheLargestStep)
{
    EndlessSeries series;
    const LONG last = std::numeric_limits<LONG>::max();
    // The same object is passed as the item and as the axis. Starting three below the maximum, the
    // scan reads last - 3, last - 2, last - 1 and last, which makes four reads. It must then give
    // up without computing last + 1.
    EXPECT_EQ(std::nullopt, LevelCrossingTime(ComSeries{&series, &series}, 5, last - 3, true));
    EXPECT_EQ(4, series.reads);
    // Together with the count, this shows that the scan reached the final step and did not stop
    // short of it.
    EXPECT_EQ(last, series.lastStep);
}

}  // namespace
