// The container's items: selectors by index and by name, value types and their records, the
// arrays that callers fill items from, and the bounds of every read.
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
#include "tests/support/error_info.h"
#include "tests/support/hresult.h"
#include "tests/support/tsstore_helpers.h"
#include "tests/support/variants.h"
#include "tests/support/script_array.h"

namespace {

using namespace tsstore_test;

// ---- selectors -----------------------------------------------------------------------------------

TEST(TSStoreContainer, SelectorsFindItemsByIndexOfAnyIntegerTypeOrByExactName)
{
    // The container holds "a", "b" and "B" at the indexes 1, 2 and 3. Two names that differ only
    // in case show that a lookup does not fold case.
    ComPtr<ITSObject> container = ThreeItemContainer();
    BstrOwner lowerB(SysAllocString(OLESTR("b")));
    BstrOwner upperB(SysAllocString(OLESTR("B")));
    BstrOwner a(SysAllocString(OLESTR("a")));
    // These locals are the targets of the by-reference selectors below. The VARIANTs hold their
    // addresses, so they have to live as long as the table.
    LONG two = 2;
    SHORT three = 3;
    ULONGLONG threeWide = 3;
    CHAR oneNarrow = 1;
    BSTR lowerBName = lowerB.get();
    VARIANT variantOne = I4(1);
    VARIANT variantUpperB = Text(upperB.get());
    VARIANT variantTwoReal = R8(2.0);
    double threeReal = 3.0;

    struct Case {
        const char* what;
        VARIANT selector;
        LONG index;
    };
    // An integer selector counts from 1 whatever its width or sign. Currency is stored in units of
    // 1/10000, so Currency(10000) is the value 1 and selects the first item.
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
        // A spreadsheet cell's value is a double: whole reals and currency index as their value.
        {"whole VT_R8", R8(2.0), 2},
        {"whole VT_R4", Scalar<FLOAT>(VT_R4, 3.0f), 3},
        {"whole VT_CY", Currency(10000), 1},
        {"script variable holding a whole double", ByRef(VT_VARIANT, &variantTwoReal), 2},
        {"by reference whole VT_R8", ByRef(VT_R8, &threeReal), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITSItem> item;
        ASSERT_HR(S_OK, container->GetItem(c.selector, item.put()));
        LONG info = 0;
        // GetItemInfo gives the item's index back, which tells which item the selector really
        // found.
        EXPECT_HR(S_OK, item->GetItemInfo(&info));
        EXPECT_EQ(c.index, info);
        // Getting the item again by its plain index must give the same interface pointer, so
        // callers may compare items by pointer.
        EXPECT_EQ(item.get(), ItemByIndex(container.get(), c.index).get()) << "one object per item";
    }
}

TEST(TSStoreContainer, SelectorsThatNameNoItemAreRefused)
{
    // Most rows are near misses of a selector that works, so loosening the accepted types, the
    // rounding or the name comparison makes a row fail.
    ComPtr<ITSObject> container = ThreeItemContainer();
    BstrOwner upperA(SysAllocString(OLESTR("A")));
    BstrOwner padded(SysAllocString(OLESTR("a ")));
    BstrOwner longer(SysAllocString(OLESTR("ab")));
    BstrOwner empty(SysAllocString(OLESTR("")));
    VARIANT variantEmpty = Empty();
    VARIANT variantOne = I4(1);
    // This is a reference to a VARIANT that holds a plain 1, which is a valid selector. The last
    // row wraps it in a second reference, and that extra level is refused even though a 1 lies at
    // its end.
    VARIANT scriptVariable = ByRef(VT_VARIANT, &variantOne);
    Owned array(VariantArray({I4(1)}));

    struct Case {
        const char* what;
        VARIANT selector;
    };
    // The type decides as well as the value: a date of 1.0, a decimal 1 and a boolean are refused
    // although a double of 1.0 would select an item. The wide integers check that the range test
    // comes before any narrowing to 32 bits.
    const Case cases[] = {
        {"index 0", I4(0)},
        {"index -1", I4(-1)},
        {"index past the last", I4(4)},
        {"VT_I2 -32768", Scalar<SHORT>(VT_I2, -32768)},
        {"VT_I8 2^32+1, which a 32-bit cut would make 1", Scalar<LONGLONG>(VT_I8, (1LL << 32) + 1)},
        {"VT_UI8 all bits set", Scalar<ULONGLONG>(VT_UI8, ~0ull)},
        {"VT_UI4 all bits set", Scalar<ULONG>(VT_UI4, 0xFFFFFFFFu)},
        {"fractional VT_R8", R8(1.5)},
        {"fractional VT_R4", Scalar<FLOAT>(VT_R4, 2.5f)},
        {"fractional VT_CY", Currency(15000)},
        {"VT_R8 0", R8(0.0)},
        {"VT_R8 past the last", R8(4.0)},
        {"VT_R8 NaN", R8(std::numeric_limits<double>::quiet_NaN())},
        {"VT_R8 infinite", R8(std::numeric_limits<double>::infinity())},
        {"VT_DATE", Date(1.0)},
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
        // A raw pointer is used because the starting value is no real interface; a smart pointer
        // would try to release it. A failed GetItem must set the result to null, so that a caller
        // who releases it anyway does no harm.
        ITSItem* item = reinterpret_cast<ITSItem*>(&variantOne);  // must be overwritten
        EXPECT_HR(E_INVALIDARG, container->GetItem(c.selector, &item));
        EXPECT_EQ(nullptr, item);
        // The refusal says why, as the container's own error object.
        const std::string description = TakeErrorDescription("TSStore.Container");
        EXPECT_FALSE(description.empty());
        // This matches rows whose text starts with "fractional", so the wording of those rows is
        // part of the test. Currency(15000), for example, is 1.5 and must give this message.
        if (std::string(c.what).rfind("fractional", 0) == 0) {
            EXPECT_EQ("the item index is not a whole number", description);
        }
        // SetItemTime takes the same selectors, so it has to refuse the same ones with the same
        // sentence. The time value itself is an ordinary double, which leaves the selector as the
        // reason for the refusal.
        EXPECT_HR(E_INVALIDARG, container->SetItemTime(c.selector, R8(1.0)));
        EXPECT_EQ(description, TakeErrorDescription("TSStore.Container"));
    }
    // Index 1 is valid here, so the null result pointer alone causes E_POINTER.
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
        // The expected content of the record's eight-byte value area. Comparing it as one integer
        // works for NaN, which is unequal to itself as a double, and also covers the bytes beyond
        // a narrow value.
        ULONGLONG area;
    };
    // Rows pair a ValueType with the VARTYPE its records must carry, whatever type the input had.
    // Scaled inputs are worked out first: Currency(12345) is 1.2345, Decimal(125, 2, true) is
    // -125/100 = -1.25, and Decimal(120, 1) is 12, whole and so fit for an integer. A missing
    // value becomes a quiet NaN in the two floating types.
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
    // One container serves all rows, so items of different value types sit side by side and each
    // must still be read with its own type.
    ComPtr<ITSObject> container = NewContainer();
    LONG added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The letter is taken from the number of items added so far, giving itemA, itemB and so
        // on, because a name already in use would be refused.
        const OleString name = OLESTR("item") + OleString(1, OLECHAR('A' + added));
        BstrOwner itemName(SysAllocString(name.c_str()));
        Owned values(VariantArray({c.input}));
        LONG index = 0;
        ASSERT_HR(S_OK, container->AddItem(itemName.get(), values.v, c.valueType, &index));
        // Indexes start at 1, so the new item's index equals the item count after the addition.
        EXPECT_EQ(++added, index);

        ComPtr<ITSItem> item = ItemByIndex(container.get(), index);
        LONG valueType = 0;
        LONG count = 0;
        EXPECT_HR(S_OK, item->GetValueType(&valueType));
        EXPECT_HR(S_OK, item->get_Count(&count));
        EXPECT_EQ(c.valueType, valueType);
        EXPECT_EQ(1, count);
        // The record starts with leftover content, so a field or byte that GetValue fails to write
        // shows up in the checks below.
        VARIANT record = StaleRecord();
        ASSERT_HR(S_OK, item->GetValue(1, &record));
        EXPECT_EQ(c.tag, record.vt);
        // Joining the three reserved words with OR gives zero only if all of them are zero.
        EXPECT_EQ(0, record.wReserved1 | record.wReserved2 | record.wReserved3);
        EXPECT_EQ(c.area, record.ullVal) << std::hex << "0x" << record.ullVal;
    }
}

TEST(TSStoreItem, ValuesThatDoNotFitTheirTypeAreRefusedAndNothingIsAdded)
{
    BstrOwner numberText(SysAllocString(OLESTR("1")));
    struct Case {
        const char* what;
        LONG valueType;
        VARIANT input;
        HRESULT code;
    };
    // Two failures are kept apart. A number outside the range gives DISP_E_OVERFLOW, as 128 does
    // for int8, and so does infinity. A value the type cannot express at all gives
    // DISP_E_TYPEMISMATCH: a fraction such as Currency(10001), which is 1.0001, a gap, or NaN for
    // an integer type. An unknown ValueType is a bad argument instead.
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
    // The container is shared by all rows, so anything a refused call left behind would show in
    // the item count of that row.
    ComPtr<ITSObject> container = NewContainer();
    BstrOwner name(SysAllocString(OLESTR("refused")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT input = c.input;
        VARIANT stringCopy = Empty();
        if (input.vt == VT_BSTR) {  // the array takes its own copy
            // Clearing an array of VARIANTs clears its elements too. Without this copy the array
            // and numberText would both free the same BSTR.
            VariantCopy(&stringCopy, &input);
            input = stringCopy;
        }
        // The bad value sits in the middle, so the conversion has already accepted one element
        // when it fails. This catches an item that is added before all its values are checked.
        Owned values(VariantArray({I4(1), input, I4(2)}));  // a fitting value first and last
        LONG index = -1;
        EXPECT_HR(c.code, container->AddItem(name.get(), values.v, c.valueType, &index));
        // The index was set to -1 above, so the call has to write the 0 itself. No item has index
        // 0, which makes it a clear "nothing added".
        EXPECT_EQ(0, index);
        EXPECT_EQ(0, ItemCount(container.get()));
        ComPtr<ITSItem> item;
        // The refused name must not be registered either, so looking it up fails as for any
        // unknown name.
        EXPECT_HR(E_INVALIDARG, container->GetItem(Text(name.get()), item.put()));
    }
}

TEST(TSStoreItem, ArraysAreReadInEveryFormThatCallersPass)
{
    Owned scriptArray(VariantArray({Scalar<SHORT>(VT_I2, 1), I4(2), R8(3.5)}));
    // A plain copy of the VARIANT shares the one SAFEARRAY. It has no Owned around it, since the
    // array would then be destroyed twice.
    VARIANT scriptVariable = scriptArray.v;  // VBScript passes its variable by reference
    // VT_BYREF|VT_ARRAY points to a variable that holds the array pointer, not to the array
    // itself, so such a variable is needed here.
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
    Owned lowerBoundOne(TypedArray<double>(VT_R8, {7.0, 8.0}, 1));
    // The lower bound must not shift the steps: elements at -2 and -1 are simply the first and
    // second value. Code that counted from index 0 would read outside this array.
    Owned lowerBoundMinusTwo(VariantArray({I4(4), I4(5)}, -2));
    Owned noElements(Doubles({}));
    // One array mixes the numeric VARIANT types, so each element has to be converted by its own
    // tag. Currency(-15000) comes out as -1.5 and Decimal(12345, 3) as 12.345, while Empty and
    // Null become NaN in an item of doubles.
    Owned everyElementType(VariantArray({
        Scalar<CHAR>(VT_I1, -1), Scalar<BYTE>(VT_UI1, 200), Scalar<SHORT>(VT_I2, -300), Scalar<USHORT>(VT_UI2, 60000),
        I4(-70000), Scalar<ULONG>(VT_UI4, 4000000000u), Scalar<LONGLONG>(VT_I8, -5000000000LL),
        Scalar<ULONGLONG>(VT_UI8, 6000000000ull), Scalar<INT>(VT_INT, -7), Scalar<UINT>(VT_UINT, 8),
        Scalar<FLOAT>(VT_R4, 0.25f), R8(-0.125), Date(2.5), Currency(-15000), Decimal(12345, 3),
        ByRef(VT_R8, &referencedElement), Empty(), Null(),
    }));
    // The rows copy VARIANTs but own nothing; the Owned objects above keep the arrays alive until
    // the loop is done.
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
        ExpectSameNumbers(c.expected, AddedValues(container.get(), c.what, c.values));
    }
}

TEST(TSStoreContainer, AddItemRefusesBadNamesAndValuesThatAreNoArray)
{
    // One item exists from the start, so the count must stay at 1 through every refusal, and its
    // name serves the row for a name in use.
    ComPtr<ITSObject> container = NewContainer();
    AddDoubles(container.get(), OLESTR("taken"), {1});
    BstrOwner taken(SysAllocString(OLESTR("taken")));
    BstrOwner empty(SysAllocString(OLESTR("")));
    BstrOwner fresh(SysAllocString(OLESTR("fresh")));
    BstrOwner element(SysAllocString(OLESTR("1")));

    // Each bound is an element count and a lower bound, so this describes a 2 by 2 array.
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
    // Names and array shape are answered with E_INVALIDARG. The array of strings has a proper
    // shape, one dimension, but an element type that is no number, and so gives
    // DISP_E_TYPEMISMATCH.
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
    // The name and values are acceptable here, so the null index pointer alone is refused. It has
    // to be checked before the item is added, as the next line shows.
    EXPECT_HR(E_POINTER, container->AddItem(fresh.get(), values.v, 2, nullptr));
    EXPECT_EQ(1, ItemCount(container.get()));
}

// ---- script arrays -------------------------------------------------------------------------------

// A script array of the given length with members at 0, 1, ... in order; members past the end of
// elements are holes.
void FillScriptArray(ScriptArray& array, VARIANT length, const std::vector<VARIANT>& elements)
{
    // The length is set apart from the elements, so the two may disagree: a length of 3 with one
    // element leaves holes at 1 and 2.
    array.set(OLESTR("length"), length);
    for (size_t i = 0; i < elements.size(); ++i)
        array.setElement(unsigned(i), elements[i]);
}

// The VARIANT borrows the object without adding a reference, as the reference counts of 1 expected
// below show. It must therefore not be cleared.
VARIANT Object(IDispatch* object) { return Scalar(VT_DISPATCH, object); }

TEST(TSStoreScriptArray, ItemsAndAxesAreFilledFromLengthAndIndexedMembers)
{
    ScriptArray numbers;  // [1, 2.5, 3]
    FillScriptArray(numbers, I4(3), {I4(1), R8(2.5), I4(3)});
    VARIANT scriptVariable = Object(&numbers);
    IDispatch* objectVariable = &numbers;
    ScriptArray noMembers;  // []
    FillScriptArray(noMembers, I4(0), {});
    // Undefined arrives as VT_EMPTY and null as VT_NULL; both count as gaps and read back as NaN,
    // and the values after them keep their steps.
    ScriptArray gaps;  // [1, , undefined, null, 4]
    FillScriptArray(gaps, I4(5), {I4(1), Empty(), Empty(), Null(), R8(4)});
    gaps.set(ScriptArray::NameOf(1), Empty());
    // The length is a double here, and whole doubles are accepted as lengths. Members 1 and 2 do
    // not exist, yet the item still gets three steps.
    ScriptArray holes;  // [7, , ] with the hole at 1 never set, and a length past the last member
    FillScriptArray(holes, R8(3.0), {I4(7)});
    ScriptArray otherNumbers;
    FillScriptArray(otherNumbers, I4(3), {I2(-3), Date(2.5), Currency(15000)});

    struct Case {
        const char* what;
        // A reference to the array itself, so that the loop can look at its counters after the
        // call whichever way the VARIANT wraps it.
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
        // The count is back to the one reference of the local variable, so the container has
        // copied the numbers and keeps no hold on the script object.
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
    // With a length of 3 and the elements 0 and 2 set, member 1 is a hole. An item of doubles
    // would take it as NaN, but a time axis needs a time for every step.
    FillScriptArray(timesWithHole, I4(3), {I4(0)});
    timesWithHole.setElement(2, I4(3));
    EXPECT_HR(DISP_E_TYPEMISMATCH, container->SetTimeAxis(Object(&timesWithHole), 1));
    // The refused call must leave the earlier axis in place, so the new times have to be checked
    // in full before they replace the old ones.
    ExpectSameNumbers({0, 1.5, 3}, TimesOf(AxisOf(container.get()).get()));
    EXPECT_EQ(1u, times.references());
    EXPECT_EQ(1u, timesWithHole.references());
}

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
        // Defaults to null, so the rows in which all members can be read leave it out.
        const OLECHAR* failingMember = nullptr;  // reading it gives DISP_E_EXCEPTION
    };
    // Trouble with the length means that the object is no array, so E_INVALIDARG is expected even
    // when reading the length raises an exception. Trouble with a member keeps its own code,
    // DISP_E_TYPEMISMATCH or the DISP_E_EXCEPTION of the failed read. The length 2147483648 is one
    // more than a LONG step index can reach. A hole is refused in whole-number items because they
    // have no NaN to mark it.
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
        // The first VARIANT is the length and the rest are the elements. A row with no members
        // sets nothing, so the object does not even have a length.
        if (!c.members.empty())
            FillScriptArray(array, c.members[0], std::vector<VARIANT>(c.members.begin() + 1, c.members.end()));
        if (c.failingMember)
            array.fail(c.failingMember, DISP_E_EXCEPTION);
        LONG index = -1;
        EXPECT_HR(c.code, container->AddItem(name.get(), Object(&array), c.valueType, &index));
        EXPECT_EQ(0, index);
        EXPECT_EQ(0, ItemCount(container.get()));
        // Failed calls must release the object too, including those that stop halfway through the
        // members.
        EXPECT_EQ(1u, array.references());
        EXPECT_EQ(0, array.unexpectedCalls());
    }
    EXPECT_EQ(1u, inner.references()) << "every member read is cleared";

    LONG index = -1;
    // A null object pointer is refused both directly and through a reference, and for the axis as
    // well as for items, instead of being called.
    EXPECT_HR(E_INVALIDARG, container->AddItem(name.get(), Object(nullptr), 2, &index));
    EXPECT_HR(E_INVALIDARG, container->AddItem(name.get(), Scalar(VARTYPE(VT_BYREF | VT_DISPATCH), &nullObject), 2, &index));
    EXPECT_HR(E_INVALIDARG, container->SetTimeAxis(Object(nullptr), 0));
    EXPECT_EQ(0, ItemCount(container.get()));
}

// ---- bounds --------------------------------------------------------------------------------------

TEST(TSStoreBounds, ReadsFailBelowStepOneAndPastTheLastStepOfEachSeries)
{
    // The axis has 4 steps while the items have 3 and 6. The differing lengths show that a read is
    // bounded by its own series: step 5 fails on the axis but succeeds on the longer item.
    ComPtr<ITSObject> container = NewContainer();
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
        // NaN can mark failure because no series here contains one.
        double expected;  // NaN: the read fails
    };
    // Steps start at 1, so the rows test 0 and the step after the last. The extreme values matter
    // because computing step - 1 at INT32_MIN would overflow if it came before the range check.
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
        // A copy of the leftover record, compared byte for byte after a failed read, so that a
        // change to the tag or a reserved word counts as well as one to the value.
        const VARIANT before = record;
        const HRESULT hr = c.series == Series::Axis      ? axis->GetTime(c.step, &record)
                           : c.series == Series::Shorter ? shorter->GetValue(c.step, &record)
                                                         : longer->GetValue(c.step, &record);
        // NaN is unequal to everything, itself included, so the marker has to be tested with
        // isnan.
        if (std::isnan(c.expected)) {
            EXPECT_HR(DISP_E_BADINDEX, hr);
            EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << "a failed read leaves the record";
        } else {
            ASSERT_HR(S_OK, hr);
            EXPECT_EQ(VT_R8, record.vt);
            EXPECT_EQ(c.expected, record.dblVal);
        }
    }
    // Step 1 is valid in both series, which leaves the null record pointer as the cause of the
    // failure.
    EXPECT_HR(E_POINTER, axis->GetTime(1, nullptr));
    EXPECT_HR(E_POINTER, shorter->GetValue(1, nullptr));
}

}  // namespace
