// The container's error information: a failed LoadCsv leaves the loader's message as the thread's
// error object and a refused selector a sentence of its own; every other failure and every fill
// operation that succeeds clears it. Each call
// starts from a stale error object planted by the test, so that one that is neither replaced nor
// cleared shows. The same cases run natively and on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/comptr.h"
#include "tsstore/container.h"
#include "tests/support/error_info.h"
#include "tests/support/hresult.h"
#include "tests/support/temporary_folder.h"

namespace {

VARIANT Double(double value)
{
    VARIANT variant;
    VariantInit(&variant);
    variant.vt = VT_R8;
    variant.dblVal = value;
    return variant;
}

// A VT_ARRAY|VT_R8 that the caller clears.
VARIANT Doubles(std::initializer_list<double> values)
{
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_R8;
    array.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array.parray, &data))) {
        std::memcpy(data, values.begin(), values.size() * sizeof(double));
        SafeArrayUnaccessData(array.parray);
    }
    return array;
}


class TSStoreErrorInfo : public TemporaryFolder {
protected:
    // Axis {1, 2} of TimeType 0 and the item "Q".
    static ComPtr<ITSObject> FilledContainer()
    {
        ComPtr<ITSObject> container;
        EXPECT_HR(S_OK, CreateTSContainer(container.put()));
        VARIANT times = Doubles({1, 2});
        EXPECT_HR(S_OK, container->SetTimeAxis(times, 0));
        VariantClear(&times);
        VARIANT values = Doubles({1, 2});
        BstrOwner name(SysAllocString(OLESTR("Q")));
        LONG index = 0;
        EXPECT_HR(S_OK, container->AddItem(name.get(), values, 2, &index));
        VariantClear(&values);
        return container;
    }

};

TEST_F(TSStoreErrorInfo, FailedLoadsLeaveTheirMessageAndEveryOtherOutcomeClearsTheErrorObject)
{
    const std::filesystem::path badNumber = write("number.csv", "time,Q\n1,2\n2,abc\n");
    const std::filesystem::path twice = write("twice.csv", "time,Abfluss m\xC2\xB3/s,Abfluss m\xC2\xB3/s\n");
    const std::filesystem::path good = write("good.csv", "time,A,B\n1,2,3\n");
    const std::filesystem::path missing = folder_ / "missing.csv";

    const auto load = [](const std::filesystem::path& path) {
        return [text = Utf16(path)](ITSObject* container) {
            BstrOwner bstrPath(SysAllocStringLen(text.data(), UINT(text.size())));
            return container->LoadCsv(bstrPath.get());
        };
    };
    const auto byName = [](const OLECHAR* name, const std::function<HRESULT(ITSObject*, VARIANT)>& call) {
        return [name, call](ITSObject* container) {
            BstrOwner text(SysAllocString(name));
            VARIANT selector;
            VariantInit(&selector);
            selector.vt = VT_BSTR;
            selector.bstrVal = text.get();
            return call(container, selector);
        };
    };
    const auto addItem = [](const OLECHAR* name, LONG valueType) {
        return [name, valueType](ITSObject* container) {
            BstrOwner text(SysAllocString(name));
            VARIANT values = Doubles({4, 5});
            LONG index = 0;
            const HRESULT hr = container->AddItem(text.get(), values, valueType, &index);
            VariantClear(&values);
            return hr;
        };
    };
    const auto setTimeAxis = [](LONG timeType) {
        return [timeType](ITSObject* container) {
            VARIANT times = Doubles({1, 2, 3});
            const HRESULT hr = container->SetTimeAxis(times, timeType);
            VariantClear(&times);
            return hr;
        };
    };
    const auto setItemTime = [](ITSObject* container, VARIANT selector) {
        return container->SetItemTime(selector, Double(5));
    };
    const auto getItem = [](ITSObject* container, VARIANT selector) {
        ComPtr<ITSItem> item;
        return container->GetItem(selector, item.put());
    };

    const HRESULT fileNotFound = static_cast<HRESULT>(0x80070002u);
    struct Case {
        const char* what;
        std::function<HRESULT(ITSObject*)> call;
        HRESULT expected;
        std::string message;  // the start of the description; empty: no error object is left
    };
    const Case cases[] = {
        {"bad number", load(badNumber), E_INVALIDARG, "line 3, column 2: 'abc' is not a number"},
        {"UTF-8 in the message", load(twice), E_INVALIDARG,
         "line 1, column 3: the item name 'Abfluss m\xC2\xB3/s' appears twice"},
        {"missing file", load(missing), fileNotFound,
         "cannot open '" + Utf8(missing) + "'"},
        {"empty path", [](ITSObject* container) { return container->LoadCsv(nullptr); }, E_INVALIDARG,
         "the path is empty"},
        {"GetItem of no item", byName(OLESTR("none"), getItem), E_INVALIDARG,
         "no item of the container has that name"},
        {"GetTimeAxis to null", [](ITSObject* container) { return container->GetTimeAxis(nullptr); }, E_POINTER, ""},
        {"ItemCount to null", [](ITSObject* container) { return container->get_ItemCount(nullptr); }, E_POINTER, ""},
        {"SetTimeAxis of TimeType 9", setTimeAxis(9), E_INVALIDARG, ""},
        {"AddItem of a name in use", addItem(OLESTR("Q"), 2), E_INVALIDARG, ""},
        {"AddItem of ValueType 9", addItem(OLESTR("R"), 9), E_INVALIDARG, ""},
        {"SetItemTime of no item", byName(OLESTR("none"), setItemTime), E_INVALIDARG,
         "no item of the container has that name"},
        {"good file", load(good), S_OK, ""},
        {"SetTimeAxis", setTimeAxis(0), S_OK, ""},
        {"AddItem", addItem(OLESTR("R"), 2), S_OK, ""},
        {"SetItemTime", byName(OLESTR("Q"), setItemTime), S_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITSObject> container = FilledContainer();
        PlantStaleErrorObject();
        EXPECT_HR(c.expected, c.call(container.get()));
        const ThreadErrorObject error = TakeThreadErrorObject();
        if (c.message.empty()) {
            EXPECT_FALSE(error.present) << "left: " << error.description;
            continue;
        }
        ASSERT_TRUE(error.present);
        EXPECT_EQ(c.message, error.description.substr(0, c.message.size()));
        EXPECT_EQ("TSStore.Container", error.source);
        EXPECT_TRUE(IsEqualGUID(IID_ITSObject, error.guid));
    }
}

TEST(TSStoreErrorInfoSupport, TheContainerAnswersForITSObjectOnly)
{
    ComPtr<ITSObject> container;
    ASSERT_HR(S_OK, CreateTSContainer(container.put()));
    ComPtr<ISupportErrorInfo> support;
    ASSERT_HR(S_OK, container.queryInterface(IID_ISupportErrorInfo, support));
    const struct {
        const char* what;
        const IID* iid;
        HRESULT expected;
    } interfaces[] = {
        {"ITSObject", &IID_ITSObject, S_OK},     {"IDispatch", &IID_IDispatch, S_FALSE},
        {"IUnknown", &IID_IUnknown, S_FALSE},    {"ITSItem", &IID_ITSItem, S_FALSE},
        {"ITSTimeAxis", &IID_ITSTimeAxis, S_FALSE},
    };
    for (const auto& i : interfaces)
        EXPECT_HR(i.expected, support->InterfaceSupportsErrorInfo(*i.iid)) << i.what;
}

}  // namespace
