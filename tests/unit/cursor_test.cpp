// Cursors over the scripted library, read in blocks, through views and value by value: the same
// answers and codes on every path, and blocks that stay within their capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/comptr.h"
#include "tsaccess/cursor.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/variants.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;
using Reading = ScriptedLibrary::Reading;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What one read gave: its code and, on success, the value.
struct Read {
    HRESULT hr;
    double value;
};

bool operator==(const Read& a, const Read& b)
{
    if (a.hr != b.hr)
        return false;
    return FAILED(a.hr) || a.value == b.value || (std::isnan(a.value) && std::isnan(b.value));
}

std::ostream& operator<<(std::ostream& out, const Read& read)
{
    return out << Hex(read.hr) << " " << read.value;
}

std::vector<LONG> Forward(LONG first, LONG last)
{
    std::vector<LONG> steps;
    for (LONG step = first; step <= last; ++step)
        steps.push_back(step);
    return steps;
}

std::vector<LONG> Backward(LONG first, LONG last)
{
    std::vector<LONG> steps = Forward(first, last);
    std::reverse(steps.begin(), steps.end());
    return steps;
}

struct PatternCase {
    const char* what;
    std::vector<LONG> steps;
};

// A series of 1,300 values (more than two full blocks) of one item, with NaN and infinities in it.
std::vector<double> LongSeries()
{
    std::vector<double> values;
    for (int i = 1; i <= 1300; ++i)
        values.push_back(i % 97 == 0 ? nan : i % 89 == 0 ? -std::numeric_limits<double>::infinity() : 0.5 * i);
    return values;
}

// The reads of steps through a value cursor over item "q" and a time cursor over the axis, on the
// path that the library offers; faults as the library was told.
std::vector<Read> ReadAll(ScriptedLibrary& library, const std::vector<LONG>& steps, bool times)
{
    ComPtr<ITSItem> item;
    ComPtr<ITSTimeAxis> axis;
    EXPECT_HR(S_OK, library.container()->GetItem(Index(1), item.put()));
    EXPECT_HR(S_OK, library.container()->GetTimeAxis(axis.put()));
    library.clearTrace();
    const long references = library.outstandingReferences();
    std::vector<Read> reads;
    {
        VariantOwner record;
        ValueCursor values(item.get(), record.get());
        TimeCursor axisTimes(axis.get(), record.get());
        EXPECT_EQ(library.offersBlocks(), times ? axisTimes.readsInBlocks() : values.readsInBlocks());
        EXPECT_HR(S_OK, times ? axisTimes.askType() : values.askType());
        for (LONG step : steps) {
            Read read{S_OK, unwritten};
            read.hr = times ? axisTimes.read(step, &read.value) : values.read(step, &read.value);
            reads.push_back(read);
        }
    }
    EXPECT_EQ(references, library.outstandingReferences());
    return reads;
}

struct Fault {
    Op op;
    LONG step;
};

// Every pattern of reads gives the same codes and values on both paths, with faults that hold for
// every read of a step.
TEST(Cursor, SameAnswersOnBothPaths)
{
    const PatternCase patterns[] = {
        {"forward to the end", Forward(1, 1302)},
        {"backward to step 0", Backward(0, 1300)},
        {"backward from past the end", Backward(1200, 1305)},
        {"forward and back again", [] {
             std::vector<LONG> steps = Forward(1, 700);
             const std::vector<LONG> back = Backward(1, 699);
             steps.insert(steps.end(), back.begin(), back.end());
             return steps;
         }()},
        {"scattered", {5, 900, 3, 3, 1300, 1301, 0, -1, 77, 1024, 513, 512, 514}},
        {"below step 1", {0, -5, std::numeric_limits<LONG>::min(), 1}},
    };
    const std::vector<double> values = LongSeries();
    std::vector<double> times;
    for (size_t i = 0; i < values.size(); ++i)
        times.push_back(-40.0 + 0.25 * double(i));
    const std::vector<std::optional<Fault>> faults = {
        std::nullopt, Fault{Op::GetValue, 600}, Fault{Op::GetTime, 3}, Fault{Op::GetValue, 1}};
    for (const PatternCase& pattern : patterns) {
        for (const auto& fault : faults) {
            for (const bool readTimes : {false, true}) {
                SCOPED_TRACE(std::string(pattern.what) + (readTimes ? ", times" : ", values") +
                             (fault ? ", fault at " + std::to_string(fault->step) : ""));
                std::vector<Read> answers[3];
                for (const Reading reading : {Reading::ValueByValue, Reading::Blocks, Reading::Views}) {
                    ScriptedLibrary library;
                    library.offerReading(reading);
                    library.setTimeAxis(times);
                    library.addItem("q", values, TSValueFloat);
                    if (fault)
                        library.fail(fault->op, injected, "", fault->step);
                    answers[int(reading)] = ReadAll(library, pattern.steps, readTimes);
                }
                EXPECT_EQ(answers[0], answers[1]) << "in blocks";
                EXPECT_EQ(answers[0], answers[2]) << "through views";
            }
        }
    }
}

// Value by value, the cursor makes exactly the reads asked for, into one record.
TEST(Cursor, ValueByValueReadsAsAsked)
{
    ScriptedLibrary library;
    library.offerBlocks(false);
    library.setTimeAxis({1, 2, 3});
    library.addItem("q", {1, 2, 3});
    library.clearTrace();
    ReadAll(library, {2, 3, 4, 1, 1}, false);
    const std::vector<std::string> expected{"GetValueType(q)", "GetValue(q,2)", "GetValue(q,3)", "GetValue(q,4)",
                                            "GetValue(q,1)",   "GetValue(q,1)"};
    EXPECT_EQ(expected, library.trace());
}

// The blocks of a scan: a read that is not next to the block fetches one step, a scan's blocks
// double while it goes on, up to the capacity, in either direction; the step after a block's end
// gives its code without another call.
TEST(Cursor, BlocksGrowWithAScan)
{
    ScriptedLibrary library;
    library.offerBlocks(true);
    std::vector<double> values(2000, 1.0);
    library.setTimeAxis(std::vector<double>(2000, 0.0));
    library.addItem("q", values);

    library.clearTrace();
    std::vector<LONG> steps = Forward(1, 2001);
    steps.push_back(2001);
    const std::vector<Read> reads = ReadAll(library, steps, false);
    EXPECT_HR(outOfRange, reads[2000].hr);
    EXPECT_HR(outOfRange, reads[2001].hr);
    std::vector<std::string> expected{"GetValueType(q)"};
    LONG first = 1;
    for (LONG size : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 512}) {
        expected.push_back("ReadValues(q," + std::to_string(first) + "," + std::to_string(size) + ")");
        first += size;
    }
    // The last block stops short at step 2001, whose code both later reads of it get.
    EXPECT_EQ(expected, library.trace());

    library.clearTrace();
    ReadAll(library, Backward(1, 20), false);
    const std::vector<std::string> backward{"GetValueType(q)", "ReadValues(q,20,1)", "ReadValues(q,18,2)",
                                            "ReadValues(q,14,4)", "ReadValues(q,6,8)", "ReadValues(q,1,5)"};
    EXPECT_EQ(backward, library.trace());

    library.clearTrace();
    ReadAll(library, {500, 10, 1999}, false);
    const std::vector<std::string> scattered{"GetValueType(q)", "ReadValues(q,500,1)", "ReadValues(q,10,1)",
                                             "ReadValues(q,1999,1)"};
    EXPECT_EQ(scattered, library.trace());
}

// A library that shows its doubles serves a whole scan with one view; a step past its end, or one
// that the view stops before, is read in a block.
TEST(Cursor, ViewsServeWithoutCopies)
{
    ScriptedLibrary library;
    library.offerReading(Reading::Views);
    library.setTimeAxis(std::vector<double>(2000, 0.0));
    library.addItem("q", std::vector<double>(2000, 1.0));
    std::vector<LONG> steps = Forward(1, 2001);
    const std::vector<LONG> back = Backward(1, 2000);
    steps.insert(steps.end(), back.begin(), back.end());
    ReadAll(library, steps, false);
    const std::vector<std::string> whole{"GetValueType(q)", "ViewValues(q,1)", "ReadValues(q,2001,1)"};
    EXPECT_EQ(whole, library.trace());

    library.fail(Op::GetValue, injected, "q", 600);
    const std::vector<Read> reads = ReadAll(library, Forward(598, 603), false);
    EXPECT_EQ((Read{S_OK, 1}), reads[1]);
    EXPECT_HR(injected, reads[2].hr);
    EXPECT_EQ((Read{S_OK, 1}), reads[3]);
    const std::vector<std::string> stopped{"GetValueType(q)", "ViewValues(q,1)", "ReadValues(q,600,1)",
                                           "ReadValues(q,601,1)", "ReadValues(q,602,2)"};
    EXPECT_EQ(stopped, library.trace());
}

// A block that ends early with the library's code, a block read that fails as a whole, and a
// library that stops short without saying why.
TEST(Cursor, BlockFailures)
{
    {
        ScriptedLibrary library;
        library.offerBlocks(true);
        library.setTimeAxis(std::vector<double>(10, 0.0));
        library.addItem("q", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        library.fail(Op::GetValue, injected, "q", 6);
        const std::vector<Read> reads = ReadAll(library, Forward(1, 8), false);
        for (LONG step = 1; step <= 5; ++step)
            EXPECT_EQ((Read{S_OK, double(step)}), reads[size_t(step - 1)]);
        EXPECT_HR(injected, reads[5].hr);
        EXPECT_EQ(unwritten, reads[5].value);
    }
    {
        ScriptedLibrary library;
        library.offerBlocks(true);
        library.setTimeAxis(std::vector<double>(10, 0.0));
        library.addItem("q", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        library.fail(Op::ReadValues, injected, "", 0, 2);
        const std::vector<Read> reads = ReadAll(library, {1, 2, 3, 4}, false);
        EXPECT_EQ((Read{S_OK, 1}), reads[0]);
        EXPECT_HR(injected, reads[1].hr);
        // The failing block's first step keeps its code; the next read fetches anew.
        EXPECT_EQ((Read{S_OK, 3}), reads[2]);
        EXPECT_EQ((Read{S_OK, 4}), reads[3]);
    }
}

}  // namespace
