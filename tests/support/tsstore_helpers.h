// What the container's tests share: VARIANTs of every kind that callers pass, and short ways to
// fill a container and read it back, each checking its own codes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/comptr.h"
#include "platform/text.h"
#include "tsstore/container.h"
#include "tests/support/hresult.h"
#include "tests/support/variants.h"

namespace tsstore_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- VARIANTs ------------------------------------------------------------------------------------

inline VARIANT Currency(LONGLONG tenThousandths) { return Scalar(VT_CY, tenThousandths); }
inline VARIANT Bool(bool value) { return Scalar<VARIANT_BOOL>(VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE); }
// Refers to text; whoever owns text frees it.
inline VARIANT Text(BSTR text) { return Scalar(VT_BSTR, text); }

inline VARIANT Decimal(ULONGLONG digits, BYTE scale, bool negative = false)
{
    VARIANT variant;
    std::memset(&variant, 0, sizeof variant);
    variant.decVal.Lo64 = digits;
    variant.decVal.scale = scale;
    variant.decVal.sign = negative ? 0x80 : 0;
    variant.vt = VT_DECIMAL;  // the tag overlays the decimal's reserved word
    return variant;
}

inline VARIANT ByRef(VARTYPE type, void* target)
{
    VARIANT variant;
    std::memset(&variant, 0, sizeof variant);
    variant.vt = VARTYPE(VT_BYREF | type);
    variant.byref = target;
    return variant;
}

// A VARIANT that is cleared when it goes out of scope.
struct Owned {
    VARIANT v;
    Owned(VARIANT value) : v(value) {}
    ~Owned() { VariantClear(&v); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// VT_ARRAY|VT_VARIANT, as a script builds it; the array takes over the elements.
inline VARIANT VariantArray(const std::vector<VARIANT>& elements, LONG lowerBound = 0)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lowerBound, ULONG(elements.size()));
    void* data = nullptr;
    if (!elements.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::memcpy(data, elements.data(), elements.size() * sizeof(VARIANT));
        SafeArrayUnaccessData(array);
    }
    VARIANT variant = Scalar(VARTYPE(VT_ARRAY | VT_VARIANT), array);
    return variant;
}

template <class T>
inline VARIANT TypedArray(VARTYPE elementType, const std::vector<T>& elements, LONG lowerBound = 0)
{
    SAFEARRAY* array = SafeArrayCreateVector(elementType, lowerBound, ULONG(elements.size()));
    void* data = nullptr;
    if (!elements.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::memcpy(data, elements.data(), elements.size() * sizeof(T));
        SafeArrayUnaccessData(array);
    }
    return Scalar(VARTYPE(VT_ARRAY | elementType), array);
}

inline VARIANT Doubles(const std::vector<double>& values) { return TypedArray(VT_R8, values); }

template <class T>
inline ULONGLONG AreaOf(T value)
{
    ULONGLONG area = 0;
    std::memcpy(&area, &value, sizeof value);
    return area;
}

// A record as a careless caller leaves it: tagged as a string with a pointer that must never be
// freed, and garbage in the reserved words.
inline VARIANT StaleRecord()
{
    VARIANT record;
    std::memset(&record, 0x5A, sizeof record);
    record.vt = VT_BSTR;
    return record;
}

inline OleString NameOf(ITSItem* item)
{
    BstrOwner name;
    EXPECT_HR(S_OK, item->get_Name(name.put()));
    return OleString(name.get(), SysStringLen(name.get()));
}

// ---- containers ----------------------------------------------------------------------------------

inline ComPtr<ITSObject> NewContainer()
{
    ComPtr<ITSObject> container;
    EXPECT_HR(S_OK, CreateTSContainer(container.put()));
    return container;
}

inline TSContainer& Concrete(ITSObject* container) { return *static_cast<TSContainer*>(container); }

inline LONG AddDoubles(ITSObject* container, const OLECHAR* name, const std::vector<double>& values, LONG valueType = 2)
{
    BstrOwner itemName(SysAllocString(name));
    Owned array(Doubles(values));
    LONG index = 0;
    EXPECT_HR(S_OK, container->AddItem(itemName.get(), array.v, valueType, &index));
    return index;
}

inline void SetAxis(ITSObject* container, const std::vector<double>& times, LONG timeType)
{
    Owned array(Doubles(times));
    EXPECT_HR(S_OK, container->SetTimeAxis(array.v, timeType));
}

inline LONG ItemCount(ITSObject* container)
{
    LONG count = -1;
    EXPECT_HR(S_OK, container->get_ItemCount(&count));
    return count;
}

inline ComPtr<ITSItem> ItemByIndex(ITSObject* container, LONG index)
{
    ComPtr<ITSItem> item;
    EXPECT_HR(S_OK, container->GetItem(I4(index), item.put()));
    return item;
}

inline ComPtr<ITSTimeAxis> AxisOf(ITSObject* container)
{
    ComPtr<ITSTimeAxis> axis;
    EXPECT_HR(S_OK, container->GetTimeAxis(axis.put()));
    return axis;
}

inline LONG AxisCount(ITSTimeAxis* axis)
{
    LONG count = -1;
    EXPECT_HR(S_OK, axis->GetCount(&count));
    return count;
}

inline LONG AxisTimeType(ITSTimeAxis* axis)
{
    LONG timeType = -1;
    EXPECT_HR(S_OK, axis->GetTimeType(&timeType));
    return timeType;
}

// Every value of an item of ValueType 2, read until GetValue fails.
inline std::vector<double> DoublesOf(ITSItem* item)
{
    std::vector<double> values;
    VARIANT record;
    for (LONG step = 1; SUCCEEDED(item->GetValue(step, &record)); ++step) {
        EXPECT_EQ(VT_R8, record.vt);
        values.push_back(record.dblVal);
    }
    return values;
}

inline std::vector<double> TimesOf(ITSTimeAxis* axis)
{
    std::vector<double> times;
    VARIANT record;
    for (LONG step = 1; SUCCEEDED(axis->GetTime(step, &record)); ++step)
        times.push_back(record.dblVal);
    return times;
}

// Adds values as an item of ValueType 2 named what, and gives back the values it holds.
inline std::vector<double> AddedValues(ITSObject* container, const char* what, const VARIANT& values)
{
    BstrOwner name(SysAllocString(OleString(what, what + std::strlen(what)).c_str()));
    LONG index = 0;
    const HRESULT added = container->AddItem(name.get(), values, 2, &index);
    EXPECT_HR(S_OK, added);
    return SUCCEEDED(added) ? DoublesOf(ItemByIndex(container, index).get()) : std::vector<double>();
}

// Equal element by element, NaN matching NaN.
inline void ExpectSameNumbers(const std::vector<double>& expected, const std::vector<double>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << ": " << actual[i];
        else
            EXPECT_DOUBLE_EQ(expected[i], actual[i]) << "element " << i;
    }
}

// Items "a", "b" and "B" with the values 10, 20 and 30; indexes 1, 2 and 3.
inline ComPtr<ITSObject> ThreeItemContainer()
{
    ComPtr<ITSObject> container = NewContainer();
    AddDoubles(container.get(), OLESTR("a"), {10});
    AddDoubles(container.get(), OLESTR("b"), {20});
    AddDoubles(container.get(), OLESTR("B"), {30});
    return container;
}

}  // namespace tsstore_test
