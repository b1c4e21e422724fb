// Rising and falling limb slopes through a Coskelan object over the scripted library.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "component/oskelan.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/allocations.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/variants.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;

using LimbMethod = HRESULT (STDMETHODCALLTYPE Ioskelan::*)(VARIANT, double*, double*);
struct Limb {
    const char* name;
    LimbMethod method;
};
const Limb rising{"SlopeOfTSRisingLimb", &Ioskelan::SlopeOfTSRisingLimb};
const Limb falling{"SlopeOfTSFallingLimb", &Ioskelan::SlopeOfTSFallingLimb};

// The worked series: one peak at step 4 for minThreshold 1 and maxThreshold 5.
const std::vector<double> workedTimes{1, 2, 3, 4, 5, 6};
const std::vector<double> workedValues{0, 3, 6, 9, 4, 0};

struct Slopes {
    HRESULT hr;
    double first = unwritten;
    double second = unwritten;
};

// Item 1 of the library is "other", which the object's selectors name and which must not be used;
// the limb is item 2, "q", named by the call's own selector.
struct LimbFixture {
    LimbFixture(const std::vector<double>& times, const std::vector<double>& values, double minThreshold = 1,
                double maxThreshold = 5, LONG timeType = TSTimeNumber)
    {
        library.setTimeAxis(times, timeType);
        library.addItem("other", std::vector<double>(times.size(), 100.0));
        library.addItem("q", values);
        object = NewObject(library);
        EXPECT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_minThreshold(minThreshold));
        EXPECT_HR(S_OK, object->put_maxThreshold(maxThreshold));
    }
    // failingAllocation: the method's allocation that runs out of memory (0: none).
    Slopes slopes(const Limb& limb, long failingAllocation = 0)
    {
        SCOPED_TRACE(limb.name);
        CallWatch watch(library);
        Slopes result{S_OK};
        const VARIANT item = Index(2);
        if (failingAllocation) {
            const FailingAllocation allocation(failingAllocation);
            result.hr = (object.get()->*limb.method)(item, &result.first, &result.second);
            EXPECT_TRUE(allocation.failed());
        } else {
            result.hr = (object.get()->*limb.method)(item, &result.first, &result.second);
        }
        return result;
    }
    ScriptedLibrary library;
    ComPtr<Ioskelan> object;
};

void ExpectSlopes(const Slopes& expected, const Slopes& actual, double tolerance = 1e-12)
{
    EXPECT_HR(expected.hr, actual.hr);
    if (FAILED(expected.hr)) {
        EXPECT_EQ(unwritten, actual.first) << "firstSlope written on failure";
        EXPECT_EQ(unwritten, actual.second) << "secondSlope written on failure";
        return;
    }
    ExpectNumber(expected.first, actual.first, tolerance);
    ExpectNumber(expected.second, actual.second, tolerance);
}

std::vector<double> Shifted(const std::vector<double>& times, double by)
{
    std::vector<double> shifted;
    for (double time : times)
        shifted.push_back(time + by);
    return shifted;
}

struct SlopeCase {
    const char* what;
    std::vector<double> times;
    std::vector<double> values;
    Slopes rising;
    Slopes falling;
    double minThreshold = 1;
    double maxThreshold = 5;
    LONG timeType = TSTimeNumber;
    double tolerance = 1e-12;
};

TEST(LimbSlopes, Series)
{
    // Rising: foot 4/3 at 1, thirds 11/3 and 19/3 met at 20/9 and 28/9. Falling: foot 5.75 at 1,
    // thirds 19/3 and 11/3 met at 68/15 and 61/12.
    const Slopes workedRising{S_OK, 3, 3};
    const Slopes workedFalling{S_OK, -160.0 / 33, -4};
    // Two humps: the first one's rise, the second one's fall. The second is twice as high: its foot
    // 11.875, its thirds 37/3 and 20/3 met at 317/30 and 67/6.
    const std::vector<double> twoPeaks{0, 3, 6, 9, 4, 0, 0, 6, 12, 18, 8, 0};
    std::vector<double> twoPeakTimes;
    for (int i = 1; i <= 12; ++i)
        twoPeakTimes.push_back(i);
    const SlopeCase cases[] = {
        {"worked series", workedTimes, workedValues, workedRising, workedFalling},
        // Times near 45000 a few units apart cost some four digits in the differences.
        {"date axis", Shifted(workedTimes, 45000), workedValues, workedRising, workedFalling, 1, 5, TSTimeDate, 1e-9},
        // Level times before 0 are times like any other.
        {"negative times", Shifted(workedTimes, -10), workedValues, workedRising, workedFalling},
        {"several peaks: the earliest rises, the latest falls", twoPeakTimes, twoPeaks, workedRising,
         {S_OK, -85.0 / 9, -8}},
        // Feet 8/3 and 4.8 at 5, thirds met at 28/9 and 32/9, 64/15 and 68/15.
        {"maxThreshold equal to minThreshold", workedTimes, workedValues, workedRising, {S_OK, -5, -5}, 5, 5},
        // Levels met exactly at steps take their times: the feet at steps 1 and 5 (level 0), the
        // thirds 3 and 6 at steps 2 and 3 (the first at time -1).
        {"levels met at steps", {-2, -1, 0, 1, 2}, {0, 3, 6, 9, 0}, {S_OK, 3, 3}, {S_OK, -9, -9}, 0, 5},
        {"never above maxThreshold", workedTimes, {0, 3, 5, 4, 2, 0}, {E_FAIL}, {E_FAIL}},
        // The falling foot is the last fall, but peak detection needs a rise too.
        {"never crosses nor rises", {1, 2, 3}, {9, 8, 7}, {E_FAIL}, {E_FAIL}},
        // A repeated time: the peak at the foot's time, or two level times equal.
        {"peak at the foot's time", {1, 1, 2}, {0, 9, 0}, {E_FAIL}, {S_OK, -9, -9}},
        {"peak at the falling foot's time", {1, 2, 2}, {0, 9, 0}, {S_OK, 9, 9}, {E_FAIL}},
        {"one third at the foot's time", {2, 2, 3, 4, 5}, {0, 3, 6, 9, 0}, {E_UNEXPECTED}, {S_OK, -9, -9}, 0, 5},
        {"two level times equal", {1, 2, 2, 4, 5}, {0, 3, 6, 9, 0}, {E_UNEXPECTED}, {S_OK, -9, -9}, 0, 5},
        {"falling: two level times equal", {1, 2, 3, 4, 4, 5}, {0, 9, 6, 3, 0, 0}, {S_OK, 9, 9}, {E_UNEXPECTED}, 0,
         5},
        {"no values", workedTimes, {}, {E_INVALIDARG}, {E_INVALIDARG}},
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(c.what);
        LimbFixture fixture(c.times, c.values, c.minThreshold, c.maxThreshold, c.timeType);
        ExpectSlopes(c.rising, fixture.slopes(rising), c.tolerance);
        ExpectSlopes(c.falling, fixture.slopes(falling), c.tolerance);
    }
}

// The checks come first: the pointers in parameter order before the container is touched, then the
// container and the thresholds, then an axis without steps before any crossing search.
TEST(LimbSlopes, Checks)
{
    for (const Limb& limb : {rising, falling}) {
        SCOPED_TRACE(limb.name);
        ComPtr<Ioskelan> unconnected;
        ASSERT_HR(S_OK, CreateOskelan(unconnected.put()));
        double slope = unwritten;
        EXPECT_HR(E_POINTER, (unconnected.get()->*limb.method)(Index(2), nullptr, &slope));
        EXPECT_HR(E_POINTER, (unconnected.get()->*limb.method)(Index(2), &slope, nullptr));
        EXPECT_EQ(unwritten, slope);

        LimbFixture fixture(workedTimes, workedValues);
        {
            CallWatch watch(fixture.library);
            EXPECT_HR(E_POINTER, (fixture.object.get()->*limb.method)(Index(2), &slope, nullptr));
            EXPECT_TRUE(fixture.library.trace().empty());
        }
        ComPtr<Ioskelan> unset;
        ASSERT_HR(S_OK, CreateOskelan(unset.put()));
        ASSERT_HR(S_OK, unset->put_TSObject(fixture.library.container()));
        Slopes slopes{S_OK};
        EXPECT_HR(E_INVALIDARG, (unset.get()->*limb.method)(Index(2), &slopes.first, &slopes.second));
        ASSERT_HR(S_OK, unset->put_minThreshold(1));
        EXPECT_HR(E_INVALIDARG, (unset.get()->*limb.method)(Index(2), &slopes.first, &slopes.second));
        ASSERT_HR(S_OK, unset->put_maxThreshold(0.5));
        EXPECT_HR(E_INVALIDARG, (unset.get()->*limb.method)(Index(2), &slopes.first, &slopes.second));
        EXPECT_EQ(unwritten, slopes.first);

        fixture.library.setCount(0);
        ExpectSlopes({E_INVALIDARG}, fixture.slopes(limb));
        EXPECT_EQ(0, fixture.library.calls(Op::GetValue));
    }
}

// The opening calls in their order, then the foot, the peaks, the peak itself and the level times.
TEST(LimbSlopes, OpeningCalls)
{
    LimbFixture fixture(workedTimes, workedValues);
    ExpectSlopes({S_OK, 3, 3}, fixture.slopes(rising));
    const std::vector<std::string>& trace = fixture.library.trace();
    const std::vector<std::string> opening{"GetItem(2)",   "GetValueType(q)", "GetItemInfo(q)",
                                           "GetTimeAxis()", "GetTimeType()",   "GetCount()"};
    ASSERT_GE(trace.size(), opening.size());
    EXPECT_EQ(opening, std::vector<std::string>(trace.begin(), trace.begin() + LONG(opening.size())));
    // The method's own reads of the peak, value then time, and none of another item.
    EXPECT_EQ(0, fixture.library.calls(Op::GetValue, "other"));
    EXPECT_EQ(7, fixture.library.calls(Op::GetValueType));
}

struct FaultCase {
    const char* what;
    Op op;
    LONG step;
    int occurrence;
    HRESULT rising;
    HRESULT falling;
};

// Each failing library call, with what each method returns for it; both slopes stay untouched.
TEST(LimbSlopes, LibraryFailures)
{
    // The worked series' calls. GetValueType: the method's own, then the crossing search's (the
    // foot), peak detection's own and its two searches', then one per level time. Step 4 is the
    // peak: its value is read by the scan and again by the method, its time only by the method.
    const FaultCase cases[] = {
        {"GetItem", Op::GetItem, 0, 1, injected, injected},
        {"GetValueType", Op::GetValueType, 0, 1, injected, injected},
        {"GetItemInfo", Op::GetItemInfo, 0, 1, injected, injected},
        {"GetTimeAxis", Op::GetTimeAxis, 0, 1, injected, injected},
        {"GetTimeType", Op::GetTimeType, 0, 1, injected, injected},
        {"GetCount", Op::GetCount, 0, 1, injected, injected},
        {"the foot's search", Op::GetValueType, 0, 2, injected, injected},
        // The first read of a foot's starting step: the other method's first read of it is peak
        // detection's, which then finds no peak.
        {"step 1", Op::GetValue, 1, 1, E_INVALIDARG, E_FAIL},
        {"step 6", Op::GetValue, 6, 1, E_FAIL, E_INVALIDARG},
        {"peak detection", Op::GetValueType, 0, 3, E_FAIL, E_FAIL},
        {"the peak's time", Op::GetTime, 4, 1, injected, injected},
        {"the peak's value read again", Op::GetValue, 4, 2, injected, injected},
        {"the first level time", Op::GetValueType, 0, 6, E_FAIL, E_FAIL},
        {"the second level time", Op::GetValueType, 0, 7, E_FAIL, E_FAIL},
    };
    for (const FaultCase& c : cases) {
        if (!RunsOnThisPath(c.op, c.occurrence))
            continue;
        SCOPED_TRACE(c.what);
        for (const auto& [limb, hr] : {std::pair{rising, c.rising}, std::pair{falling, c.falling}}) {
            LimbFixture fixture(workedTimes, workedValues);
            fixture.library.fail(c.op, injected, "", c.step, c.occurrence);
            const Slopes slopes = fixture.slopes(limb);
            EXPECT_HR(hr, slopes.hr) << limb.name;
            if (FAILED(hr)) {
                EXPECT_EQ(unwritten, slopes.first) << limb.name;
                EXPECT_EQ(unwritten, slopes.second) << limb.name;
            }
        }
    }
}

// Running out of memory while the peaks are listed gives E_OUTOFMEMORY, and releases everything;
// so does a library call that throws.
TEST(LimbSlopes, OutOfMemory)
{
    for (const Limb& limb : {rising, falling}) {
        SCOPED_TRACE(limb.name);
        {
            LimbFixture fixture(workedTimes, workedValues);
            ExpectSlopes({E_OUTOFMEMORY}, fixture.slopes(limb, 1));
        }
        {
            LimbFixture fixture(workedTimes, workedValues);
            fixture.library.throwOn(Op::GetValueType, "q", 0, 3);
            ExpectSlopes({E_OUTOFMEMORY}, fixture.slopes(limb));
        }
    }
}

}  // namespace
