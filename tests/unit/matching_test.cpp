// Peak matching against the scripted library's time axis.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/matching.h"
#include "component/measure_steps.h"
#include "tsaccess/com_series.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;

struct MatchCase {
    const char* what;
    PeakIndexList otherPeaks;
    LONG peakIndex;
    LONG match;
    int timeReads;  // GetTime calls made
    std::vector<double> times = {};  // t(k) = k unless given
    LONG timeType = TSTimeNumber;
    std::optional<Op> failing = {};
    int failingCall = 0;  // which call of that operation fails (0: every one)
};

TEST(NearestPeak, Matches)
{
    const MatchCase cases[] = {
        {"an exact match reads no time", {3, 10}, 10, 10, 0},
        {"an exact match when every time read would fail", {3, 10}, 10, 10, 0, {}, TSTimeNumber, Op::GetTime},
        {"the lower neighbour is nearer", {3, 10}, 6, 3, 3},
        {"the higher neighbour is nearer", {3, 10}, 7, 10, 3},
        {"a tie goes to the lower", {4, 8}, 6, 4, 3},
        {"only lower neighbours", {2, 5}, 9, 5, 0},
        {"only higher neighbours", {12, 20}, 9, 12, 0},
        {"an empty list", {}, 9, 0, 0},
        {"many peaks: the nearest of the two neighbours", {1, 4, 9, 15, 22, 30, 41}, 24, 22, 3},
        {"many peaks: the first", {1, 4, 9, 15, 22, 30, 41}, 1, 1, 0},
        {"many peaks: before the first", {5, 9, 15}, 2, 5, 0},
        // Distance is time: 10 - 0 > 12 - 10, so 10 wins although 3 is nearer in steps.
        {"an irregular axis", {3, 10}, 6, 10, 3, {0, 0, 0, 0, 5, 10, 11, 11, 11, 12}},
        // Times that are not numbers: the comparison is false, the higher one wins.
        {"NaN times", {3, 10}, 6, 10, 3, {0, 0, 0, 0, 0, std::nan(""), 0, 0, 0, 0}},
        // A TimeType that decodes nothing makes every time 0.0: a tie.
        {"an undecodable TimeType", {3, 10}, 7, 3, 3, {}, 9},
        {"GetTimeType fails", {3, 10}, 6, 0, 0, {}, TSTimeNumber, Op::GetTimeType},
        {"the lower time fails", {3, 10}, 6, 0, 1, {}, TSTimeNumber, Op::GetTime, 1},
        {"the higher time fails", {3, 10}, 6, 0, 2, {}, TSTimeNumber, Op::GetTime, 2},
        {"the peak's time fails", {3, 10}, 6, 0, 3, {}, TSTimeNumber, Op::GetTime, 3},
    };
    for (const MatchCase& c : cases) {
        if (c.failing && !RunsOnThisPath(*c.failing, c.failingCall))
            continue;
        SCOPED_TRACE(c.what);
        std::vector<double> times = c.times;
        if (times.empty())
            for (int k = 1; k <= 50; ++k)
                times.push_back(k);
        ScriptedLibrary library;
        library.setTimeAxis(times, c.timeType);
        ComPtr<ITSTimeAxis> axis;
        ASSERT_HR(S_OK, library.container()->GetTimeAxis(axis.put()));
        if (c.failing)
            library.fail(*c.failing, injected, "", 0, c.failingCall);
        library.clearTrace();
        const long references = library.outstandingReferences();
        EXPECT_EQ(c.match, OnSources([&](const auto& times) { return NearestPeak(c.peakIndex, c.otherPeaks, times); },
                                     ComSeries{nullptr, axis.get()}));
        EXPECT_EQ(references, library.outstandingReferences());
        // Value by value, each time is one GetTime; a block path serves them with as many calls or
        // fewer (one view serves them all), and with none where no time is read. Over the whole
        // views, the views asked before the kernel (of step 1, and of the step after the last
        // where the first holds them all) are all.
        const int reads = library.calls(Op::GetTime) + library.calls(Op::ReadTimes) + library.calls(Op::ViewTimes);
        if (ReadsWholeViews())
            EXPECT_TRUE(library.calls(Op::ViewTimes) >= 1 && reads <= 2) << reads;
        else if (ReadsInBlocks())
            EXPECT_TRUE(c.timeReads ? reads >= 1 && reads <= c.timeReads : reads == 0) << reads;
        else
            EXPECT_EQ(c.timeReads, reads);
        EXPECT_EQ(c.timeReads ? 1 : c.failing == Op::GetTimeType, library.calls(Op::GetTimeType));
    }
}

// With both neighbours the axis is asked for its TimeType once, then t(lower), t(higher), t(peak).
TEST(NearestPeak, ReadOrder)
{
    SKIP_ON_THE_BLOCK_PATH();
    ScriptedLibrary library;
    library.setTimeAxis({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ComPtr<ITSTimeAxis> axis;
    ASSERT_HR(S_OK, library.container()->GetTimeAxis(axis.put()));
    library.clearTrace();
    EXPECT_EQ(3, NearestPeak(6, {1, 3, 10}, ComSeries{nullptr, axis.get()}));
    const std::vector<std::string> expected{"GetTimeType()", "GetTime(3)", "GetTime(10)", "GetTime(6)"};
    EXPECT_EQ(expected, library.trace());
}

}  // namespace
