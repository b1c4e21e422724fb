// The container's time: the shared axis with its time types, and each item's own time.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/comptr.h"
#include "tsstore/container.h"
#include "tests/support/hresult.h"
#include "tests/support/tsstore_helpers.h"
#include "tests/support/variants.h"

namespace {

using namespace tsstore_test;

// ---- time axis -----------------------------------------------------------------------------------

TEST(TSStoreTimeAxis, TimeTypesGiveDoubleOrDateRecordsAndBadAxesChangeNothing)
{
    // A fresh container still hands out an axis object, so callers get a count of 0 and time type
    // 0 rather than a failure. The container is shared by every step below, and later checks
    // depend on the state earlier ones leave.
    ComPtr<ITSObject> container = NewContainer();
    ComPtr<ITSTimeAxis> initial = AxisOf(container.get());
    EXPECT_EQ(0, AxisCount(initial.get()));
    EXPECT_EQ(0, AxisTimeType(initial.get()));
    VARIANT record = StaleRecord();
    // Steps count from 1, so on an empty axis even the first one is out of range.
    EXPECT_HR(DISP_E_BADINDEX, initial->GetTime(1, &record));

    // Indexed by time type: 0 to 2 give plain doubles, 3 and 4 give dates.
    const VARTYPE tagOfTimeType[] = {VT_R8, VT_R8, VT_R8, VT_DATE, VT_DATE};
    for (LONG timeType = 0; timeType <= 4; ++timeType) {
        SCOPED_TRACE(testing::Message() << "TimeType " << timeType);
        // The element types are mixed on purpose. Step 2 goes in as a date, yet with time type 0
        // it must come back as VT_R8, which shows that the tag follows the axis's time type and
        // not the element.
        Owned times(VariantArray({R8(1.5), Date(2.5), I4(3)}));
        ASSERT_HR(S_OK, container->SetTimeAxis(times.v, timeType));
        ComPtr<ITSTimeAxis> axis = AxisOf(container.get());
        EXPECT_EQ(3, AxisCount(axis.get()));
        EXPECT_EQ(timeType, AxisTimeType(axis.get()));
        // Renewed on each pass, because the 2.5 read on the previous pass would otherwise satisfy
        // the value check even if GetTime wrote nothing.
        record = StaleRecord();
        ASSERT_HR(S_OK, axis->GetTime(2, &record));
        EXPECT_EQ(tagOfTimeType[timeType], record.vt);
        // The OR is 0 only if all three reserved words are 0.
        EXPECT_EQ(0, record.wReserved1 | record.wReserved2 | record.wReserved3);
        // A VARIANT keeps a date as a double in the same union, so dblVal reads the number under
        // either tag.
        EXPECT_EQ(2.5, record.dblVal);
        ExpectSameNumbers({1.5, 2.5, 3}, TimesOf(axis.get()));
    }
    EXPECT_EQ(0, AxisCount(initial.get())) << "an axis handed out keeps its own times";

    BstrOwner text(SysAllocString(OLESTR("2020-01-01")));
    struct Case {
        const char* what;
        std::vector<VARIANT> times;
        LONG timeType;
        HRESULT code;
    };
    // In the gap case a good time comes before the bad one, so an axis filled element by element
    // in place would show up as a changed count.
    const Case cases[] = {
        {"TimeType -1", {R8(1)}, -1, E_INVALIDARG},
        {"TimeType 5", {R8(1)}, 5, E_INVALIDARG},
        {"a gap", {R8(1), Empty()}, 0, DISP_E_TYPEMISMATCH},
        {"a null", {Null(), R8(1)}, 3, DISP_E_TYPEMISMATCH},
        {"a date as text", {Text(nullptr)}, 3, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned times(VariantArray(c.times));
        EXPECT_HR(c.code, container->SetTimeAxis(times.v, c.timeType));
        ComPtr<ITSTimeAxis> axis = AxisOf(container.get());
        // The last pass of the loop above left three times with time type 4, and each refused call
        // must leave exactly that.
        EXPECT_EQ(3, AxisCount(axis.get()));
        EXPECT_EQ(4, AxisTimeType(axis.get()));
    }
    // An argument that is no array at all gives E_INVALIDARG, whereas an array holding an unusable
    // element gives DISP_E_TYPEMISMATCH.
    EXPECT_HR(E_INVALIDARG, container->SetTimeAxis(R8(1.0), 0));
    EXPECT_HR(E_INVALIDARG, container->SetTimeAxis(Text(text.get()), 3));
    EXPECT_HR(E_POINTER, container->GetTimeAxis(nullptr));
}

// ---- item time -----------------------------------------------------------------------------------

TEST(TSStoreItem, ItemTimeIsTheTimeLastSetAsDateOrDouble)
{
    ComPtr<ITSObject> container = ThreeItemContainer();
    // Taken before any time is set and read after each change, so the test also shows that an item
    // already handed out sees later changes made through the container.
    ComPtr<ITSItem> held = ItemByIndex(container.get(), 2);
    VARIANT record = StaleRecord();
    ASSERT_HR(S_OK, held->GetItemTime(&record));
    EXPECT_EQ(VT_R8, record.vt);
    EXPECT_EQ(0.0, record.dblVal);

    BstrOwner b(SysAllocString(OLESTR("b")));
    VARIANT scriptTime = R8(1.5);
    SHORT seven = 7;
    struct Case {
        const char* what;
        VARIANT time;
        VARTYPE tag;
        double expected;
    };
    // Only a date keeps a date tag; the other accepted types become doubles, and references are
    // followed to their value. Currency counts in ten-thousandths, so 25000 is 2.5. That case must
    // stay last, since the refusals below expect 2.5 to remain.
    const Case cases[] = {
        {"a date", Date(40000.25), VT_DATE, 40000.25},
        {"an integer", Scalar<SHORT>(VT_I2, -7), VT_R8, -7.0},
        {"a script variable", ByRef(VT_VARIANT, &scriptTime), VT_R8, 1.5},
        {"a reference to an integer", ByRef(VT_I2, &seven), VT_R8, 7.0},
        {"currency", Currency(25000), VT_R8, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_HR(S_OK, container->SetItemTime(Text(b.get()), c.time));
        record = StaleRecord();
        ASSERT_HR(S_OK, held->GetItemTime(&record));
        EXPECT_EQ(c.tag, record.vt);
        EXPECT_EQ(0, record.wReserved1 | record.wReserved2 | record.wReserved3);
        EXPECT_EQ(c.expected, record.dblVal);
    }

    // Text and booleans are refused rather than converted, although integers and currency are
    // accepted.
    const VARIANT refusedTimes[] = {Empty(), Null(), Text(b.get()), Bool(false)};
    for (const VARIANT& time : refusedTimes) {
        SCOPED_TRACE(testing::Message() << "time of type " << time.vt);
        // The item is chosen by its index here and by its name above; both reach the item in held.
        EXPECT_HR(DISP_E_TYPEMISMATCH, container->SetItemTime(I4(2), time));
        ASSERT_HR(S_OK, held->GetItemTime(&record));
        EXPECT_EQ(2.5, record.dblVal) << "unchanged";
    }
    // Item 1 was never given a time, so it must still have the 0.0 that items of this container
    // start with.
    ComPtr<ITSItem> other = ItemByIndex(container.get(), 1);
    ASSERT_HR(S_OK, other->GetItemTime(&record));
    EXPECT_EQ(0.0, record.dblVal) << "other items keep theirs";
    EXPECT_HR(E_POINTER, held->GetItemTime(nullptr));
}

TEST(TSStoreItem, AnItemAddedBesideAnAxisTakesItsFirstTimeAsItemTime)
{
    struct Case {
        const char* what;
        std::vector<double> times;  // empty: no axis when the item is added
        LONG timeType;
        VARTYPE tag;
        double expected;
    };
    // The expected value is the first time of the axis, and the tag follows its time type: {45292,
    // 45293} with type 3 gives the date 45292. Without an axis the result is the double 0.
    const Case cases[] = {
        {"no axis", {}, 0, VT_R8, 0.0},
        {"numbers", {5, 6, 7}, 0, VT_R8, 5.0},
        {"dates", {45292.0, 45293.0}, 3, VT_DATE, 45292.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITSObject> container = NewContainer();
        // The axis has to be set before the item is added, because the item takes its time at that
        // moment.
        if (!c.times.empty())
            SetAxis(container.get(), c.times, c.timeType);
        // One value beside an axis of up to three times: the item's length need not match the axis
        // for it to take the first time.
        AddDoubles(container.get(), OLESTR("one step"), {4});
        ComPtr<ITSItem> item = ItemByIndex(container.get(), 1);
        VARIANT record = StaleRecord();
        ASSERT_HR(S_OK, item->GetItemTime(&record));
        EXPECT_EQ(c.tag, record.vt);
        EXPECT_EQ(c.expected, record.dblVal);
        // A new axis afterwards leaves the item's time as it is; a given time replaces it.
        SetAxis(container.get(), {100, 101}, 0);
        ASSERT_HR(S_OK, item->GetItemTime(&record));
        EXPECT_EQ(c.expected, record.dblVal);
        // Given as a double, this also replaces the time of the item that started with a date.
        ASSERT_HR(S_OK, container->SetItemTime(I4(1), R8(9.5)));
        ASSERT_HR(S_OK, item->GetItemTime(&record));
        EXPECT_EQ(9.5, record.dblVal);
    }

    // The columns of a CSV file are added beside the file's axis.
    ComPtr<ITSObject> loaded = NewContainer();
    // Axis and item arrive in one call here, and the item must still get the axis's first time, 3,
    // just as when the two are set one after the other.
    ASSERT_HR(S_OK, Concrete(loaded.get()).ReplaceContents({3, 4}, 0, {{OLESTR("q"), {1}}}));
    VARIANT record = StaleRecord();
    ASSERT_HR(S_OK, ItemByIndex(loaded.get(), 1)->GetItemTime(&record));
    EXPECT_EQ(3.0, record.dblVal);
}

}  // namespace
