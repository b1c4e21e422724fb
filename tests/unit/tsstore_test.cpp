// The time-series container: selectors, bounds, value types and their records, the time axis,
// item times, reference counts, and CSV loading.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/comptr.h"
#include "tsstore/container.h"
#include "tsstore/csv.h"
#include "tests/support/hresult.h"
#include "tests/support/script_array.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/variants.h"

namespace {


constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- VARIANTs ------------------------------------------------------------------------------------

VARIANT Currency(LONGLONG tenThousandths) { return Scalar(VT_CY, tenThousandths); }
// VARIANT_TRUE is -1, all bits set, so a C++ bool cannot simply be widened into a VARIANT_BOOL.
VARIANT Bool(bool value) { return Scalar<VARIANT_BOOL>(VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE); }
// Refers to text; whoever owns text frees it.
VARIANT Text(BSTR text) { return Scalar(VT_BSTR, text); }

// The value is digits divided by ten to the power of scale, negated on request: Decimal(125, 2,
// true) is -1.25, and Decimal(120, 1) is 12.0, a whole number that still carries a scale.
VARIANT Decimal(ULONGLONG digits, BYTE scale, bool negative = false)
{
    VARIANT variant;
    std::memset(&variant, 0, sizeof variant);
    variant.decVal.Lo64 = digits;
    variant.decVal.scale = scale;
    variant.decVal.sign = negative ? 0x80 : 0;
    variant.vt = VT_DECIMAL;  // the tag overlays the decimal's reserved word
    return variant;
}

// Stores only the address, so target must stay alive and in place as long as the VARIANT is used.
// For VT_BSTR it is the address of a BSTR variable, for VT_VARIANT that of another VARIANT.
// Clearing such a VARIANT leaves the target alone.
VARIANT ByRef(VARTYPE type, void* target)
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
    // A copy would hold the same array or string, and the two destructors would free it twice.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// VT_ARRAY|VT_VARIANT, as a script builds it; the array takes over the elements.
VARIANT VariantArray(const std::vector<VARIANT>& elements, LONG lowerBound = 0)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lowerBound, ULONG(elements.size()));
    void* data = nullptr;
    if (!elements.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        // The elements are moved as raw bytes, so a BSTR or object inside them belongs to the
        // array from here on and is released with it. An element borrowed from another owner has
        // to be copied first, as the test of refused values does with its string.
        std::memcpy(data, elements.data(), elements.size() * sizeof(VARIANT));
        // The lock has to be dropped, since SafeArrayDestroy refuses a locked array and the data
        // would leak.
        SafeArrayUnaccessData(array);
    }
    VARIANT variant = Scalar(VARTYPE(VT_ARRAY | VT_VARIANT), array);
    return variant;
}

// T has to be the C++ type that matches elementType, such as LONG for VT_I4 or DATE for VT_DATE,
// because the elements are copied as one block of bytes with no conversion.
template <class T>
VARIANT TypedArray(VARTYPE elementType, const std::vector<T>& elements, LONG lowerBound = 0)
{
    SAFEARRAY* array = SafeArrayCreateVector(elementType, lowerBound, ULONG(elements.size()));
    void* data = nullptr;
    if (!elements.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::memcpy(data, elements.data(), elements.size() * sizeof(T));
        SafeArrayUnaccessData(array);
    }
    return Scalar(VARTYPE(VT_ARRAY | elementType), array);
}

VARIANT Doubles(const std::vector<double>& values) { return TypedArray(VT_R8, values); }

// Gives the eight bytes that a record's value area must hold: the bytes of value first, zeros
// after them. AreaOf(1.5f) is 0x3FC00000 and AreaOf<int8_t>(-128) is 0x80, not a sign-extended
// number, so comparing the whole area also notices leftovers above a short value.
template <class T>
ULONGLONG AreaOf(T value)
{
    ULONGLONG area = 0;
    std::memcpy(&area, &value, sizeof value);
    return area;
}

// A record as a careless caller leaves it: tagged as a string with a pointer that must never be
// freed, and garbage in the reserved words.
VARIANT StaleRecord()
{
    VARIANT record;
    // Every byte becomes 0x5A, so a field that is not written keeps a recognisable pattern, and a
    // callee that calls VariantClear on the record before filling it would try to free a wild
    // pointer.
    std::memset(&record, 0x5A, sizeof record);
    record.vt = VT_BSTR;
    return record;
}

OleString NameOf(ITSItem* item)
{
    BstrOwner name;
    EXPECT_HR(S_OK, item->get_Name(name.put()));
    return OleString(name.get(), SysStringLen(name.get()));
}

// ---- containers ----------------------------------------------------------------------------------

ComPtr<ITSObject> NewContainer()
{
    ComPtr<ITSObject> container;
    EXPECT_HR(S_OK, CreateTSContainer(container.put()));
    return container;
}

// Reaches methods that the tests call on the class itself, such as ReplaceContents. The cast is
// unchecked and valid only for an object that really is a TSContainer. It adds no COM reference,
// so the caller must keep the container alive.
TSContainer& Concrete(ITSObject* container) { return *static_cast<TSContainer*>(container); }

// Returns the item's index, which starts at 1; refused calls are expected to leave 0. ValueType 2,
// the default, keeps the values as doubles.
LONG AddDoubles(ITSObject* container, const OLECHAR* name, const std::vector<double>& values, LONG valueType = 2)
{
    BstrOwner itemName(SysAllocString(name));
    // The array is freed when this function returns, so all later reads depend on the container
    // having kept its own copy of the numbers.
    Owned array(Doubles(values));
    LONG index = 0;
    EXPECT_HR(S_OK, container->AddItem(itemName.get(), array.v, valueType, &index));
    return index;
}

void SetAxis(ITSObject* container, const std::vector<double>& times, LONG timeType)
{
    Owned array(Doubles(times));
    EXPECT_HR(S_OK, container->SetTimeAxis(array.v, timeType));
}

LONG ItemCount(ITSObject* container)
{
    // No valid count is -1, so a call that does not write the count shows up in the caller's
    // comparison. The ASSERT macros return without a value and so cannot be used in helpers that
    // return one.
    LONG count = -1;
    EXPECT_HR(S_OK, container->get_ItemCount(&count));
    return count;
}

ComPtr<ITSItem> ItemByIndex(ITSObject* container, LONG index)
{
    ComPtr<ITSItem> item;
    EXPECT_HR(S_OK, container->GetItem(I4(index), item.put()));
    return item;
}

ComPtr<ITSTimeAxis> AxisOf(ITSObject* container)
{
    ComPtr<ITSTimeAxis> axis;
    EXPECT_HR(S_OK, container->GetTimeAxis(axis.put()));
    return axis;
}

LONG AxisCount(ITSTimeAxis* axis)
{
    LONG count = -1;
    EXPECT_HR(S_OK, axis->GetCount(&count));
    return count;
}

LONG AxisTimeType(ITSTimeAxis* axis)
{
    LONG timeType = -1;
    EXPECT_HR(S_OK, axis->GetTimeType(&timeType));
    return timeType;
}

// Every value of an item of ValueType 2, read until GetValue fails.
std::vector<double> DoublesOf(ITSItem* item)
{
    std::vector<double> values;
    VARIANT record;
    // Steps start at 1, and the loop relies on the read past the last step failing. A failure in
    // the middle would give a shorter vector, which the size check in ExpectSameNumbers then
    // reports. The record needs no clearing, as a VT_R8 owns nothing.
    for (LONG step = 1; SUCCEEDED(item->GetValue(step, &record)); ++step) {
        EXPECT_EQ(VT_R8, record.vt);
        values.push_back(record.dblVal);
    }
    return values;
}

std::vector<double> TimesOf(ITSTimeAxis* axis)
{
    std::vector<double> times;
    VARIANT record;
    // The tag is left unchecked because an axis of TimeType 3 or 4 answers with VT_DATE. A DATE is
    // a double in the same place of the union, so dblVal reads both.
    for (LONG step = 1; SUCCEEDED(axis->GetTime(step, &record)); ++step)
        times.push_back(record.dblVal);
    return times;
}

// Adds values as an item of ValueType 2 named what, and gives back the values it holds.
std::vector<double> AddedValues(ITSObject* container, const char* what, const VARIANT& values)
{
    // Widens the text one char at a time, which is right for ASCII names only. The name must also
    // be new in this container, since AddItem refuses duplicates.
    BstrOwner name(SysAllocString(OleString(what, what + std::strlen(what)).c_str()));
    LONG index = 0;
    const HRESULT added = container->AddItem(name.get(), values, 2, &index);
    EXPECT_HR(S_OK, added);
    return SUCCEEDED(added) ? DoublesOf(ItemByIndex(container, index).get()) : std::vector<double>();
}

// Equal element by element, NaN matching NaN.
void ExpectSameNumbers(const std::vector<double>& expected, const std::vector<double>& actual)
{
    // Fatal, because the loop below indexes actual by the length of expected. A fatal failure in a
    // helper ends only the helper, and the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place but treats two NaNs as
        // different, hence the separate branch.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << ": " << actual[i];
        else
            EXPECT_DOUBLE_EQ(expected[i], actual[i]) << "element " << i;
    }
}

// Items "a", "b" and "B" with the values 10, 20 and 30; indexes 1, 2 and 3.
ComPtr<ITSObject> ThreeItemContainer()
{
    ComPtr<ITSObject> container = NewContainer();
    AddDoubles(container.get(), OLESTR("a"), {10});
    AddDoubles(container.get(), OLESTR("b"), {20});
    AddDoubles(container.get(), OLESTR("B"), {30});
    return container;
}

// ---- selectors -----------------------------------------------------------------------------------

TEST(TSStoreContainer, SelectorsFindItemsByIndexOfAnyIntegerTypeOrByExactName)
{
    ComPtr<ITSObject> container = ThreeItemContainer();
    BstrOwner lowerB(SysAllocString(OLESTR("b")));
    BstrOwner upperB(SysAllocString(OLESTR("B")));
    BstrOwner a(SysAllocString(OLESTR("a")));
    // The variables from here on are targets of the by-reference selectors in the table and have
    // to outlive the loop that uses it.
    LONG two = 2;
    SHORT three = 3;
    ULONGLONG threeWide = 3;
    CHAR oneNarrow = 1;
    BSTR lowerBName = lowerB.get();
    VARIANT variantOne = I4(1);
    VARIANT variantUpperB = Text(upperB.get());

    struct Case {
        const char* what;
        VARIANT selector;
        LONG index;
    };
    const Case cases[] = {
        {"VT_I1", Scalar<CHAR>(VT_I1, 2), 2},
        {"VT_UI1", Scalar<BYTE>(VT_UI1, 3), 3},
        {"VT_I2", Scalar<SHORT>(VT_I2, 1), 1},
        {"VT_UI2", Scalar<USHORT>(VT_UI2, 2), 2},
        {"VT_I4", I4(3), 3},
        {"VT_UI4", Scalar<ULONG>(VT_UI4, 1), 1},
        {"VT_I8", Scalar<LONGLONG>(VT_I8, 2), 2},
        {"VT_UI8", Scalar<ULONGLONG>(VT_UI8, 3), 3},
        {"VT_INT", Scalar<INT>(VT_INT, 1), 1},
        {"VT_UINT", Scalar<UINT>(VT_UINT, 2), 2},
        {"name a", Text(a.get()), 1},
        {"name b", Text(lowerB.get()), 2},
        {"name B, case counts", Text(upperB.get()), 3},
        {"by reference VT_I4", ByRef(VT_I4, &two), 2},
        {"by reference VT_I2", ByRef(VT_I2, &three), 3},
        {"by reference VT_UI8", ByRef(VT_UI8, &threeWide), 3},
        {"by reference VT_I1", ByRef(VT_I1, &oneNarrow), 1},
        {"by reference VT_BSTR", ByRef(VT_BSTR, &lowerBName), 2},
        {"script variable holding 1", ByRef(VT_VARIANT, &variantOne), 1},
        {"script variable holding B", ByRef(VT_VARIANT, &variantUpperB), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITSItem> item;
        ASSERT_HR(S_OK, container->GetItem(c.selector, item.put()));
        LONG info = 0;
        EXPECT_HR(S_OK, item->GetItemInfo(&info));
        EXPECT_EQ(c.index, info);
        // Compares addresses: an item has to be one lasting object, not a new wrapper made by each
        // GetItem. The temporary's reference is gone at the end of the statement, while item keeps
        // the object alive.
        EXPECT_EQ(item.get(), ItemByIndex(container.get(), c.index).get()) << "one object per item";
    }
}

// Among the refused selectors are integers outside 1 to 3, whole numbers of non-integer types,
// names that do not match exactly, and references that lead nowhere. They all give E_INVALIDARG,
// with no separate code for an item that does not exist.
TEST(TSStoreContainer, SelectorsThatNameNoItemAreRefused)
{
    ComPtr<ITSObject> container = ThreeItemContainer();
    BstrOwner upperA(SysAllocString(OLESTR("A")));
    BstrOwner padded(SysAllocString(OLESTR("a ")));
    BstrOwner longer(SysAllocString(OLESTR("ab")));
    BstrOwner empty(SysAllocString(OLESTR("")));
    VARIANT variantEmpty = Empty();
    VARIANT variantOne = I4(1);
    // This VARIANT is itself a reference. The table refers to it once more, and that second level
    // is refused even though the chain ends in the valid index 1.
    VARIANT scriptVariable = ByRef(VT_VARIANT, &variantOne);
    Owned array(VariantArray({I4(1)}));

    struct Case {
        const char* what;
        VARIANT selector;
    };
    // The wide values guard the range check: 2^32 + 1 cut to 32 bits is 1, a valid index, and 32
    // set bits read as signed are -1. The range must therefore be judged in the selector's own
    // width and sign.
    const Case cases[] = {
        {"index 0", I4(0)},
        {"index -1", I4(-1)},
        {"index past the last", I4(4)},
        {"VT_I2 -32768", Scalar<SHORT>(VT_I2, -32768)},
        {"VT_I8 2^32+1, which a 32-bit cut would make 1", Scalar<LONGLONG>(VT_I8, (1LL << 32) + 1)},
        {"VT_UI8 all bits set", Scalar<ULONGLONG>(VT_UI8, ~0ull)},
        {"VT_UI4 all bits set", Scalar<ULONG>(VT_UI4, 0xFFFFFFFFu)},
        {"whole VT_R8", R8(1.0)},
        {"whole VT_R4", Scalar<FLOAT>(VT_R4, 2.0f)},
        {"VT_DATE", Date(1.0)},
        {"VT_CY", Currency(10000)},
        {"VT_DECIMAL", Decimal(1, 0)},
        {"VT_BOOL true", Bool(true)},
        {"VT_ERROR", Scalar<SCODE>(VT_ERROR, 1)},
        {"VT_EMPTY", Empty()},
        {"VT_NULL", Null()},
        {"name in the wrong case", Text(upperA.get())},
        {"name with a blank", Text(padded.get())},
        {"longer name", Text(longer.get())},
        {"empty name", Text(empty.get())},
        {"null BSTR", Text(nullptr)},
        {"null VT_DISPATCH", Scalar<IDispatch*>(VT_DISPATCH, nullptr)},
        {"array", array.v},
        {"script variable holding nothing", ByRef(VT_VARIANT, &variantEmpty)},
        {"null reference to a VARIANT", ByRef(VT_VARIANT, nullptr)},
        {"null reference to a VT_I4", ByRef(VT_I4, nullptr)},
        {"reference to a reference", ByRef(VT_VARIANT, &scriptVariable)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ITSItem* item = reinterpret_cast<ITSItem*>(&variantOne);  // must be overwritten
        EXPECT_HR(E_INVALIDARG, container->GetItem(c.selector, &item));
        EXPECT_EQ(nullptr, item);
        // The time given is valid, so only the selector can cause the refusal; both methods have
        // to judge selectors alike.
        EXPECT_HR(E_INVALIDARG, container->SetItemTime(c.selector, R8(1.0)));
    }
    EXPECT_HR(E_POINTER, container->GetItem(I4(1), nullptr));
}

// ---- values --------------------------------------------------------------------------------------

TEST(TSStoreItem, EveryValueTypeServesRecordsTaggedByWhatTheyHold)
{
    struct Case {
        const char* what;
        LONG valueType;
        VARIANT input;
        VARTYPE tag;
        ULONGLONG area;
    };
    // Currency counts ten-thousandths, so 12345 is 1.2345 and 30000 is 3. Decimal(120, 1) is 12.0
    // and fits an integer type despite its scale. A VT_UI1 of 255 has to arrive as 255 in an
    // int16, not as -1. A missing value becomes NaN in the two floating types.
    const Case cases[] = {
        {"float from a double", 1, R8(1.5), VT_R4, AreaOf(1.5f)},
        {"float rounded to nearest", 1, R8(0.1), VT_R4, AreaOf(0.1f)},
        {"float from an integer", 1, I4(-3), VT_R4, AreaOf(-3.0f)},
        {"float at its largest", 1, R8(FLT_MAX), VT_R4, AreaOf(FLT_MAX)},
        {"float infinity", 1, R8(-kInfinity), VT_R4, AreaOf(-std::numeric_limits<float>::infinity())},
        {"float missing", 1, Empty(), VT_R4, AreaOf(std::numeric_limits<float>::quiet_NaN())},
        {"double", 2, R8(-2.25), VT_R8, AreaOf(-2.25)},
        {"double from a date", 2, Date(36526.5), VT_R8, AreaOf(36526.5)},
        {"double from currency", 2, Currency(12345), VT_R8, AreaOf(1.2345)},
        {"double from a decimal", 2, Decimal(125, 2, true), VT_R8, AreaOf(-1.25)},
        {"double from 2^53 in VT_I8", 2, Scalar<LONGLONG>(VT_I8, 1LL << 53), VT_R8, AreaOf(9007199254740992.0)},
        {"double missing as null", 2, Null(), VT_R8, AreaOf(kNaN)},
        {"int8 at its lowest", 3, Scalar<SHORT>(VT_I2, -128), VT_I1, AreaOf<int8_t>(-128)},
        {"int8 at its highest, from a whole double", 3, R8(127.0), VT_I1, AreaOf<int8_t>(127)},
        {"int32 at its lowest", 4, R8(-2147483648.0), VT_I4, AreaOf<int32_t>(INT32_MIN)},
        {"int32 at its highest, from VT_UI8", 4, Scalar<ULONGLONG>(VT_UI8, 2147483647), VT_I4,
         AreaOf<int32_t>(INT32_MAX)},
        {"int32 from a whole decimal with a scale", 4, Decimal(120, 1), VT_I4, AreaOf<int32_t>(12)},
        {"int32 from whole currency", 4, Currency(30000), VT_I4, AreaOf<int32_t>(3)},
        {"uint32 at its highest", 5, R8(4294967295.0), VT_UI4, AreaOf<uint32_t>(UINT32_MAX)},
        {"uint32 zero", 5, I4(0), VT_UI4, AreaOf<uint32_t>(0)},
        {"int16 at its lowest", 6, I4(-32768), VT_I2, AreaOf<int16_t>(-32768)},
        {"int16 from VT_UI1", 6, Scalar<BYTE>(VT_UI1, 255), VT_I2, AreaOf<int16_t>(255)},
        {"uint16 at its highest", 7, I4(65535), VT_UI2, AreaOf<uint16_t>(65535)},
        {"uint16 from VT_I1", 7, Scalar<CHAR>(VT_I1, 100), VT_UI2, AreaOf<uint16_t>(100)},
    };
    ComPtr<ITSObject> container = NewContainer();
    LONG added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // AddItem refuses a name that is taken, so each case gets its own letter: the 24 cases run
        // from itemA to itemX.
        const OleString name = OLESTR("item") + OleString(1, OLECHAR('A' + added));
        BstrOwner itemName(SysAllocString(name.c_str()));
        Owned values(VariantArray({c.input}));
        LONG index = 0;
        ASSERT_HR(S_OK, container->AddItem(itemName.get(), values.v, c.valueType, &index));
        EXPECT_EQ(++added, index);

        ComPtr<ITSItem> item = ItemByIndex(container.get(), index);
        LONG valueType = 0;
        LONG count = 0;
        EXPECT_HR(S_OK, item->GetValueType(&valueType));
        EXPECT_HR(S_OK, item->get_Count(&count));
        EXPECT_EQ(c.valueType, valueType);
        EXPECT_EQ(1, count);
        // Garbage beforehand gives the next checks their meaning: the tag, the reserved words and
        // all eight value bytes have to be written, even when the value itself takes only one or
        // two.
        VARIANT record = StaleRecord();
        ASSERT_HR(S_OK, item->GetValue(1, &record));
        EXPECT_EQ(c.tag, record.vt);
        EXPECT_EQ(0, record.wReserved1 | record.wReserved2 | record.wReserved3);
        // Compares bits and not numbers, so the NaN cases can be checked too; they require the
        // exact pattern of quiet_NaN().
        EXPECT_EQ(c.area, record.ullVal) << std::hex << "0x" << record.ullVal;
    }
}

// Three codes are told apart. A number beyond the range of its type gives DISP_E_OVERFLOW, and so
// does infinity in an int32. A fraction, a gap or a NaN in an integer type gives
// DISP_E_TYPEMISMATCH, as do strings, booleans and error codes. An unknown ValueType gives
// E_INVALIDARG.
TEST(TSStoreItem, ValuesThatDoNotFitTheirTypeAreRefusedAndNothingIsAdded)
{
    BstrOwner numberText(SysAllocString(OLESTR("1")));
    struct Case {
        const char* what;
        LONG valueType;
        VARIANT input;
        HRESULT code;
    };
    // Limits are tried one step outside: an int8 takes -128 to 127, so 128 and -129 fail. 1e39 is
    // finite as a double but above FLT_MAX, about 3.4e38. Currency(10001) is 1.0001 and Date(1.25)
    // is six hours past midnight, so both have a fraction.
    const Case cases[] = {
        {"int8 above", 3, I4(128), DISP_E_OVERFLOW},
        {"int8 below", 3, I4(-129), DISP_E_OVERFLOW},
        {"int32 above", 4, R8(2147483648.0), DISP_E_OVERFLOW},
        {"int32 below", 4, R8(-2147483649.0), DISP_E_OVERFLOW},
        {"int32 infinity", 4, R8(kInfinity), DISP_E_OVERFLOW},
        {"uint32 negative", 5, I4(-1), DISP_E_OVERFLOW},
        {"uint32 above", 5, Scalar<LONGLONG>(VT_I8, 4294967296LL), DISP_E_OVERFLOW},
        {"int16 above", 6, I4(32768), DISP_E_OVERFLOW},
        {"int16 below", 6, I4(-32769), DISP_E_OVERFLOW},
        {"uint16 above", 7, I4(65536), DISP_E_OVERFLOW},
        {"uint16 negative", 7, Scalar<SHORT>(VT_I2, -1), DISP_E_OVERFLOW},
        {"float above", 1, R8(1e39), DISP_E_OVERFLOW},
        {"float below", 1, R8(-1e39), DISP_E_OVERFLOW},
        {"int32 fraction", 4, R8(1.5), DISP_E_TYPEMISMATCH},
        {"uint16 fraction", 7, Scalar<FLOAT>(VT_R4, 0.5f), DISP_E_TYPEMISMATCH},
        {"int8 from a date with a time of day", 3, Date(1.25), DISP_E_TYPEMISMATCH},
        {"uint32 from currency with a fraction", 5, Currency(10001), DISP_E_TYPEMISMATCH},
        {"int32 missing", 4, Empty(), DISP_E_TYPEMISMATCH},
        {"int16 missing as null", 6, Null(), DISP_E_TYPEMISMATCH},
        {"int32 NaN", 4, R8(kNaN), DISP_E_TYPEMISMATCH},
        {"double from a string", 2, Text(numberText.get()), DISP_E_TYPEMISMATCH},
        {"double from a boolean", 2, Bool(true), DISP_E_TYPEMISMATCH},
        {"double from an error code", 2, Scalar<SCODE>(VT_ERROR, 0), DISP_E_TYPEMISMATCH},
        {"ValueType 0", 0, R8(1.0), E_INVALIDARG},
        {"ValueType 8", 8, R8(1.0), E_INVALIDARG},
        {"ValueType -1", -1, R8(1.0), E_INVALIDARG},
    };
    ComPtr<ITSObject> container = NewContainer();
    BstrOwner name(SysAllocString(OLESTR("refused")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT input = c.input;
        VARIANT stringCopy = Empty();
        if (input.vt == VT_BSTR) {  // the array takes its own copy
            // Without the copy, numberText and the array would both free the same BSTR.
            VariantCopy(&stringCopy, &input);
            input = stringCopy;
        }
        Owned values(VariantArray({I4(1), input, I4(2)}));  // a fitting value first and last
        LONG index = -1;
        EXPECT_HR(c.code, container->AddItem(name.get(), values.v, c.valueType, &index));
        EXPECT_EQ(0, index);
        // The refused value sits in the middle of the array, so a conversion that has already
        // stored the first number has to discard it; neither an item nor its name may be left
        // behind.
        EXPECT_EQ(0, ItemCount(container.get()));
        ComPtr<ITSItem> item;
        EXPECT_HR(E_INVALIDARG, container->GetItem(Text(name.get()), item.put()));
    }
}

TEST(TSStoreItem, ArraysAreReadInEveryFormThatCallersPass)
{
    Owned scriptArray(VariantArray({Scalar<SHORT>(VT_I2, 1), I4(2), R8(3.5)}));
    // A plain copy that shares the array of scriptArray. It is only pointed to and must not be
    // cleared, or the array would be freed twice.
    VARIANT scriptVariable = scriptArray.v;  // VBScript passes its variable by reference
    SAFEARRAY* arrayHandle = scriptArray.v.parray;
    double referencedElement = 2.5;

    struct Case {
        const char* what;
        VARIANT values;
        std::vector<double> expected;
    };
    Owned typedDoubles(Doubles({1.5, -2.0, 3.0}));
    Owned typedIntegers(TypedArray<LONG>(VT_I4, {1, 2, 3}));
    Owned typedFloats(TypedArray<FLOAT>(VT_R4, {0.5f, -1.0f}));
    Owned typedDates(TypedArray<DATE>(VT_DATE, {45000.25}));
    // The lower bound is the array's own first index. Whatever it is, the first element has to
    // become step 1.
    Owned lowerBoundOne(TypedArray<double>(VT_R8, {7.0, 8.0}, 1));
    Owned lowerBoundMinusTwo(VariantArray({I4(4), I4(5)}, -2));
    Owned noElements(Doubles({}));
    // Eighteen elements in the order of the expected list: Currency(-15000) becomes -1.5,
    // Decimal(12345, 3) becomes 12.345, the reference gives 2.5, and the last two, empty and null,
    // become NaN.
    Owned everyElementType(VariantArray({
        Scalar<CHAR>(VT_I1, -1), Scalar<BYTE>(VT_UI1, 200), Scalar<SHORT>(VT_I2, -300), Scalar<USHORT>(VT_UI2, 60000),
        I4(-70000), Scalar<ULONG>(VT_UI4, 4000000000u), Scalar<LONGLONG>(VT_I8, -5000000000LL),
        Scalar<ULONGLONG>(VT_UI8, 6000000000ull), Scalar<INT>(VT_INT, -7), Scalar<UINT>(VT_UINT, 8),
        Scalar<FLOAT>(VT_R4, 0.25f), R8(-0.125), Date(2.5), Currency(-15000), Decimal(12345, 3),
        ByRef(VT_R8, &referencedElement), Empty(), Null(),
    }));
    const Case cases[] = {
        {"VT_ARRAY|VT_R8", typedDoubles.v, {1.5, -2.0, 3.0}},
        {"VT_ARRAY|VT_I4", typedIntegers.v, {1, 2, 3}},
        {"VT_ARRAY|VT_R4", typedFloats.v, {0.5, -1.0}},
        {"VT_ARRAY|VT_DATE", typedDates.v, {45000.25}},
        {"VT_ARRAY|VT_VARIANT", scriptArray.v, {1, 2, 3.5}},
        {"VT_BYREF|VT_VARIANT holding the array", ByRef(VT_VARIANT, &scriptVariable), {1, 2, 3.5}},
        {"VT_BYREF|VT_ARRAY|VT_VARIANT", ByRef(VARTYPE(VT_ARRAY | VT_VARIANT), &arrayHandle), {1, 2, 3.5}},
        {"lower bound 1", lowerBoundOne.v, {7, 8}},
        {"lower bound -2", lowerBoundMinusTwo.v, {4, 5}},
        {"no elements", noElements.v, {}},
        {"every numeric element type, a reference, and gaps", everyElementType.v,
         {-1, 200, -300, 60000, -70000, 4000000000.0, -5000000000.0, 6000000000.0, -7, 8, 0.25, -0.125, 2.5, -1.5,
          12.345, 2.5, kNaN, kNaN}},
    };
    ComPtr<ITSObject> container = NewContainer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases add to the same container, and c.what doubles as the item name, so it has to
        // be unique and plain ASCII.
        ExpectSameNumbers(c.expected, AddedValues(container.get(), c.what, c.values));
    }
}

TEST(TSStoreContainer, AddItemRefusesBadNamesAndValuesThatAreNoArray)
{
    ComPtr<ITSObject> container = NewContainer();
    // One item exists from the start, so a count of 1 after each case means that nothing was
    // added, and its name serves for the duplicate case.
    AddDoubles(container.get(), OLESTR("taken"), {1});
    BstrOwner taken(SysAllocString(OLESTR("taken")));
    BstrOwner empty(SysAllocString(OLESTR("")));
    BstrOwner fresh(SysAllocString(OLESTR("fresh")));
    BstrOwner element(SysAllocString(OLESTR("1")));

    // Each bound is an element count followed by a lower bound, so this describes a matrix of two
    // by two. Its element type is acceptable, which leaves the number of dimensions as the only
    // reason to refuse it.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    Owned matrix(Scalar(VARTYPE(VT_ARRAY | VT_R8), SafeArrayCreate(VT_R8, 2, bounds)));
    Owned strings(Scalar(VARTYPE(VT_ARRAY | VT_BSTR), SafeArrayCreateVector(VT_BSTR, 0, 1)));
    Owned values(Doubles({1, 2}));
    VARIANT nothing = Empty();

    struct Case {
        const char* what;
        BSTR name;
        VARIANT values;
        HRESULT code;
    };
    const Case cases[] = {
        {"empty name", empty.get(), values.v, E_INVALIDARG},
        {"null name", nullptr, values.v, E_INVALIDARG},
        {"name already taken", taken.get(), values.v, E_INVALIDARG},
        {"a number", fresh.get(), R8(1.0), E_INVALIDARG},
        {"nothing", fresh.get(), Empty(), E_INVALIDARG},
        {"a string", fresh.get(), Text(element.get()), E_INVALIDARG},
        {"a script variable holding nothing", fresh.get(), ByRef(VT_VARIANT, &nothing), E_INVALIDARG},
        {"a null array", fresh.get(), Scalar<SAFEARRAY*>(VARTYPE(VT_ARRAY | VT_R8), nullptr), E_INVALIDARG},
        {"two dimensions", fresh.get(), matrix.v, E_INVALIDARG},
        {"an array of strings", fresh.get(), strings.v, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LONG index = -1;
        EXPECT_HR(c.code, container->AddItem(c.name, c.values, 2, &index));
        EXPECT_EQ(0, index);
        EXPECT_EQ(1, ItemCount(container.get()));
    }
    // The other arguments are valid. With no place to put the index, the call has to fail without
    // adding the item, as the unchanged count confirms.
    EXPECT_HR(E_POINTER, container->AddItem(fresh.get(), values.v, 2, nullptr));
    EXPECT_EQ(1, ItemCount(container.get()));
}

// ---- script arrays -------------------------------------------------------------------------------

// A script array of the given length with members at 0, 1, ... in order; members past the end of
// elements are holes.
void FillScriptArray(ScriptArray& array, VARIANT length, const std::vector<VARIANT>& elements)
{
    // The length is stored as given and not derived from elements, which lets tests pass one that
    // is too long, fractional or of another type. With length 3 and one element, members 1 and 2
    // do not exist.
    array.set(OLESTR("length"), length);
    for (size_t i = 0; i < elements.size(); ++i)
        array.setElement(unsigned(i), elements[i]);
}

// Borrows the object: the tests expect a reference count of 1 while such VARIANTs still exist.
// They must not be wrapped in Owned, whose destructor would release a reference that was never
// taken.
VARIANT Object(IDispatch* object) { return Scalar(VT_DISPATCH, object); }

TEST(TSStoreScriptArray, ItemsAndAxesAreFilledFromLengthAndIndexedMembers)
{
    ScriptArray numbers;  // [1, 2.5, 3]
    FillScriptArray(numbers, I4(3), {I4(1), R8(2.5), I4(3)});
    VARIANT scriptVariable = Object(&numbers);
    IDispatch* objectVariable = &numbers;
    ScriptArray noMembers;  // []
    FillScriptArray(noMembers, I4(0), {});
    ScriptArray gaps;  // [1, , undefined, null, 4]
    FillScriptArray(gaps, I4(5), {I4(1), Empty(), Empty(), Null(), R8(4)});
    gaps.set(ScriptArray::NameOf(1), Empty());
    ScriptArray holes;  // [7, , ] with the hole at 1 never set, and a length past the last member
    // Member 0 is the only one set, yet the length says 3, so the values have to be 7, NaN, NaN.
    // The length comes as 3.0 to show that a whole double is accepted.
    FillScriptArray(holes, R8(3.0), {I4(7)});
    ScriptArray otherNumbers;
    FillScriptArray(otherNumbers, I4(3), {I2(-3), Date(2.5), Currency(15000)});

    struct Case {
        const char* what;
        ScriptArray& array;
        VARIANT values;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"an object", numbers, Object(&numbers), {1, 2.5, 3}},
        {"a script variable holding the object", numbers, Reference(&scriptVariable), {1, 2.5, 3}},
        {"VT_BYREF|VT_DISPATCH", numbers, Scalar(VARTYPE(VT_BYREF | VT_DISPATCH), &objectVariable), {1, 2.5, 3}},
        {"no members", noMembers, Object(&noMembers), {}},
        {"undefined and null", gaps, Object(&gaps), {1, kNaN, kNaN, kNaN, 4}},
        {"holes, and a length given as a double", holes, Object(&holes), {7, kNaN, kNaN}},
        {"members of other number types", otherNumbers, Object(&otherNumbers), {-3, 2.5, 1.5}},
    };
    ComPtr<ITSObject> container = NewContainer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameNumbers(c.expected, AddedValues(container.get(), c.what, c.values));
        // The count has to be back at 1 once the values are read, which means that the container
        // keeps no hold on the script array.
        EXPECT_EQ(1u, c.array.references());
        EXPECT_EQ(0, c.array.unexpectedCalls());
    }

    ScriptArray times;  // [0, 1.5, 3]
    FillScriptArray(times, I4(3), {I4(0), R8(1.5), I4(3)});
    ASSERT_HR(S_OK, container->SetTimeAxis(Object(&times), 1));
    ComPtr<ITSTimeAxis> axis = AxisOf(container.get());
    EXPECT_EQ(1, AxisTimeType(axis.get()));
    ExpectSameNumbers({0, 1.5, 3}, TimesOf(axis.get()));
    ScriptArray timesWithHole;  // [0, , 3]: an axis has no gaps
    FillScriptArray(timesWithHole, I4(3), {I4(0)});
    // FillScriptArray has set only member 0, and member 2 is added by hand, which leaves a hole at
    // 1. An item of doubles would store NaN for it; an axis refuses it, and the times set before
    // stay.
    timesWithHole.setElement(2, I4(3));
    EXPECT_HR(DISP_E_TYPEMISMATCH, container->SetTimeAxis(Object(&timesWithHole), 1));
    ExpectSameNumbers({0, 1.5, 3}, TimesOf(AxisOf(container.get()).get()));
    EXPECT_EQ(1u, times.references());
    EXPECT_EQ(1u, timesWithHole.references());
}

// What went wrong decides the code. A missing, unusable or unreadable length gives E_INVALIDARG,
// as the object is then no array. A member of the wrong kind gives DISP_E_TYPEMISMATCH, and a
// member whose read fails passes on the code of that failure.
TEST(TSStoreScriptArray, ObjectsThatAreNoArrayAndMembersThatAreNoNumberAreRefused)
{
    BstrOwner three(SysAllocString(OLESTR("3")));
    IDispatch* nullObject = nullptr;
    ScriptArray inner;
    FillScriptArray(inner, I4(0), {});

    struct Case {
        const char* what;
        std::vector<VARIANT> members;  // "length" first, then the elements
        LONG valueType;
        HRESULT code;
        const OLECHAR* failingMember = nullptr;  // reading it gives DISP_E_EXCEPTION
    };
    // Steps are LONG values, and 2147483648.0 is one past the largest LONG. The last case has
    // length 3 but members only at 0 and 1; the hole counts as missing, which an item of whole
    // numbers cannot store.
    const Case cases[] = {
        {"no length", {}, 2, E_INVALIDARG},
        {"a length as text", {Text(three.get()), I4(1), I4(2), I4(3)}, 2, E_INVALIDARG},
        {"a negative length", {I4(-1)}, 2, E_INVALIDARG},
        {"a fractional length", {R8(1.5), I4(1), I4(2)}, 2, E_INVALIDARG},
        {"a length of NaN", {R8(kNaN)}, 2, E_INVALIDARG},
        {"a length past the largest step index", {R8(2147483648.0)}, 2, E_INVALIDARG},
        {"a length that cannot be read", {I4(1), I4(1)}, 2, E_INVALIDARG, OLESTR("length")},
        {"a member as text", {I4(2), I4(1), Text(three.get())}, 2, DISP_E_TYPEMISMATCH},
        {"a member that is an object", {I4(2), I4(1), Object(&inner)}, 2, DISP_E_TYPEMISMATCH},
        {"a member that cannot be read", {I4(2), I4(1), I4(2)}, 2, DISP_E_EXCEPTION, OLESTR("1")},
        {"undefined in an item of whole numbers", {I4(2), I4(1), Empty()}, 4, DISP_E_TYPEMISMATCH},
        {"a hole in an item of whole numbers", {I4(3), I4(1), I4(2)}, 4, DISP_E_TYPEMISMATCH},
    };
    ComPtr<ITSObject> container = NewContainer();
    BstrOwner name(SysAllocString(OLESTR("values")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptArray array;
        if (!c.members.empty())
            FillScriptArray(array, c.members[0], std::vector<VARIANT>(c.members.begin() + 1, c.members.end()));
        if (c.failingMember)
            array.fail(c.failingMember, DISP_E_EXCEPTION);
        LONG index = -1;
        EXPECT_HR(c.code, container->AddItem(name.get(), Object(&array), c.valueType, &index));
        EXPECT_EQ(0, index);
        EXPECT_EQ(0, ItemCount(container.get()));
        // Refusals have to give back their references too, including the case in which reading
        // stops at a failing member.
        EXPECT_EQ(1u, array.references());
        EXPECT_EQ(0, array.unexpectedCalls());
    }
    EXPECT_EQ(1u, inner.references()) << "every member read is cleared";

    LONG index = -1;
    EXPECT_HR(E_INVALIDARG, container->AddItem(name.get(), Object(nullptr), 2, &index));
    EXPECT_HR(E_INVALIDARG, container->AddItem(name.get(), Scalar(VARTYPE(VT_BYREF | VT_DISPATCH), &nullObject), 2, &index));
    EXPECT_HR(E_INVALIDARG, container->SetTimeAxis(Object(nullptr), 0));
    EXPECT_EQ(0, ItemCount(container.get()));
}

// ---- bounds --------------------------------------------------------------------------------------

TEST(TSStoreBounds, ReadsFailBelowStepOneAndPastTheLastStepOfEachSeries)
{
    ComPtr<ITSObject> container = NewContainer();
    // The axis has 4 steps and the items 3 and 6, so each bound has to come from the series' own
    // length: step 4 exists on the axis but not in shorter, and step 5 of longer is readable
    // although the axis has ended.
    SetAxis(container.get(), {10, 20, 30, 40}, 0);
    AddDoubles(container.get(), OLESTR("shorter"), {1, 2, 3});
    AddDoubles(container.get(), OLESTR("longer"), {1, 2, 3, 4, 5, 6});
    ComPtr<ITSTimeAxis> axis = AxisOf(container.get());
    ComPtr<ITSItem> shorter = ItemByIndex(container.get(), 1);
    ComPtr<ITSItem> longer = ItemByIndex(container.get(), 2);

    enum class Series { Axis, Shorter, Longer };
    struct Case {
        Series series;
        LONG step;
        double expected;  // NaN: the read fails
    };
    // INT32_MIN is included because turning a step into a zero-based position by subtracting 1
    // would overflow for it, so the range has to be checked first.
    const Case cases[] = {
        {Series::Axis, INT32_MIN, kNaN}, {Series::Axis, -1, kNaN}, {Series::Axis, 0, kNaN},
        {Series::Axis, 1, 10},          {Series::Axis, 4, 40},    {Series::Axis, 5, kNaN},
        {Series::Axis, INT32_MAX, kNaN}, {Series::Shorter, 0, kNaN}, {Series::Shorter, 1, 1},
        {Series::Shorter, 3, 3},        {Series::Shorter, 4, kNaN}, {Series::Longer, 5, 5},
        {Series::Longer, 6, 6},         {Series::Longer, 7, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << int(c.series) << ", step " << c.step);
        VARIANT record = StaleRecord();
        // Kept for a byte-by-byte comparison, because a refused read must leave the caller's
        // record exactly as it was, garbage included. A read that cleared the record before
        // checking the step would fail here.
        const VARIANT before = record;
        const HRESULT hr = c.series == Series::Axis      ? axis->GetTime(c.step, &record)
                           : c.series == Series::Shorter ? shorter->GetValue(c.step, &record)
                                                         : longer->GetValue(c.step, &record);
        if (std::isnan(c.expected)) {
            EXPECT_HR(DISP_E_BADINDEX, hr);
            EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << "a failed read leaves the record";
        } else {
            ASSERT_HR(S_OK, hr);
            EXPECT_EQ(VT_R8, record.vt);
            EXPECT_EQ(c.expected, record.dblVal);
        }
    }
    EXPECT_HR(E_POINTER, axis->GetTime(1, nullptr));
    EXPECT_HR(E_POINTER, shorter->GetValue(1, nullptr));
}

// ---- time axis -----------------------------------------------------------------------------------

TEST(TSStoreTimeAxis, TimeTypesGiveDoubleOrDateRecordsAndBadAxesChangeNothing)
{
    ComPtr<ITSObject> container = NewContainer();
    // A new container already has an axis, empty and of TimeType 0. This reference is kept through
    // the replacements below to check that SetTimeAxis puts in a new axis and does not change the
    // old one.
    ComPtr<ITSTimeAxis> initial = AxisOf(container.get());
    EXPECT_EQ(0, AxisCount(initial.get()));
    EXPECT_EQ(0, AxisTimeType(initial.get()));
    VARIANT record = StaleRecord();
    EXPECT_HR(DISP_E_BADINDEX, initial->GetTime(1, &record));

    const VARTYPE tagOfTimeType[] = {VT_R8, VT_R8, VT_R8, VT_DATE, VT_DATE};
    for (LONG timeType = 0; timeType <= 4; ++timeType) {
        SCOPED_TRACE(testing::Message() << "TimeType " << timeType);
        // The second time comes in as a date, yet is read back as VT_R8 for TimeType 0 to 2: the
        // tag follows the axis and not the element it came from.
        Owned times(VariantArray({R8(1.5), Date(2.5), I4(3)}));
        ASSERT_HR(S_OK, container->SetTimeAxis(times.v, timeType));
        ComPtr<ITSTimeAxis> axis = AxisOf(container.get());
        EXPECT_EQ(3, AxisCount(axis.get()));
        EXPECT_EQ(timeType, AxisTimeType(axis.get()));
        record = StaleRecord();
        ASSERT_HR(S_OK, axis->GetTime(2, &record));
        EXPECT_EQ(tagOfTimeType[timeType], record.vt);
        EXPECT_EQ(0, record.wReserved1 | record.wReserved2 | record.wReserved3);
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
    // The loop above ended with three times and TimeType 4, and each refusal has to leave exactly
    // that in place. Gaps, which items of doubles accept as NaN, are refused here.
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
        EXPECT_EQ(3, AxisCount(axis.get()));
        EXPECT_EQ(4, AxisTimeType(axis.get()));
    }
    EXPECT_HR(E_INVALIDARG, container->SetTimeAxis(R8(1.0), 0));
    EXPECT_HR(E_INVALIDARG, container->SetTimeAxis(Text(text.get()), 3));
    EXPECT_HR(E_POINTER, container->GetTimeAxis(nullptr));
}

// ---- item time -----------------------------------------------------------------------------------

TEST(TSStoreItem, ItemTimeIsTheTimeLastSetAsDateOrDouble)
{
    ComPtr<ITSObject> container = ThreeItemContainer();
    // The times are set through the container by name and read through this item obtained earlier,
    // which works only if both lead to the same object.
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
    // Only the date keeps its tag; the other numbers come back as doubles. The order matters: the
    // last entry sets 2.5, which is 25000 ten-thousandths, and the refusals after the loop expect
    // to find that value unchanged.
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

    // A time has no missing state: empty and null are refused here, while items of doubles take
    // them as NaN. Bool(false) is refused for its type, although its bits would read as zero.
    const VARIANT refusedTimes[] = {Empty(), Null(), Text(b.get()), Bool(false)};
    for (const VARIANT& time : refusedTimes) {
        SCOPED_TRACE(testing::Message() << "time of type " << time.vt);
        EXPECT_HR(DISP_E_TYPEMISMATCH, container->SetItemTime(I4(2), time));
        ASSERT_HR(S_OK, held->GetItemTime(&record));
        EXPECT_EQ(2.5, record.dblVal) << "unchanged";
    }
    ComPtr<ITSItem> other = ItemByIndex(container.get(), 1);
    ASSERT_HR(S_OK, other->GetItemTime(&record));
    EXPECT_EQ(0.0, record.dblVal) << "other items keep theirs";
    EXPECT_HR(E_POINTER, held->GetItemTime(nullptr));
}

// ---- references ----------------------------------------------------------------------------------

TEST(TSStoreLifetime, ItemsAndAxesOutliveTheirContainerAndEveryReferenceIsReturned)
{
    // Objects are counted for the whole process, so whatever was alive before is part of baseline
    // and drops out of the comparison. Each container, axis and item adds one.
    const LONG baseline = _pAtlModule->GetLockCount();
    ITSObject* container = nullptr;
    ASSERT_HR(S_OK, CreateTSContainer(&container));
    SetAxis(container, {1, 2}, 0);
    AddDoubles(container, OLESTR("first"), {5, 6});
    AddDoubles(container, OLESTR("second"), {7});
    // SetAxis replaced the empty axis that the container started with, so one axis is counted here
    // and not two.
    EXPECT_EQ(baseline + 4, _pAtlModule->GetLockCount()) << "container, axis and two items";

    ITSItem* item = nullptr;
    ITSItem* again = nullptr;
    ITSTimeAxis* axis = nullptr;
    ASSERT_HR(S_OK, container->GetItem(I4(1), &item));
    ASSERT_HR(S_OK, container->GetItem(I4(1), &again));
    ASSERT_HR(S_OK, container->GetTimeAxis(&axis));
    // Both GetItem calls gave the same object, so its count stood at 3: the container, item and
    // again. One release leaves 2.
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
        void* found = reinterpret_cast<void*>(1);
        EXPECT_HR(query.code, query.object->QueryInterface(*query.iid, &found));
        if (SUCCEEDED(query.code))
            static_cast<IUnknown*>(found)->Release();
        else
            EXPECT_EQ(nullptr, found);
    }

    // The queries' references were given back in the loop, so this is the last one and the
    // container goes away here. It takes the second item with it, whose only owner it was; the
    // first item and the axis live on.
    EXPECT_EQ(0u, container->Release());
    EXPECT_EQ(baseline + 2, _pAtlModule->GetLockCount()) << "the other item went with its container";
    VARIANT record;
    // The container is already gone, so the 6 from {5, 6} can only come from data that the item
    // itself keeps alive.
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
        ComPtr<ITSObject> container = NewContainer();
        SetAxis(container.get(), {1}, 0);
        SetAxis(container.get(), {1, 2}, 0);
        EXPECT_EQ(baseline + 2, _pAtlModule->GetLockCount()) << "the first axis is gone";

        AddDoubles(container.get(), OLESTR("first"), {1});
        AddDoubles(container.get(), OLESTR("second"), {2});
        ComPtr<ITSItem> held = ItemByIndex(container.get(), 2);
        // Both old items leave the container. The first had no other owner and is freed; held
        // keeps the second alive with its name still readable, although ItemCount no longer
        // includes it.
        ASSERT_HR(S_OK, Concrete(container.get()).ReplaceContents({1, 2, 3}, 0, {{OLESTR("new"), {4, 5, 6}}}));
        EXPECT_EQ(baseline + 4, _pAtlModule->GetLockCount()) << "container, new axis, new item, held item";
        EXPECT_EQ(OLESTR("second"), NameOf(held.get()));
        EXPECT_EQ(1, ItemCount(container.get()));

        TSContainer& concrete = Concrete(container.get());
        // The axis is valid and the bad name comes second, so a partial replacement would change
        // the counts checked below. TimeType 5 is one past the highest accepted value.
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

// ---- CSV -----------------------------------------------------------------------------------------

class TSStoreCsv : public TemporaryFolder {
protected:
    // A container that already holds something: axis {7, 8} of TimeType 4 and the item "kept".
    static ComPtr<ITSObject> FilledContainer()
    {
        ComPtr<ITSObject> container = NewContainer();
        // TimeType 4 and these contents differ from what the files in the tests below hold, so a
        // load that left something old behind and a refusal that changed something would both be
        // seen.
        SetAxis(container.get(), {7, 8}, 4);
        AddDoubles(container.get(), OLESTR("kept"), {1});
        return container;
    }

    static void ExpectUntouched(ITSObject* container)
    {
        EXPECT_EQ(1, ItemCount(container));
        ComPtr<ITSItem> kept = ItemByIndex(container, 1);
        EXPECT_EQ(OLESTR("kept"), NameOf(kept.get()));
        ComPtr<ITSTimeAxis> axis = AxisOf(container);
        EXPECT_EQ(4, AxisTimeType(axis.get()));
        ExpectSameNumbers({7, 8}, TimesOf(axis.get()));
    }

};

TEST_F(TSStoreCsv, WellFormedFilesReplaceTheContainersContent)
{
    struct Item {
        OleString name;
        std::vector<double> values;
    };
    struct Case {
        const char* what;
        std::string content;
        LONG timeType;
        std::vector<double> times;
        std::vector<Item> items;
    };
    // The time 12:00:30 as a fraction of a day: 43230 / 86400, about 0.50035.
    const double noon30 = (12 * 3600 + 30) / 86400.0;
    // Dates count days from 1899-12-30, so 2000-01-01 is 36526. Before that day the whole part
    // counts backwards while the fraction still runs forward from midnight: 1899-12-29 06:00 is
    // -1.25, not -0.75. Dates in the first column give TimeType 3, numbers give 0. Empty fields
    // and nan become NaN. In the semicolon case the comma inside the quoted name separates
    // nothing, and a doubled quote stands for one.
    const Case cases[] = {
        {"commas, gaps, blanks and signs", "time,Q,P\n1, 2.5 ,3\n2,,NaN\n3,-1e3,+4\n4,nan,\n", 0, {1, 2, 3, 4},
         {{OLESTR("Q"), {2.5, kNaN, -1000, kNaN}}, {OLESTR("P"), {3, kNaN, 4, kNaN}}}},
        {"semicolons and quoted names", "\"time, UTC\";\"Q;obs\";\"Q \"\"sim\"\"\"\n0.5;1;2\n", 0, {0.5},
         {{OLESTR("Q;obs"), {1}}, {OLESTR("Q \"sim\""), {2}}}},
        {"tabs", "t\tA\tB\n1\t5\t\n2\t\t6\n", 0, {1, 2}, {{OLESTR("A"), {5, kNaN}}, {OLESTR("B"), {kNaN, 6}}}},
        {"byte order mark, CRLF and empty lines at the end", "\xEF\xBB\xBFtime,Q\r\n1,2\r\n2,3\r\n\r\n\r\n", 0,
         {1, 2}, {{OLESTR("Q"), {2, 3}}}},
        {"dates and date-times", "date,Q\n2000-01-01,1\n2000-01-01T06:00,2\n2000-01-01 12:00:30,3\n"
                                 "1900-03-01,4\n2024-02-29T23:59:59,5\n1899-12-29 06:00,6\n",
         3, {36526, 36526.25, 36526 + noon30, 61, 45351 + 86399 / 86400.0, -1.25},
         {{OLESTR("Q"), {1, 2, 3, 4, 5, 6}}}},
        {"UTF-8 item name", "t,Abfluss m\xC2\xB3/s\n1,2\n", 0, {1}, {{OLESTR("Abfluss m\u00B3/s"), {2}}}},
        {"only a time column", "time\n1\n2\n", 0, {1, 2}, {}},
        {"only a header", "time,Q\n", 0, {}, {{OLESTR("Q"), {}}}},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = write("good" + std::to_string(++file) + ".csv", c.content);
        ComPtr<ITSObject> container = FilledContainer();
        ComPtr<ITSItem> previous = ItemByIndex(container.get(), 1);
        BstrOwner bstrPath(SysAllocString(Utf16(path).c_str()));
        ASSERT_HR(S_OK, container->LoadCsv(bstrPath.get()));

        ComPtr<ITSTimeAxis> axis = AxisOf(container.get());
        EXPECT_EQ(c.timeType, AxisTimeType(axis.get()));
        ExpectSameNumbers(c.times, TimesOf(axis.get()));
        ASSERT_EQ(LONG(c.items.size()), ItemCount(container.get()));
        for (size_t i = 0; i < c.items.size(); ++i) {
            // Items follow the order of the header, where the first column is the time, so column
            // 2 becomes item 1.
            ComPtr<ITSItem> item = ItemByIndex(container.get(), LONG(i + 1));
            LONG valueType = 0;
            EXPECT_HR(S_OK, item->GetValueType(&valueType));
            EXPECT_EQ(2, valueType);
            EXPECT_EQ(c.items[i].name, NameOf(item.get()));
            ExpectSameNumbers(c.items[i].values, DoublesOf(item.get()));
        }
        EXPECT_EQ(OLESTR("kept"), NameOf(previous.get())) << "an item handed out before stays readable";
    }
}

TEST_F(TSStoreCsv, BadFilesNameTheLineAndColumnAndLeaveTheContainerAsItWas)
{
    struct Case {
        std::string content;
        std::string message;  // the start of the error message
    };
    // In the '1,5' case the header uses semicolons, so the comma stays in the field, and a decimal
    // comma makes no number. An empty line between rows counts as a row with one empty field,
    // although empty lines at the end of a file are accepted. After a first row with a date, a
    // plain 5 is no longer a valid time.
    const Case cases[] = {
        {"time,Q\n1,2\n2,abc\n", "line 3, column 2: 'abc' is not a number"},
        {"time;Q\r\n1;2\r\n2;x\r\n", "line 3, column 2: 'x' is not a number"},
        {"t;Q\n1;1,5\n", "line 2, column 2: '1,5' is not a number"},
        {"time,Q\n1,2e999\n", "line 2, column 2: '2e999' is out of range"},
        {"time,Q\n1,2,3\n", "line 2: 3 fields, expected 2"},
        {"time,Q\n1\n", "line 2: 1 field, expected 2"},
        {"time,Q\n\n1,2\n", "line 2: 1 field, expected 2"},
        {"time,Q\n1,2\n,3\n", "line 3, column 1: the time is missing"},
        {"time,Q\nNaN,3\n", "line 2, column 1: the time is missing"},
        {"time,Q\nx,2\n", "line 2, column 1: 'x' is not a number"},
        {"date,Q\n2000-01-01,1\n2000-02-30,2\n", "line 3, column 1: '2000-02-30' is not a date"},
        {"date,Q\n2000-01-01,1\n5,2\n", "line 3, column 1: '5' is not a date"},
        {"date,Q\n2000-01-01T24:00,1\n", "line 2, column 1: '2000-01-01T24:00' is not a date"},
        {"date,Q\n2000-01-01T10:00Z,1\n", "line 2, column 1: '2000-01-01T10:00Z' is not a date"},
        {"time,Q,Q\n", "line 1, column 3: the item name 'Q' appears twice"},
        {"time,,P\n", "line 1, column 2: the item name is empty"},
        {"time,\xFF\n", "line 1, column 2: the item name is not valid UTF-8"},
        {"time,\"Q\n", "line 1, column 2: a quote is not closed"},
        {"time,\"Q\"x\n", "line 1, column 2: unexpected text after a closing quote"},
        {"", "line 1: the header row is missing"},
        {"\xEF\xBB\xBF\r\n\r\n", "line 1: the header row is missing"},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::filesystem::path path = write("bad" + std::to_string(++file) + ".csv", c.content);
        ComPtr<ITSObject> container = FilledContainer();
        std::string error;
        // The file is loaded twice, since only LoadCsvFile gives back the message; the second
        // load, through the interface, has to refuse with the same code.
        EXPECT_HR(E_INVALIDARG, LoadCsvFile(Utf8(path), Concrete(container.get()), &error));
        // Only the beginning is compared, so the message may go on with more detail. An error
        // shorter than expected does no harm to substr; the comparison then simply fails.
        EXPECT_EQ(c.message, error.substr(0, c.message.size())) << error;
        ExpectUntouched(container.get());
        BstrOwner bstrPath(SysAllocString(Utf16(path).c_str()));
        EXPECT_HR(E_INVALIDARG, container->LoadCsv(bstrPath.get()));
        ExpectUntouched(container.get());
    }
}

TEST_F(TSStoreCsv, PathsAreUnicodeAndMissingFilesReportFileNotFound)
{
    // This is the Win32 error ERROR_FILE_NOT_FOUND, code 2, wrapped as an HRESULT. The cast is
    // needed because the literal is unsigned and HRESULT is signed.
    const HRESULT fileNotFound = static_cast<HRESULT>(0x80070002u);
    // The name mixes blanks, a letter with an umlaut and a Chinese character, so the file is found
    // only if the path keeps all its characters on the way to the open call, both as UTF-16 and as
    // UTF-8.
    const std::filesystem::path unicodePath = write(u8"Pegel M\u00FChlbach \u6CB3.csv", "t,Q\n1,2\n");

    ComPtr<ITSObject> byBstr = NewContainer();
    BstrOwner bstrPath(SysAllocString(Utf16(unicodePath).c_str()));
    ASSERT_HR(S_OK, byBstr->LoadCsv(bstrPath.get()));
    EXPECT_EQ(1, ItemCount(byBstr.get()));

    ComPtr<ITSObject> byUtf8;
    std::string error;
    ASSERT_HR(S_OK, CreateTSContainerFromCsv(Utf8(unicodePath), byUtf8.put(), &error)) << error;
    EXPECT_EQ(1, ItemCount(byUtf8.get()));

    const std::filesystem::path missing = folder_ / "missing.csv";
    // Any non-null value will do, as the pointer is never followed; the failed call has to replace
    // it with null.
    ITSObject* none = reinterpret_cast<ITSObject*>(&error);
    EXPECT_HR(fileNotFound, CreateTSContainerFromCsv(Utf8(missing), &none, &error));
    EXPECT_EQ(nullptr, none);
    EXPECT_NE(std::string::npos, error.find("cannot open")) << error;
    // A missing folder is reported with the same code as a missing file, although Windows has a
    // separate error for a path that is not found.
    EXPECT_HR(fileNotFound, CreateTSContainerFromCsv(Utf8(folder_ / "no folder" / "x.csv"), &none, &error));

    // The container already holds data, so the last check can show that a failed open changes
    // nothing. An empty or null path counts as a bad argument, not as a missing file.
    ComPtr<ITSObject> container = FilledContainer();
    BstrOwner missingPath(SysAllocString(Utf16(missing).c_str()));
    BstrOwner emptyPath(SysAllocString(OLESTR("")));
    EXPECT_HR(fileNotFound, container->LoadCsv(missingPath.get()));
    EXPECT_HR(E_INVALIDARG, container->LoadCsv(emptyPath.get()));
    EXPECT_HR(E_INVALIDARG, container->LoadCsv(nullptr));
    ExpectUntouched(container.get());
}

}  // namespace
