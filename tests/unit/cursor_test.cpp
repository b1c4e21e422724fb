// Cursors over the scripted library and over tsstore, read in blocks and value by value: the same
// answers and codes on both paths, blocks that stay within their capacity, and the block reads of
// tsstore decoding as GetValue and GetTime records decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/comptr.h"
#include "tsaccess/cursor.h"
#include "tsstore/container.h"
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
        EXPECT_EQ(library.offersBlocks(), times ? axisTimes.blocks() : values.blocks());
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

// ---- tsstore's block reads ---------------------------------------------------------------------

SAFEARRAY* Doubles(const std::vector<double>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
    return array;
}

// Every value type and a date axis: the blocks hold what GetValue's and GetTime's records decode to.
TEST(TSStoreBlocks, DecodeAsTheRecords)
{
    ComPtr<ITSObject> container;
    ASSERT_HR(S_OK, CreateTSContainer(container.put()));
    VARIANT times;
    VariantInit(&times);
    times.vt = VT_ARRAY | VT_R8;
    times.parray = Doubles({45000.25, 45000.5, 45001, 45002});
    ASSERT_HR(S_OK, container->SetTimeAxis(times, TSTimeDate));
    VariantClear(&times);
    const std::vector<double> numbers{-3, 0, 100, 120};
    for (LONG valueType = TSValueFloat; valueType <= TSValueUInt16; ++valueType) {
        std::vector<double> values = numbers;
        if (valueType == TSValueUInt32 || valueType == TSValueUInt16)
            values[0] = 3;
        VARIANT array;
        VariantInit(&array);
        array.vt = VT_ARRAY | VT_R8;
        array.parray = Doubles(values);
        const OLECHAR letter[] = {OLECHAR('a' + valueType), 0};
        BSTR name = SysAllocString(letter);
        LONG index = 0;
        ASSERT_HR(S_OK, container->AddItem(name, array, valueType, &index));
        SysFreeString(name);
        VariantClear(&array);
    }
    for (LONG index = 1; index <= 7; ++index) {
        SCOPED_TRACE(index);
        ComPtr<ITSItem> item;
        ASSERT_HR(S_OK, container->GetItem(Index(index), item.put()));
        ComPtr<ITSValueBlocks> blocks;
        ASSERT_HR(S_OK, item.queryInterface(IID_ITSValueBlocks, blocks));
        LONG valueType = 0;
        ASSERT_HR(S_OK, item->GetValueType(&valueType));
        double block[6];
        LONG served = -1;
        EXPECT_HR(DISP_E_BADINDEX, blocks->ReadValues(2, 6, block, &served));
        ASSERT_EQ(3, served);
        for (LONG step = 2; step <= 4; ++step) {
            VariantOwner record;
            ASSERT_HR(S_OK, item->GetValue(step, record.get()));
            EXPECT_EQ(ValueAsDouble(*record.get(), valueType), block[step - 2]);
        }
        EXPECT_HR(S_OK, blocks->ReadValues(1, 4, block, &served));
        EXPECT_EQ(4, served);
        // Only doubles are shown as they are held; the others are decoded into a block.
        const double* view = nullptr;
        LONG available = -1;
        if (valueType == TSValueDouble) {
            EXPECT_HR(S_OK, blocks->ViewValues(2, &view, &available));
            ASSERT_EQ(3, available);
            EXPECT_EQ((std::vector<double>{0, 100, 120}), std::vector<double>(view, view + 3));
        } else {
            EXPECT_HR(E_NOTIMPL, blocks->ViewValues(2, &view, &available));
            EXPECT_EQ(nullptr, view);
            EXPECT_EQ(0, available);
        }
    }

    ComPtr<ITSTimeAxis> axis;
    ASSERT_HR(S_OK, container->GetTimeAxis(axis.put()));
    ComPtr<ITSTimeBlocks> timeBlocks;
    ASSERT_HR(S_OK, axis.queryInterface(IID_ITSTimeBlocks, timeBlocks));
    double block[4];
    LONG served = -1;
    EXPECT_HR(S_OK, timeBlocks->ReadTimes(1, 4, block, &served));
    EXPECT_EQ(4, served);
    for (LONG step = 1; step <= 4; ++step) {
        VariantOwner record;
        ASSERT_HR(S_OK, axis->GetTime(step, record.get()));
        EXPECT_EQ(TimeAsDouble(*record.get(), TSTimeDate), block[step - 1]);
    }
    const double* view = nullptr;
    LONG available = -1;
    EXPECT_HR(S_OK, timeBlocks->ViewTimes(1, &view, &available));
    ASSERT_EQ(4, available);
    EXPECT_EQ(std::vector<double>(block, block + 4), std::vector<double>(view, view + 4));
}

// Steps outside the series stop a block with GetValue's code; the count and the pointers are
// checked; a block past the largest step stops there without overflowing.
TEST(TSStoreBlocks, Refusals)
{
    ComPtr<ITSObject> container;
    ASSERT_HR(S_OK, CreateTSContainer(container.put()));
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_R8;
    array.parray = Doubles({1, 2, 3});
    BSTR name = SysAllocString(OLESTR("q"));
    LONG index = 0;
    ASSERT_HR(S_OK, container->AddItem(name, array, TSValueDouble, &index));
    SysFreeString(name);
    VariantClear(&array);
    ComPtr<ITSItem> item;
    ASSERT_HR(S_OK, container->GetItem(Index(1), item.put()));
    ComPtr<ITSValueBlocks> blocks;
    ASSERT_HR(S_OK, item.queryInterface(IID_ITSValueBlocks, blocks));
    double block[4] = {};
    LONG served = -1;
    const struct {
        LONG first;
        LONG count;
        HRESULT hr;
        LONG served;
    } cases[] = {
        {0, 2, DISP_E_BADINDEX, 0},
        {-7, 1, DISP_E_BADINDEX, 0},
        {3, 2, DISP_E_BADINDEX, 1},
        {4, 1, DISP_E_BADINDEX, 0},
        {std::numeric_limits<LONG>::max(), 4, DISP_E_BADINDEX, 0},
        {1, 0, E_INVALIDARG, 0},
        {1, -1, E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_HR(c.hr, blocks->ReadValues(c.first, c.count, block, &served));
        EXPECT_EQ(c.served, served);
    }
    EXPECT_HR(E_POINTER, blocks->ReadValues(1, 1, nullptr, &served));
    EXPECT_HR(E_POINTER, blocks->ReadValues(1, 1, block, nullptr));
    const double* view = block;
    LONG available = -1;
    for (const LONG first : {0, 4, -3}) {
        EXPECT_HR(DISP_E_BADINDEX, blocks->ViewValues(first, &view, &available));
        EXPECT_EQ(nullptr, view);
        EXPECT_EQ(0, available);
    }
    EXPECT_HR(E_POINTER, blocks->ViewValues(1, nullptr, &available));
    EXPECT_HR(E_POINTER, blocks->ViewValues(1, &view, nullptr));
}

}  // namespace
