// References: items and axes outlive their container, replaced ones are freed unless held, and
// every reference handed out comes back.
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

// ---- references ----------------------------------------------------------------------------------

TEST(TSStoreLifetime, ItemsAndAxesOutliveTheirContainerAndEveryReferenceIsReturned)
{
    // The module lock count covers the whole process, so the test compares differences from this
    // starting value and not absolute numbers.
    const LONG baseline = _pAtlModule->GetLockCount();
    ITSObject* container = nullptr;
    ASSERT_HR(S_OK, CreateTSContainer(&container));
    SetAxis(container, {1, 2}, 0);
    AddDoubles(container, OLESTR("first"), {5, 6});
    AddDoubles(container, OLESTR("second"), {7});
    EXPECT_EQ(baseline + 4, _pAtlModule->GetLockCount()) << "container, axis and two items";

    // Raw pointers instead of ComPtr, because the test checks what Release returns and every
    // reference has to be given back by hand.
    ITSItem* item = nullptr;
    ITSItem* again = nullptr;
    ITSTimeAxis* axis = nullptr;
    ASSERT_HR(S_OK, container->GetItem(I4(1), &item));
    ASSERT_HR(S_OK, container->GetItem(I4(1), &again));
    ASSERT_HR(S_OK, container->GetTimeAxis(&axis));
    EXPECT_EQ(2u, again->Release()) << "the container's reference and the first caller's";

    struct Query {
        IUnknown* object;
        const IID* iid;
        HRESULT code;
    };
    const Query queries[] = {
        {container, &IID_ITSObject, S_OK}, {container, &IID_IDispatch, S_OK},
        {container, &IID_IUnknown, S_OK},  {container, &IID_ITSItem, E_NOINTERFACE},
        {item, &IID_ITSItem, S_OK},        {item, &IID_IDispatch, S_OK},
        {item, &IID_ITSTimeAxis, E_NOINTERFACE}, {axis, &IID_ITSTimeAxis, S_OK},
        {axis, &IID_IUnknown, S_OK},       {axis, &IID_ITSObject, E_NOINTERFACE},
    };
    for (const Query& query : queries) {
        // Starts non-null so that a refused query proves it wrote null. An accepted query adds a
        // reference, which is released at once; otherwise the zero counts expected below would not
        // be reached.
        void* found = reinterpret_cast<void*>(1);
        EXPECT_HR(query.code, query.object->QueryInterface(*query.iid, &found));
        if (SUCCEEDED(query.code))
            static_cast<IUnknown*>(found)->Release();
        else
            EXPECT_EQ(nullptr, found);
    }

    // Zero means that the queries left no reference on the container. The first item and the axis
    // are still held by this test, which gives baseline + 2.
    EXPECT_EQ(0u, container->Release());
    EXPECT_EQ(baseline + 2, _pAtlModule->GetLockCount()) << "the other item went with its container";
    VARIANT record;
    ASSERT_HR(S_OK, item->GetValue(2, &record));
    EXPECT_EQ(6.0, record.dblVal);
    ASSERT_HR(S_OK, axis->GetTime(2, &record));
    EXPECT_EQ(2.0, record.dblVal);
    EXPECT_EQ(0u, item->Release());
    EXPECT_EQ(0u, axis->Release());
    EXPECT_EQ(baseline, _pAtlModule->GetLockCount());
}

TEST(TSStoreLifetime, ReplacedAxesAndItemsAreFreedUnlessHeld)
{
    const LONG baseline = _pAtlModule->GetLockCount();
    {
        // The inner scope makes the ComPtrs release their objects before the last count is taken,
        // which has to be back at baseline.
        ComPtr<ITSObject> container = NewContainer();
        SetAxis(container.get(), {1}, 0);
        SetAxis(container.get(), {1, 2}, 0);
        EXPECT_EQ(baseline + 2, _pAtlModule->GetLockCount()) << "the first axis is gone";

        AddDoubles(container.get(), OLESTR("first"), {1});
        AddDoubles(container.get(), OLESTR("second"), {2});
        ComPtr<ITSItem> held = ItemByIndex(container.get(), 2);
        // The container drops both old items, but only the first is freed: four objects remain
        // because held still owns a reference to the second.
        ASSERT_HR(S_OK, Concrete(container.get()).ReplaceContents({1, 2, 3}, 0, {{OLESTR("new"), {4, 5, 6}}}));
        EXPECT_EQ(baseline + 4, _pAtlModule->GetLockCount()) << "container, new axis, new item, held item";
        EXPECT_EQ(OLESTR("second"), NameOf(held.get()));
        EXPECT_EQ(1, ItemCount(container.get()));

        TSContainer& concrete = Concrete(container.get());
        // The refusals cover a duplicate name, an empty name and a TimeType above 4. In the first
        // two the bad name follows a valid item, so a replacement applied piece by piece would
        // show in the counts below.
        EXPECT_HR(E_INVALIDARG, concrete.ReplaceContents({1}, 0, {{OLESTR("x"), {1}}, {OLESTR("x"), {2}}}));
        EXPECT_HR(E_INVALIDARG, concrete.ReplaceContents({1}, 0, {{OLESTR("x"), {1}}, {OLESTR(""), {2}}}));
        EXPECT_HR(E_INVALIDARG, concrete.ReplaceContents({1}, 5, {}));
        EXPECT_EQ(1, ItemCount(container.get())) << "a refused replacement changes nothing";
        EXPECT_EQ(3, AxisCount(AxisOf(container.get()).get()));
        EXPECT_EQ(baseline + 4, _pAtlModule->GetLockCount());
    }
    EXPECT_EQ(baseline, _pAtlModule->GetLockCount());
    EXPECT_HR(E_POINTER, CreateTSContainer(nullptr));
}

}  // namespace
