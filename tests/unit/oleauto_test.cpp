// The OLE Automation subset that the component and the library rely on: BSTR, VARIANT clearing and
// copying, SAFEARRAY creation, copying, destruction and element access, the interface ids and the
// type-library loaders. The same cases run natively against our own layer and under Wine against the
// real oleaut32, so each one states what Windows does; a case that passes only natively is a fault in
// our layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/com.h"
#include "tests/support/hresult.h"

namespace {


// Tags that one of the two headers lacks a name for.
constexpr VARTYPE kVectorFlag = 0x1000;
// With this tag on its own, VariantClear succeeds while both copy functions refuse it. With
// VT_BYREF added, VariantClear refuses it too. The validation table pins down both rows.
constexpr VARTYPE kClsidType = 72;
// The feature flags that say what the elements are (Windows adds private bits beside them).
constexpr USHORT kElementFeatures =
    FADF_HAVEVARTYPE | FADF_HAVEIID | FADF_RECORD | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;

// Copies one unit at a time with a cast because OLECHAR and char16_t are distinct types, even
// where both are 16 bits wide. The length comes from the caller, so an embedded NUL is kept as an
// ordinary unit instead of ending the text.
std::u16string Units(const OLECHAR* text, size_t length)
{
    std::u16string units;
    for (size_t i = 0; i < length; ++i)
        units.push_back(static_cast<char16_t>(text[i]));
    return units;
}
// A null BSTR and an empty one both come out as an empty string, so a test that cares about the
// difference has to compare the pointer itself. The length counts whole characters: a BSTR of 3
// bytes yields one unit and its last byte is dropped.
std::u16string Text(BSTR text) { return text ? Units(text, SysStringLen(text)) : std::u16string(); }

// An object that counts its references; it fails the test if anything else is asked of it.
class CountingObject : public IDispatch {
public:
    // Clears the output first, so a refused request leaves null behind rather than an old pointer.
    // One pointer serves both accepted ids because IDispatch derives from IUnknown in a single
    // line. A successful query counts as a reference that the caller must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch))
            return E_NOINTERFACE;
        AddRef();
        *object = this;
        return S_OK;
    }
    // The new count is returned, as COM expects, and stays readable through refs.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts down and never deletes. The objects are local variables of the tests, so
    // reaching zero must not free them.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return Unexpected();
    }
    // The implicit conversion to the base interface gives exactly the pointer type that punkVal
    // and VT_UNKNOWN elements hold. Tests can then store it and compare against it without casts.
    IUnknown* unknown() { return this; }
    // Starts at 1 for the test's own reference. Whatever VARIANTs and arrays add comes on top, so
    // a count back at 1 shows that adds and releases balanced out.
    ULONG refs = 1;

private:
    // ADD_FAILURE marks the test as failed without stopping it. The caller still receives an
    // ordinary error code and can unwind, so the remaining checks and the cleanup run.
    static HRESULT Unexpected()
    {
        ADD_FAILURE() << "unexpected IDispatch call";
        return E_NOTIMPL;
    }
};

// A record description for 8-byte records that counts the calls that copying and clearing make.
class CountingRecordInfo : public IRecordInfo {
public:
    static constexpr ULONG kSize = 8;
    // Refuses every interface without failing the test, unlike the methods that go through
    // Unexpected. No reference is added on this path.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE RecordInit(PVOID) override { return Unexpected(); }
    // Leaves the bytes of the record alone and only notes that it was asked and for which address.
    // Comparing lastCleared with a pointer then tells whether the right record was cleared: the
    // original or the copy.
    HRESULT STDMETHODCALLTYPE RecordClear(PVOID record) override
    {
        ++clears;
        lastCleared = record;
        return S_OK;
    }
    // Both sides must have room for kSize bytes. GetSize reports the same constant, so a caller
    // that allocates the destination from that answer has enough.
    HRESULT STDMETHODCALLTYPE RecordCopy(PVOID source, PVOID destination) override
    {
        ++copies;
        std::memcpy(destination, source, kSize);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGuid(GUID*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetName(BSTR*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) override
    {
        *size = kSize;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo**) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetField(PVOID, LPCOLESTR, VARIANT*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG*, BSTR*) override { return Unexpected(); }
    // The comma discards the HRESULT after the failure has been recorded. Returned directly,
    // E_NOTIMPL is nonzero and would read as TRUE, a match.
    BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo*) override { return Unexpected(), FALSE; }
    // The same comma form as in IsMatchingType, here because an HRESULT cannot be returned as a
    // pointer.
    PVOID STDMETHODCALLTYPE RecordCreate() override { return Unexpected(), nullptr; }
    HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID, PVOID*) override { return Unexpected(); }
    HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID) override { return Unexpected(); }

    // As in CountingObject, the initial 1 belongs to the test. A VARIANT holding a record owns one
    // more for as long as it lives.
    ULONG refs = 1;
    int clears = 0;
    int copies = 0;
    void* lastCleared = nullptr;

private:
    static HRESULT Unexpected()
    {
        ADD_FAILURE() << "unexpected IRecordInfo call";
        return E_NOTIMPL;
    }
};

// The starting point of all the VARIANT builders below. They need it because VariantClear and
// VariantCopy look at the destination's tag, and an uninitialised one could make them free a
// random pointer.
VARIANT Empty()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}
// byref shares its storage with the other pointer members such as bstrVal, punkVal and parray.
// Leaving out the second argument therefore makes a null string, object or array, depending on the
// tag. Callers that need a real value assign the matching member afterwards.
VARIANT Tagged(VARTYPE vt, void* reference = nullptr)
{
    VARIANT v = Empty();
    v.vt = vt;
    v.byref = reference;
    return v;
}
// Owns nothing, so it can be dropped without a clear. The validation test uses I4(7) as a
// destination whose survival is easy to recognise.
VARIANT I4(LONG value)
{
    VARIANT v = Empty();
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
// The caller must pass the result to VariantClear, or hand it to an array that will be destroyed.
// Copying the struct by plain assignment shares the BSTR, so only one of the two may then be
// cleared.
VARIANT String(const OLECHAR* text)  // owns a new BSTR
{
    VARIANT v = Empty();
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}
// Where the result will be cleared, the test calls AddRef on the object itself to pay for that
// release. For instance refs goes 1 to 2 with the AddRef and back to 1 with VariantClear; without
// it the count would fall to 0.
VARIANT Object(CountingObject& object)  // borrows: adds no reference
{
    VARIANT v = Empty();
    v.vt = VT_UNKNOWN;
    v.punkVal = object.unknown();
    return v;
}
// elementType has to agree with the type the array was created with, since the tag is all a reader
// of the VARIANT sees. Clearing the result destroys the array and its elements, so the array must
// not be destroyed separately after a successful clear.
VARIANT Array(SAFEARRAY* array, VARTYPE elementType)  // owns the array
{
    VARIANT v = Empty();
    v.vt = VT_ARRAY | elementType;
    v.parray = array;
    return v;
}

// Reaches into the data without taking a lock, so cLocks stays as it was and the array can still
// be destroyed. Nothing checks T against the element type; the caller has to match them, for
// instance LONG with VT_I4.
template <class T>
T* DataOf(SAFEARRAY* array)
{
    return static_cast<T*>(array->pvData);
}

// The lower bound is 0, so {4, 5, 6} gives indices 0 to 2.
SAFEARRAY* LongVector(std::initializer_list<LONG> values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    std::copy(values.begin(), values.end(), DataOf<LONG>(array));
    return array;
}

// The references are paid for before the pointers are stored, because destroying the array
// releases each element. With a count of 3, refs goes from 1 to 4, and back to 1 once the array is
// gone.
SAFEARRAY* ObjectVector(CountingObject& object, ULONG count)  // each element adds a reference
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, count);
    for (ULONG i = 0; i < count; ++i) {
        object.AddRef();
        DataOf<IUnknown*>(array)[i] = object.unknown();
    }
    return array;
}

std::string GuidText(const GUID& guid)
{
    // The text needs 32 hex digits, 4 dashes and the terminator, 37 bytes in all, so snprintf does
    // not truncate it.
    char text[40];
    // Data1 is cast because its type can be unsigned long, while %X expects unsigned int. The
    // smaller fields are promoted to int when passed, so they need no cast.
    snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(guid.Data1),
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// ---- interface ids ---------------------------------------------------------------------------------

TEST(OleAutoIids, HaveTheirDocumentedValues)
{
    // The ids are held by reference, so the comparison reads the very objects the program links
    // against. Comparing them as text makes a mismatch readable in the test output.
    const struct {
        const char* name;
        const IID& iid;
        const char* text;
    } cases[] = {
        {"IID_NULL", IID_NULL, "00000000-0000-0000-0000-000000000000"},
        {"IID_IUnknown", IID_IUnknown, "00000000-0000-0000-C000-000000000046"},
        {"IID_IClassFactory", IID_IClassFactory, "00000001-0000-0000-C000-000000000046"},
        {"IID_IRecordInfo", IID_IRecordInfo, "0000002F-0000-0000-C000-000000000046"},
        {"IID_IDispatch", IID_IDispatch, "00020400-0000-0000-C000-000000000046"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GuidText(c.iid)) << c.name;
}

// ---- BSTR ------------------------------------------------------------------------------------------

TEST(OleAutoBstr, AllocationKeepsLengthPrefixAndTerminator)
{
    // Three units without a terminator: only the explicit length of 3 passed to SysAllocStringLen
    // says where the text ends.
    const OLECHAR embedded[] = {'a', 0, 'b'};
    // All the strings are allocated while the table is built, and the loop frees each one after
    // its checks. The byte count leaves out the terminator: "hello" has 5 units of 2 bytes, so 10.
    const struct {
        const char* name;
        BSTR text;
        UINT bytes;
        std::u16string units;  // empty: not checked (text allocated without content)
    } cases[] = {
        {"whole string", SysAllocString(OLESTR("hello")), 10, u"hello"},
        {"empty string", SysAllocString(OLESTR("")), 0, u""},
        {"prefix of a longer text", SysAllocStringLen(OLESTR("abcdef"), 2), 4, u"ab"},
        {"length zero", SysAllocStringLen(OLESTR("abc"), 0), 0, u""},
        {"embedded NUL", SysAllocStringLen(embedded, 3), 6, std::u16string(u"a\0b", 3)},
        {"room without text", SysAllocStringLen(nullptr, 3), 6, u""},
        {"odd byte count", SysAllocStringByteLen("abc", 3), 3, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fatal, because the next lines read memory on both sides of this pointer.
        ASSERT_NE(nullptr, c.text);
        DWORD prefix = 0;
        // The length prefix is the 4 bytes directly in front of the first character. It is copied
        // out with memcpy so as not to read through a pointer of an unrelated type.
        std::memcpy(&prefix, reinterpret_cast<const BYTE*>(c.text) - sizeof prefix, sizeof prefix);
        EXPECT_EQ(c.bytes, prefix);
        EXPECT_EQ(c.bytes, SysStringByteLen(c.text));
        // Integer division gives whole characters: the 3-byte string reports a length of 1,
        // although its byte length stays 3.
        EXPECT_EQ(c.bytes / 2, SysStringLen(c.text));
        const BYTE* bytes = reinterpret_cast<const BYTE*>(c.text);
        // The offset counts bytes rather than characters. For the odd case the two zero bytes are
        // at offsets 3 and 4, so the terminator does not start on a character boundary there.
        EXPECT_EQ(0, bytes[c.bytes]) << "a whole NUL character follows the text";
        EXPECT_EQ(0, bytes[c.bytes + 1]) << "a whole NUL character follows the text";
        if (!c.units.empty()) {
            EXPECT_EQ(c.units, Text(c.text));
        }
        SysFreeString(c.text);
    }
    // Allocating from null yields null and not an empty string. The length queries treat null as
    // empty, and freeing it does nothing.
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(0u, SysStringByteLen(nullptr));
    SysFreeString(nullptr);
}

// ---- VARIANT: which tags are accepted --------------------------------------------------------------

TEST(OleAutoVariant, TagValidationOfClearCopyAndCopyInd)
{
    // Zeroed storage stands behind every by-ref case, so that any accepted tag reads something valid.
    alignas(16) static BYTE storage[32] = {};
    constexpr HRESULT ok = S_OK;
    constexpr HRESULT bad = DISP_E_BADVARTYPE;
    constexpr HRESULT arg = E_INVALIDARG;
    // One row gives the answers of the three functions for one tag. Without VT_BYREF the two
    // copies agree in each row. They part on by-ref tags with no valid target type: VariantCopy
    // rejects the tag itself with DISP_E_BADVARTYPE, while VariantCopyInd fails to dereference it
    // and answers E_INVALIDARG.
    const struct {
        VARTYPE vt;
        HRESULT clear, copy, copyInd;
    } cases[] = {
        {VT_EMPTY, ok, ok, ok},
        {VT_NULL, ok, ok, ok},
        {VT_I4, ok, ok, ok},
        {VT_DECIMAL, ok, ok, ok},
        {VT_RECORD, ok, ok, ok},
        {15, bad, bad, bad},
        {VT_VOID, bad, bad, bad},
        {VT_HRESULT, bad, bad, bad},
        {kClsidType, ok, bad, bad},
        {kVectorFlag | VT_I4, bad, bad, bad},
        {VT_RESERVED | VT_I4, bad, bad, bad},
        {VT_ARRAY | VT_EMPTY, bad, bad, bad},
        {VT_ARRAY | VT_NULL, bad, bad, bad},
        {VT_ARRAY | VT_I4, ok, ok, ok},
        {VT_ARRAY | VT_VARIANT, ok, ok, ok},
        {VT_BYREF | VT_I4, ok, ok, ok},
        {VT_BYREF | VT_VARIANT, ok, ok, ok},
        {VT_BYREF | VT_EMPTY, bad, bad, arg},
        {VT_BYREF | VT_NULL, bad, bad, arg},
        {VT_BYREF | 15, bad, bad, arg},
        {VT_BYREF | VT_VOID, bad, bad, arg},
        {VT_BYREF | kClsidType, ok, bad, arg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("vt " + Hex(c.vt));
        // Without VT_BYREF the pointer is null, so tags such as VT_ARRAY | VT_I4 are tested with
        // no array behind them. Zeroed storage also works for VT_BYREF | VT_VARIANT, because zero
        // is the value of VT_EMPTY.
        const VARIANT source = Tagged(c.vt, (c.vt & VT_BYREF) ? storage : nullptr);

        // A plain struct assignment, so the clear works on its own bytes and source stays intact,
        // both for the comparison below and for the copies that follow.
        VARIANT cleared = source;
        EXPECT_HR(c.clear, VariantClear(&cleared));
        if (FAILED(c.clear))
            EXPECT_EQ(0, std::memcmp(&cleared, &source, sizeof source)) << "a refused VARIANT stays as it was";
        else
            EXPECT_EQ(VT_EMPTY, cleared.vt);

        // Both functions run against the same source, each with a fresh destination, so the
        // outcome of one cannot colour the other.
        for (const bool indirect : {false, true}) {
            SCOPED_TRACE(indirect ? "VariantCopyInd" : "VariantCopy");
            // The value 7 is a marker. If the tag were checked only after the destination had been
            // cleared, the type would already be VT_EMPTY when the refusal is returned.
            VARIANT destination = I4(7);
            const HRESULT hr = indirect ? VariantCopyInd(&destination, &source) : VariantCopy(&destination, &source);
            EXPECT_HR(indirect ? c.copyInd : c.copy, hr);
            if (FAILED(hr)) {
                EXPECT_EQ(VT_I4, destination.vt) << "a refused source leaves the destination alone";
                EXPECT_EQ(7, destination.lVal);
            }
            VariantClear(&destination);
        }
    }
}

// ---- VARIANT: clearing -----------------------------------------------------------------------------

TEST(OleAutoVariant, ClearFreesWhatTheVariantOwnsAndNothingItOnlyPointsAt)
{
    CountingObject object;
    CountingRecordInfo recordInfo;
    BYTE record[CountingRecordInfo::kSize] = {};
    BSTR referencedText = SysAllocString(OLESTR("kept"));
    IUnknown* referencedObject = object.unknown();
    // Each case is a function, so its VARIANT is built only when its turn comes. Built together
    // with the table, they would all hold references to the object at once and the count after a
    // single clear would mean nothing.
    const struct {
        const char* name;
        std::function<VARIANT()> make;  // references it adds to object are the VARIANT's to release
        ULONG objectRefsAfter;
    } cases[] = {
        {"string", [] { return String(OLESTR("owned")); }, 1},
        {"object", [&] { return object.AddRef(), Object(object); }, 1},
        {"dispatch",
         [&] {
             // This reference becomes the VARIANT's own: refs is 2 until VariantClear releases it
             // and brings it back to 1.
             object.AddRef();
             VARIANT v = Tagged(VT_DISPATCH);
             v.pdispVal = &object;
             return v;
         },
         1},
        {"array of objects", [&] { return Array(ObjectVector(object, 3), VT_UNKNOWN); }, 1},
        {"array of variants holding an object",
         [&] {
             // The elements are written straight into the data, which hands their ownership to the
             // array. Clearing the outer VARIANT has to go down through the array into both
             // elements, freeing the string and releasing the object.
             SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
             object.AddRef();
             DataOf<VARIANT>(array)[0] = Object(object);
             DataOf<VARIANT>(array)[1] = String(OLESTR("element"));
             return Array(array, VT_VARIANT);
         },
         1},
        {"by-ref string", [&] { return Tagged(VT_BYREF | VT_BSTR, &referencedText); }, 1},
        {"by-ref object", [&] { return Tagged(VT_BYREF | VT_UNKNOWN, &referencedObject); }, 1},
        {"record",
         [&] {
             // The VARIANT owns a reference to the description but not the memory of the record,
             // which is a local buffer of the test. Clearing has to call RecordClear and release
             // the description without freeing that buffer.
             recordInfo.AddRef();
             VARIANT v = Tagged(VT_RECORD);
             v.pvRecord = record;
             v.pRecInfo = &recordInfo;
             return v;
         },
         1},
        {"null object", [] { return Tagged(VT_UNKNOWN); }, 1},
        {"null string", [] { return Tagged(VT_BSTR); }, 1},
        {"null array", [] { return Tagged(VT_ARRAY | VT_I4); }, 1},
        {"clsid", [] { return Tagged(kClsidType); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT v = c.make();
        EXPECT_HR(S_OK, VariantClear(&v));
        EXPECT_EQ(VT_EMPTY, v.vt);
        // Also checked for cases that have nothing to do with the object. A by-ref clear that
        // released its target would show up here as 0.
        EXPECT_EQ(c.objectRefsAfter, object.refs);
    }
    // The by-ref case pointed at this variable, so the text must still be readable and is freed
    // here by the test.
    EXPECT_EQ(u"kept", Text(referencedText));
    SysFreeString(referencedText);
    // One case holds a record, so exactly one clear is expected, with the description's count back
    // at the test's own 1.
    EXPECT_EQ(1, recordInfo.clears);
    EXPECT_EQ(static_cast<void*>(record), recordInfo.lastCleared);
    EXPECT_EQ(1u, recordInfo.refs);
}

TEST(OleAutoVariant, ClearOfALockedArrayReportsItButLetsGoOfTheArray)
{
    // The array takes one reference, so refs is 2 for as long as its element lives.
    CountingObject object;
    SAFEARRAY* array = ObjectVector(object, 1);
    ASSERT_HR(S_OK, SafeArrayLock(array));
    // The VARIANT loses its pointer when it is cleared. The local variable array is then the
    // remaining way to reach the memory, which is why the test keeps it.
    VARIANT v = Array(array, VT_UNKNOWN);
    EXPECT_HR(DISP_E_ARRAYISLOCKED, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt) << "oleaut32 empties the VARIANT even though the array survives";
    EXPECT_EQ(2u, object.refs) << "the locked array still holds its element";

    // A copy over it fails the same way and leaves the destination empty.
    v = Array(array, VT_UNKNOWN);
    // The source is valid, so the error comes from clearing the destination. The copy does not go
    // on after that: the result is VT_EMPTY, not VT_I4.
    VARIANT source = I4(1);
    EXPECT_HR(DISP_E_ARRAYISLOCKED, VariantCopy(&v, &source));
    EXPECT_EQ(VT_EMPTY, v.vt);

    // One unlock is enough because the two failed clears left the lock count at 1. The array can
    // then be destroyed, which takes refs from 2 to 1.
    EXPECT_HR(S_OK, SafeArrayUnlock(array));
    EXPECT_HR(S_OK, SafeArrayDestroy(array));
    EXPECT_EQ(1u, object.refs);
}

// ---- VARIANT: copying ------------------------------------------------------------------------------

TEST(OleAutoVariant, CopyOfAPlainValueIsBitForBit)
{
    LONG referencedLong = 5;
    VARIANT referencedVariant = I4(6);
    CountingObject object;
    IUnknown* referencedObject = object.unknown();
    // Many values need the full width or the sign of their type, so a copy that moved too few
    // bytes would show. For example, 4000000000 does not fit a signed 32-bit number, and
    // 18000000000000000000 does not fit a signed 64-bit one.
    const struct {
        VARTYPE vt;
        std::function<void(VARIANT&)> fill;
    } cases[] = {
        {VT_EMPTY, [](VARIANT&) {}},
        {VT_NULL, [](VARIANT&) {}},
        {VT_I1, [](VARIANT& v) { v.cVal = -5; }},
        {VT_UI1, [](VARIANT& v) { v.bVal = 200; }},
        {VT_I2, [](VARIANT& v) { v.iVal = -30000; }},
        {VT_UI2, [](VARIANT& v) { v.uiVal = 60000; }},
        {VT_I4, [](VARIANT& v) { v.lVal = -2000000000; }},
        {VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }},
        {VT_I8, [](VARIANT& v) { v.llVal = -9000000000000000000LL; }},
        {VT_UI8, [](VARIANT& v) { v.ullVal = 18000000000000000000ULL; }},
        {VT_INT, [](VARIANT& v) { v.intVal = -7; }},
        {VT_UINT, [](VARIANT& v) { v.uintVal = 7; }},
        {VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }},
        {VT_R8, [](VARIANT& v) { v.dblVal = -2.25; }},
        {VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }},
        {VT_CY, [](VARIANT& v) { v.cyVal.int64 = 123456789; }},
        {VT_DATE, [](VARIANT& v) { v.date = 45000.5; }},
        {VT_ERROR, [](VARIANT& v) { v.scode = DISP_E_PARAMNOTFOUND; }},
        {VT_DECIMAL,
         [](VARIANT& v) {
             // The 96-bit magnitude spans Hi32 and Lo64. With Hi32 at 1 the number is negative,
             // (2^64 + 12345) / 100, so losing either part would change it.
             v.decVal.scale = 2;
             v.decVal.sign = 0x80;
             v.decVal.Hi32 = 1;
             v.decVal.Lo64 = 12345;
         }},
        {VT_BYREF | VT_I4, [&](VARIANT& v) { v.plVal = &referencedLong; }},
        {VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = &referencedVariant; }},
        {VT_BYREF | VT_UNKNOWN, [&](VARIANT& v) { v.ppunkVal = &referencedObject; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("vt " + Hex(c.vt));
        VARIANT source = Empty();
        c.fill(source);
        source.vt = c.vt;  // after the fill: a DECIMAL overlays the tag's neighbours
        VARIANT copy = Empty();
        ASSERT_HR(S_OK, VariantCopy(&copy, &source));
        // Compares the whole struct and not just the active member, so the bytes around the value
        // have to be carried over as well.
        EXPECT_EQ(0, std::memcmp(&copy, &source, sizeof copy));
        EXPECT_HR(S_OK, VariantClear(&copy));
        EXPECT_HR(S_OK, VariantClear(&source));
    }
    EXPECT_EQ(1u, object.refs) << "a by-ref object is neither added nor released";
}

TEST(OleAutoVariant, CopyOwnsItsOwnStringsObjectsAndArrays)
{
    CountingObject object;
    // refsWithCopy is the test's own reference plus what source and copy hold. For the array of
    // two objects that is 1 + 2 + 2 = 5, and for the array with one object among its variants 1 +
    // 1 + 1 = 3. The reference the destination held before is not in these numbers.
    const struct {
        const char* name;
        std::function<VARIANT()> make;  // the source; it may hold references to object
        ULONG refsWithCopy;             // object's count while source and copy both live
        std::function<void(const VARIANT& source, const VARIANT& copy)> check;
    } cases[] = {
        {"string", [] { return String(OLESTR("text")); }, 1,
         [](const VARIANT& source, const VARIANT& copy) {
             // Different pointers matter as much as equal text: source and copy are each cleared
             // later, and a shared BSTR would be freed twice.
             EXPECT_NE(source.bstrVal, copy.bstrVal);
             EXPECT_EQ(u"text", Text(copy.bstrVal));
         }},
        {"odd byte length",
         [] {
             VARIANT v = Tagged(VT_BSTR);
             // The copy must go by byte length. Going by SysStringLen, which is 1 here, would keep
             // 2 of the 3 bytes.
             v.bstrVal = SysAllocStringByteLen("abc", 3);
             return v;
         },
         1, [](const VARIANT&, const VARIANT& copy) { EXPECT_EQ(3u, SysStringByteLen(copy.bstrVal)); }},
        {"null string becomes an empty one", [] { return Tagged(VT_BSTR); }, 1,
         [](const VARIANT&, const VARIANT& copy) {
             // Differs from copying an array, where a null string element stays null; see
             // CopyIsDeepAndDescribedAsTheOriginal.
             EXPECT_NE(nullptr, copy.bstrVal);
             EXPECT_EQ(0u, SysStringLen(copy.bstrVal));
         }},
        {"object", [&] { return object.AddRef(), Object(object); }, 3,
         [&](const VARIANT&, const VARIANT& copy) { EXPECT_EQ(object.unknown(), copy.punkVal); }},
        {"null object", [] { return Tagged(VT_UNKNOWN); }, 1,
         [](const VARIANT&, const VARIANT& copy) { EXPECT_EQ(nullptr, copy.punkVal); }},
        {"array of numbers", [] { return Array(LongVector({4, 5, 6}), VT_I4); }, 1,
         [](const VARIANT& source, const VARIANT& copy) {
             // Being fatal inside a lambda, this returns from the check only. The loop goes on to
             // clear both VARIANTs.
             ASSERT_NE(source.parray, copy.parray);
             const LONG* copied = DataOf<LONG>(copy.parray);
             EXPECT_EQ(std::vector<LONG>({4, 5, 6}), std::vector<LONG>(copied, copied + 3));
         }},
        {"array of objects", [&] { return Array(ObjectVector(object, 2), VT_UNKNOWN); }, 5,
         [](const VARIANT& source, const VARIANT& copy) { EXPECT_NE(source.parray, copy.parray); }},
        {"array of variants",
         [&] {
             SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
             object.AddRef();
             DataOf<VARIANT>(array)[0] = Object(object);
             DataOf<VARIANT>(array)[1] = String(OLESTR("inner"));
             return Array(array, VT_VARIANT);
         },
         3,
         [](const VARIANT& source, const VARIANT& copy) {
             // The strings inside the array's VARIANTs must be duplicated too. Copying the
             // elements as raw bytes would leave both arrays owning the same BSTR.
             const VARIANT& copiedText = DataOf<VARIANT>(copy.parray)[1];
             EXPECT_NE(DataOf<VARIANT>(source.parray)[1].bstrVal, copiedText.bstrVal);
             EXPECT_EQ(u"inner", Text(copiedText.bstrVal));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT source = c.make();
        // The destination starts out owning a reference to the object. If VariantCopy overwrote it
        // without clearing, the string case would see a count of 2 instead of 1.
        VARIANT copy = Object(object);  // a destination is cleared first
        object.AddRef();
        ASSERT_HR(S_OK, VariantCopy(&copy, &source));
        EXPECT_EQ(source.vt, copy.vt);
        EXPECT_EQ(c.refsWithCopy, object.refs);
        c.check(source, copy);
        // The copy goes first and the source must still clear without trouble afterwards, which
        // shows that they share no ownership. The count then has to be back at 1.
        EXPECT_HR(S_OK, VariantClear(&copy));
        EXPECT_HR(S_OK, VariantClear(&source));
        EXPECT_EQ(1u, object.refs);
    }
}

// Source and destination are the same VARIANT, so clearing the destination first would free the
// string that is about to be copied. The unchanged pointer shows that nothing was freed and
// allocated again.
TEST(OleAutoVariant, CopyOntoItselfChangesNothing)
{
    VARIANT v = String(OLESTR("same"));
    const BSTR before = v.bstrVal;
    EXPECT_HR(S_OK, VariantCopy(&v, &v));
    EXPECT_EQ(before, v.bstrVal);
    EXPECT_EQ(u"same", Text(v.bstrVal));
    VariantClear(&v);
}

TEST(OleAutoVariant, CopyIndDereferencesByRefValues)
{
    CountingObject object;
    IUnknown* referencedObject = object.unknown();
    IDispatch* referencedDispatch = &object;
    BSTR referencedText = SysAllocString(OLESTR("referenced"));
    BSTR nullText = nullptr;
    CHAR i1 = -3;
    BYTE ui1 = 250;
    SHORT i2 = -300;
    USHORT ui2 = 60000;
    LONG i4 = 70000;
    ULONG ui4 = 4000000000u;
    // Lies outside the 32-bit range, so reading only the lower half would give 0. The unsigned
    // value on the next line has just its top bit set and shows the same.
    LONGLONG i8 = -(1LL << 40);
    ULONGLONG ui8 = 1ULL << 63;
    INT intValue = -9;
    UINT uintValue = 9;
    FLOAT r4 = 0.5f;
    DOUBLE r8 = 3.75;
    VARIANT_BOOL boolValue = VARIANT_TRUE;
    CY cy;
    cy.int64 = 987654321;
    DATE date = 44000.25;
    SCODE scode = DISP_E_PARAMNOTFOUND;
    DECIMAL decimal = {};
    decimal.scale = 3;
    decimal.sign = 0x80;
    decimal.Hi32 = 2;
    decimal.Lo64 = 424242;
    decimal.wReserved = 0x7777;  // overlaid by the copy's tag
    // The by-ref array case needs the address of a variable holding the array pointer, not the
    // array pointer itself.
    SAFEARRAY* referencedArray = LongVector({1, 2});
    VARIANT innerText = String(OLESTR("inner"));
    // A VARIANT that is itself a reference to a number. Reached through VT_BYREF | VT_VARIANT, it
    // takes two steps to get to 70000, and VariantCopyInd is expected to follow both.
    VARIANT innerLong = Tagged(VT_BYREF | VT_I4, &i4);
    // Points at a VARIANT and is itself reached through a VARIANT reference below. That chain is
    // one step too many and is refused, unlike innerLong, whose inner reference leads to a number.
    VARIANT innerReference = Tagged(VT_BYREF | VT_VARIANT, &innerText);

    // The by-ref sources borrow what they point at, so none of them is cleared. The last row holds
    // a plain struct copy of innerText and shares its BSTR; only innerText itself is cleared at
    // the end.
    const struct {
        const char* name;
        VARIANT source;
        VARTYPE vt;  // of the copy
        std::function<void(const VARIANT& copy)> check;
    } cases[] = {
        {"I1", Tagged(VT_BYREF | VT_I1, &i1), VT_I1, [&](const VARIANT& v) { EXPECT_EQ(i1, v.cVal); }},
        {"UI1", Tagged(VT_BYREF | VT_UI1, &ui1), VT_UI1, [&](const VARIANT& v) { EXPECT_EQ(ui1, v.bVal); }},
        {"I2", Tagged(VT_BYREF | VT_I2, &i2), VT_I2, [&](const VARIANT& v) { EXPECT_EQ(i2, v.iVal); }},
        {"UI2", Tagged(VT_BYREF | VT_UI2, &ui2), VT_UI2, [&](const VARIANT& v) { EXPECT_EQ(ui2, v.uiVal); }},
        {"I4", Tagged(VT_BYREF | VT_I4, &i4), VT_I4, [&](const VARIANT& v) { EXPECT_EQ(i4, v.lVal); }},
        {"UI4", Tagged(VT_BYREF | VT_UI4, &ui4), VT_UI4, [&](const VARIANT& v) { EXPECT_EQ(ui4, v.ulVal); }},
        {"I8", Tagged(VT_BYREF | VT_I8, &i8), VT_I8, [&](const VARIANT& v) { EXPECT_EQ(i8, v.llVal); }},
        {"UI8", Tagged(VT_BYREF | VT_UI8, &ui8), VT_UI8, [&](const VARIANT& v) { EXPECT_EQ(ui8, v.ullVal); }},
        {"INT", Tagged(VT_BYREF | VT_INT, &intValue), VT_INT, [&](const VARIANT& v) { EXPECT_EQ(intValue, v.intVal); }},
        {"UINT", Tagged(VT_BYREF | VT_UINT, &uintValue), VT_UINT,
         [&](const VARIANT& v) { EXPECT_EQ(uintValue, v.uintVal); }},
        {"R4", Tagged(VT_BYREF | VT_R4, &r4), VT_R4, [&](const VARIANT& v) { EXPECT_EQ(r4, v.fltVal); }},
        {"R8", Tagged(VT_BYREF | VT_R8, &r8), VT_R8, [&](const VARIANT& v) { EXPECT_EQ(r8, v.dblVal); }},
        {"BOOL", Tagged(VT_BYREF | VT_BOOL, &boolValue), VT_BOOL,
         [&](const VARIANT& v) { EXPECT_EQ(boolValue, v.boolVal); }},
        {"CY", Tagged(VT_BYREF | VT_CY, &cy), VT_CY, [&](const VARIANT& v) { EXPECT_EQ(cy.int64, v.cyVal.int64); }},
        {"DATE", Tagged(VT_BYREF | VT_DATE, &date), VT_DATE, [&](const VARIANT& v) { EXPECT_EQ(date, v.date); }},
        {"ERROR", Tagged(VT_BYREF | VT_ERROR, &scode), VT_ERROR, [&](const VARIANT& v) { EXPECT_EQ(scode, v.scode); }},
        {"DECIMAL", Tagged(VT_BYREF | VT_DECIMAL, &decimal), VT_DECIMAL,
         [&](const VARIANT& v) {
             // Compared field by field because the structs differ on purpose: where the original
             // has 0x7777 in wReserved, the copy has its type tag.
             EXPECT_EQ(decimal.scale, v.decVal.scale);
             EXPECT_EQ(decimal.sign, v.decVal.sign);
             EXPECT_EQ(decimal.Hi32, v.decVal.Hi32);
             EXPECT_EQ(decimal.Lo64, v.decVal.Lo64);
         }},
        {"BSTR", Tagged(VT_BYREF | VT_BSTR, &referencedText), VT_BSTR,
         [&](const VARIANT& v) {
             // The copy must own a duplicate, since it is cleared after the check while
             // referencedText is freed separately at the end.
             EXPECT_NE(referencedText, v.bstrVal);
             EXPECT_EQ(u"referenced", Text(v.bstrVal));
         }},
        {"null BSTR", Tagged(VT_BYREF | VT_BSTR, &nullText), VT_BSTR,
         [](const VARIANT& v) {
             // As with VariantCopy, a null string comes out as an allocated empty one, also when
             // it is reached through a reference.
             EXPECT_NE(nullptr, v.bstrVal);
             EXPECT_EQ(0u, SysStringLen(v.bstrVal));
         }},
        {"UNKNOWN", Tagged(VT_BYREF | VT_UNKNOWN, &referencedObject), VT_UNKNOWN,
         [&](const VARIANT& v) {
             EXPECT_EQ(object.unknown(), v.punkVal);
             // One reference is the test's and one the copy's. The count is taken here because the
             // loop clears the copy right after the check.
             EXPECT_EQ(2u, object.refs);
         }},
        {"DISPATCH", Tagged(VT_BYREF | VT_DISPATCH, &referencedDispatch), VT_DISPATCH,
         [&](const VARIANT& v) {
             EXPECT_EQ(&object, v.pdispVal);
             EXPECT_EQ(2u, object.refs);
         }},
        {"array", Tagged(VT_BYREF | VT_ARRAY | VT_I4, &referencedArray), VT_ARRAY | VT_I4,
         [&](const VARIANT& v) {
             // The reference leads to a pointer to the array, and the copy must be an array of its
             // own. Sharing it would let the clear of the copy destroy referencedArray while later
             // lines still use it.
             ASSERT_NE(referencedArray, v.parray);
             EXPECT_EQ(2, DataOf<LONG>(v.parray)[1]);
         }},
        {"variant holding a string", Tagged(VT_BYREF | VT_VARIANT, &innerText), VT_BSTR,
         [&](const VARIANT& v) {
             // Two things happen in one call: the VARIANT reference is followed and the string it
             // leads to is duplicated.
             EXPECT_NE(innerText.bstrVal, v.bstrVal);
             EXPECT_EQ(u"inner", Text(v.bstrVal));
         }},
        {"variant holding a by-ref number", Tagged(VT_BYREF | VT_VARIANT, &innerLong), VT_I4,
         [&](const VARIANT& v) { EXPECT_EQ(i4, v.lVal); }},
        {"not by-ref: copied as VariantCopy does", innerText, VT_BSTR,
         [&](const VARIANT& v) {
             EXPECT_NE(innerText.bstrVal, v.bstrVal);
             EXPECT_EQ(u"inner", Text(v.bstrVal));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT copy = String(OLESTR("previous"));  // a destination is cleared first
        ASSERT_HR(S_OK, VariantCopyInd(&copy, &c.source));
        EXPECT_EQ(c.vt, copy.vt);
        c.check(copy);
        EXPECT_HR(S_OK, VariantClear(&copy));
        EXPECT_EQ(1u, object.refs);
    }

    // A VARIANT reference that leads to another VARIANT reference is refused, but only after the
    // destination has been cleared (a tag that cannot be dereferenced at all is refused before; see
    // TagValidationOfClearCopyAndCopyInd).
    VARIANT twoLevels = Tagged(VT_BYREF | VT_VARIANT, &innerReference);
    // The destination owns a reference so that clearing it can be seen from outside: refs goes to
    // 2 with the AddRef and must be back at 1 after the refused call.
    VARIANT destination = Object(object);
    object.AddRef();
    EXPECT_HR(E_INVALIDARG, VariantCopyInd(&destination, &twoLevels));
    EXPECT_EQ(VT_EMPTY, destination.vt);
    EXPECT_EQ(1u, object.refs);

    // Only the owners are freed here. innerLong, innerReference and twoLevels hold borrowed
    // addresses and need no clear.
    SysFreeString(referencedText);
    SafeArrayDestroy(referencedArray);
    VariantClear(&innerText);
}

TEST(OleAutoVariant, CopyIndInPlaceReplacesTheReferenceWithItsValue)
{
    // What the component does with a script's VT_BYREF|VT_VARIANT argument.
    LONG number = 12;
    VARIANT text = String(OLESTR("script variable"));
    const struct {
        const char* name;
        VARIANT variant;
        VARTYPE vt;
    } cases[] = {
        {"number", Tagged(VT_BYREF | VT_I4, &number), VT_I4},
        {"variant holding a string", Tagged(VT_BYREF | VT_VARIANT, &text), VT_BSTR},
    };
    // Taken by value because the call below writes into the VARIANT, and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Source and destination are one VARIANT, so the reference has to be followed before its
        // storage is overwritten. Clearing the by-ref destination frees nothing, as it only
        // pointed at the value.
        ASSERT_HR(S_OK, VariantCopyInd(&c.variant, &c.variant));
        EXPECT_EQ(c.vt, c.variant.vt);
        if (c.vt == VT_I4)
            EXPECT_EQ(12, c.variant.lVal);
        else {
            // The variant now owns a duplicate, so it can be cleared at the end of the loop while
            // text keeps its own string.
            EXPECT_NE(text.bstrVal, c.variant.bstrVal);
            EXPECT_EQ(u"script variable", Text(c.variant.bstrVal));
        }
        VariantClear(&c.variant);
    }
    EXPECT_EQ(u"script variable", Text(text.bstrVal)) << "the referenced value is untouched";
    VariantClear(&text);
}

TEST(OleAutoVariant, RecordsAreCopiedThroughTheirDescription)
{
    // Its count and its copy counter are read after each step, to tell a deep copy from one that
    // only takes over the pointer.
    CountingRecordInfo info;
    BYTE record[CountingRecordInfo::kSize] = {1, 2, 3, 4, 5, 6, 7, 8};
    VARIANT source = Tagged(VT_RECORD);
    source.pvRecord = record;
    source.pRecInfo = &info;

    // The same record is copied once as a direct value and once through a reference. The two runs
    // use different functions but must end in the same state, a VT_RECORD without the by-ref flag.
    for (const VARTYPE tag : {VARTYPE(VT_RECORD), VARTYPE(VT_BYREF | VT_RECORD)}) {
        SCOPED_TRACE("vt " + Hex(tag));
        source.vt = tag;
        // The counter runs on through both passes, so each pass compares against its own starting
        // value.
        const int copiesBefore = info.copies;
        VARIANT copy = Empty();
        // A by-ref record is copied deeply by VariantCopyInd only.
        ASSERT_HR(S_OK, tag == VT_RECORD ? VariantCopy(&copy, &source) : VariantCopyInd(&copy, &source));
        EXPECT_EQ(VT_RECORD, copy.vt);
        EXPECT_EQ(copiesBefore + 1, info.copies);
        EXPECT_NE(static_cast<void*>(record), copy.pvRecord);
        EXPECT_EQ(0, std::memcmp(record, copy.pvRecord, sizeof record));
        EXPECT_EQ(static_cast<IRecordInfo*>(&info), copy.pRecInfo);
        // One reference is the test's and one belongs to the copy, which needs the description
        // again when it is cleared.
        EXPECT_EQ(2u, info.refs);

        // Saved before the clear because the VARIANT is empty afterwards. The address is still
        // needed, to compare with lastCleared and to free the memory.
        void* copiedRecord = copy.pvRecord;
        EXPECT_HR(S_OK, VariantClear(&copy));
        EXPECT_EQ(copiedRecord, info.lastCleared);
        EXPECT_EQ(1u, info.refs);
        CoTaskMemFree(copiedRecord);  // VariantClear clears a record's contents; its memory stays the owner's
    }

    // Plain VariantCopy does not follow the reference. It takes over the pointer without calling
    // RecordCopy and without a reference on the description, so shallow owns nothing and is not
    // cleared.
    source.vt = VT_BYREF | VT_RECORD;
    VARIANT shallow = Empty();
    const int copiesBefore = info.copies;
    EXPECT_HR(S_OK, VariantCopy(&shallow, &source));
    EXPECT_EQ(static_cast<void*>(record), shallow.pvRecord);
    EXPECT_EQ(copiesBefore, info.copies);
    EXPECT_EQ(1u, info.refs);

    // pvRecord still points at the data, but with no description neither its size nor the way to
    // copy it is known. The call must therefore fail.
    source.vt = VT_RECORD;
    source.pRecInfo = nullptr;
    VARIANT copy = Empty();
    EXPECT_HR(E_INVALIDARG, VariantCopy(&copy, &source)) << "record data without a description";
}

// ---- SAFEARRAY -------------------------------------------------------------------------------------

TEST(OleAutoSafeArray, CreateVectorDescribesItsElements)
{
    // Interface types carry FADF_HAVEIID in place of FADF_HAVEVARTYPE, since their description is
    // an id and not a type tag. The sizes of strings, interfaces and VARIANTs are written with
    // sizeof because they depend on the pointer width.
    const struct {
        VARTYPE vt;
        ULONG size;
        USHORT features;
    } cases[] = {
        {VT_I1, 1, FADF_HAVEVARTYPE},
        {VT_UI1, 1, FADF_HAVEVARTYPE},
        {VT_I2, 2, FADF_HAVEVARTYPE},
        {VT_UI2, 2, FADF_HAVEVARTYPE},
        {VT_BOOL, 2, FADF_HAVEVARTYPE},
        {VT_I4, 4, FADF_HAVEVARTYPE},
        {VT_UI4, 4, FADF_HAVEVARTYPE},
        {VT_INT, 4, FADF_HAVEVARTYPE},
        {VT_UINT, 4, FADF_HAVEVARTYPE},
        {VT_R4, 4, FADF_HAVEVARTYPE},
        {VT_ERROR, 4, FADF_HAVEVARTYPE},
        {VT_I8, 8, FADF_HAVEVARTYPE},
        {VT_UI8, 8, FADF_HAVEVARTYPE},
        {VT_R8, 8, FADF_HAVEVARTYPE},
        {VT_CY, 8, FADF_HAVEVARTYPE},
        {VT_DATE, 8, FADF_HAVEVARTYPE},
        {VT_DECIMAL, 16, FADF_HAVEVARTYPE},
        {VT_BSTR, sizeof(BSTR), FADF_HAVEVARTYPE | FADF_BSTR},
        {VT_VARIANT, sizeof(VARIANT), FADF_HAVEVARTYPE | FADF_VARIANT},
        {VT_UNKNOWN, sizeof(IUnknown*), FADF_HAVEIID | FADF_UNKNOWN},
        {VT_DISPATCH, sizeof(IDispatch*), FADF_HAVEIID | FADF_DISPATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("vt " + Hex(c.vt));
        // Five elements starting at -2 end at -2 + 5 - 1 = 2. The negative start shows that bounds
        // are signed.
        SAFEARRAY* array = SafeArrayCreateVector(c.vt, -2, 5);
        ASSERT_NE(nullptr, array);
        // The mask removes the bits that do not describe the elements, since those may differ
        // between implementations.
        EXPECT_EQ(c.features, array->fFeatures & kElementFeatures);
        EXPECT_EQ(c.size, array->cbElements);
        EXPECT_EQ(c.size, SafeArrayGetElemsize(array));
        EXPECT_EQ(1u, SafeArrayGetDim(array));
        EXPECT_EQ(0u, array->cLocks);
        VARTYPE vt = VT_EMPTY;
        // For interface arrays no type tag is stored in front of the descriptor, yet the query
        // still has to tell VT_UNKNOWN from VT_DISPATCH.
        EXPECT_HR(S_OK, SafeArrayGetVartype(array, &vt));
        EXPECT_EQ(c.vt, vt);
        // Where Windows keeps the description: the vartype in the 4 bytes before the descriptor, an
        // interface id in the 16.
        const BYTE* descriptor = reinterpret_cast<const BYTE*>(array);
        if (c.features & FADF_HAVEVARTYPE) {
            DWORD stored = 0;
            std::memcpy(&stored, descriptor - sizeof stored, sizeof stored);
            EXPECT_EQ(c.vt, stored);
        } else {
            GUID stored;
            std::memcpy(&stored, descriptor - sizeof stored, sizeof stored);
            EXPECT_EQ(GuidText(c.vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch), GuidText(stored));
        }
        LONG lower = 0;
        LONG upper = 0;
        EXPECT_HR(S_OK, SafeArrayGetLBound(array, 1, &lower));
        EXPECT_HR(S_OK, SafeArrayGetUBound(array, 1, &upper));
        EXPECT_EQ(-2, lower);
        EXPECT_EQ(2, upper);
        // For VT_DECIMAL this is 5 * 16 = 80 bytes. Zeroed data is a rule callers lean on: an
        // element that was never filled counts as a null pointer or an empty VARIANT when the
        // array is destroyed.
        const std::vector<BYTE> zeros(5 * c.size, 0);
        EXPECT_EQ(0, std::memcmp(zeros.data(), array->pvData, zeros.size())) << "data starts zeroed";
        EXPECT_HR(S_OK, SafeArrayDestroy(array));
    }

    // These types must give no array at all. VT_RECORD is among them because this function has no
    // parameter through which a record description could be passed.
    for (const VARTYPE invalid : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(15), VARTYPE(VT_VOID),
                                  VARTYPE(VT_HRESULT), VARTYPE(VT_RECORD), VARTYPE(VT_ARRAY | VT_I4),
                                  VARTYPE(VT_BYREF | VT_I4)}) {
        SCOPED_TRACE("vt " + Hex(invalid));
        EXPECT_EQ(nullptr, SafeArrayCreateVector(invalid, 0, 3));
    }

    // No elements is a valid size and still gives an array. Its upper bound is 1 + 0 - 1 = 0; the
    // 99 set below shows that the value was really written.
    SAFEARRAY* empty = SafeArrayCreateVector(VT_R8, 1, 0);
    ASSERT_NE(nullptr, empty);
    LONG upper = 99;
    EXPECT_HR(S_OK, SafeArrayGetUBound(empty, 1, &upper));
    EXPECT_EQ(0, upper) << "an empty vector ends one before it starts";
    EXPECT_HR(S_OK, SafeArrayDestroy(empty));
}

TEST(OleAutoSafeArray, CreateKeepsBoundsInReverseAndTheFirstIndexVariesFastest)
{
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};  // [1..2, 10..12]
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(2u, SafeArrayGetDim(array));
    // The descriptor stores the last dimension first, so entry 0 describes the range 10 to 12 and
    // entry 1 the range 1 to 2.
    EXPECT_EQ(3u, array->rgsabound[0].cElements);
    EXPECT_EQ(10, array->rgsabound[0].lLbound);
    EXPECT_EQ(2u, array->rgsabound[1].cElements);
    EXPECT_EQ(1, array->rgsabound[1].lLbound);
    // Each cell holds its own position in memory, so the value read back by index is the offset
    // that was computed for it.
    for (LONG cell = 0; cell < 6; ++cell)
        DataOf<LONG>(array)[cell] = cell;

    // The offset is (first - 1) + 2 * (second - 10), where 2 is the size of the first dimension.
    // Indices [2,11] give 1 + 2 = 3.
    const struct {
        LONG first, second, cell;
    } cases[] = {{1, 10, 0}, {2, 10, 1}, {1, 11, 2}, {2, 11, 3}, {1, 12, 4}, {2, 12, 5}};
    for (const auto& c : cases) {
        // Indices are passed in the order the dimensions were declared, not in the reversed order
        // of the descriptor.
        LONG indices[2] = {c.first, c.second};
        LONG value = -1;
        EXPECT_HR(S_OK, SafeArrayGetElement(array, indices, &value));
        EXPECT_EQ(c.cell, value) << "[" << c.first << "," << c.second << "]";
    }
    LONG bound = 0;
    // Dimensions are numbered from 1 in declared order, so dimension 2 is the one starting at 10,
    // although the descriptor keeps it in entry 0.
    EXPECT_HR(S_OK, SafeArrayGetLBound(array, 2, &bound));
    EXPECT_EQ(10, bound);
    EXPECT_HR(S_OK, SafeArrayGetUBound(array, 1, &bound));
    EXPECT_EQ(2, bound);
    EXPECT_HR(S_OK, SafeArrayDestroy(array));

    // Zero dimensions and missing bounds are both reported as a null result, as creation has no
    // error code to return.
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_I4, 0, bounds));
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_I4, 1, nullptr));
}

TEST(OleAutoSafeArray, BoundsAndDescriptionsRefuseBadQueries)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
    // The 77 and the VT_I2 below are markers: if a refused query wrote to its output, they would
    // change.
    LONG bound = 77;
    VARTYPE vt = VT_I2;
    // The array has one dimension, so 0 and 2 are the nearest invalid numbers on either side. A
    // dimension that does not exist is a bad index, while a missing array or output is an invalid
    // argument.
    const struct {
        const char* name;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"lower bound of dimension 0", DISP_E_BADINDEX, [&] { return SafeArrayGetLBound(array, 0, &bound); }},
        {"lower bound of dimension 2", DISP_E_BADINDEX, [&] { return SafeArrayGetLBound(array, 2, &bound); }},
        {"upper bound of dimension 0", DISP_E_BADINDEX, [&] { return SafeArrayGetUBound(array, 0, &bound); }},
        {"upper bound of dimension 2", DISP_E_BADINDEX, [&] { return SafeArrayGetUBound(array, 2, &bound); }},
        {"lower bound of no array", E_INVALIDARG, [&] { return SafeArrayGetLBound(nullptr, 1, &bound); }},
        {"upper bound of no array", E_INVALIDARG, [&] { return SafeArrayGetUBound(nullptr, 1, &bound); }},
        {"lower bound into nowhere", E_INVALIDARG, [&] { return SafeArrayGetLBound(array, 1, nullptr); }},
        {"upper bound into nowhere", E_INVALIDARG, [&] { return SafeArrayGetUBound(array, 1, nullptr); }},
        {"vartype of no array", E_INVALIDARG, [&] { return SafeArrayGetVartype(nullptr, &vt); }},
        {"vartype into nowhere", E_INVALIDARG, [&] { return SafeArrayGetVartype(array, nullptr); }},
    };
    for (const auto& c : cases) {
        EXPECT_HR(c.expected, c.call()) << c.name;
        EXPECT_EQ(77, bound) << c.name << ": nothing written";
    }
    EXPECT_EQ(VT_I2, vt);
    // These two functions return plain numbers and have no way to report an error, so a missing
    // array counts as 0.
    EXPECT_EQ(0u, SafeArrayGetDim(nullptr));
    EXPECT_EQ(0u, SafeArrayGetElemsize(nullptr));
    EXPECT_HR(S_OK, SafeArrayDestroy(array));
}

TEST(OleAutoSafeArray, LocksCountAccessAndGuardDestruction)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 4);
    void* data = nullptr;
    // The steps act on one array and must run in this order, because each lock count builds on the
    // one before. Access and lock raise the same counter, and a refused step leaves it unchanged.
    const struct {
        const char* step;
        std::function<HRESULT()> call;
        HRESULT expected;
        ULONG locksAfter;
    } steps[] = {
        {"unlock an unlocked array", [&] { return SafeArrayUnlock(array); }, E_UNEXPECTED, 0},
        {"unaccess an unlocked array", [&] { return SafeArrayUnaccessData(array); }, E_UNEXPECTED, 0},
        {"access into nowhere", [&] { return SafeArrayAccessData(array, nullptr); }, E_INVALIDARG, 0},
        {"access", [&] { return SafeArrayAccessData(array, &data); }, S_OK, 1},
        {"lock", [&] { return SafeArrayLock(array); }, S_OK, 2},
        {"destroy while locked", [&] { return SafeArrayDestroy(array); }, DISP_E_ARRAYISLOCKED, 2},
        {"unlock", [&] { return SafeArrayUnlock(array); }, S_OK, 1},
        {"unaccess", [&] { return SafeArrayUnaccessData(array); }, S_OK, 0},
    };
    for (const auto& s : steps) {
        EXPECT_HR(s.expected, s.call()) << s.step;
        EXPECT_EQ(s.locksAfter, array->cLocks) << s.step;
    }
    // Checked after the last step has dropped the lock. The pointers are only compared, not read
    // through.
    EXPECT_EQ(array->pvData, data);

    ULONG locks = 0;
    // The second condition is a way out: should an implementation have no limit, the loop still
    // ends and the comparison below fails instead of the test hanging.
    while (SUCCEEDED(SafeArrayLock(array)) && locks < 70000)
        ++locks;
    EXPECT_EQ(65535u, locks) << "the lock count stops at its 16-bit limit";
    EXPECT_HR(E_UNEXPECTED, SafeArrayLock(array));
    // Runs until the count is 0 and the unlock is refused. Without this, the destroy at the end
    // would fail with DISP_E_ARRAYISLOCKED.
    while (SUCCEEDED(SafeArrayUnlock(array))) {
    }

    EXPECT_HR(E_INVALIDARG, SafeArrayLock(nullptr));
    EXPECT_HR(E_INVALIDARG, SafeArrayUnlock(nullptr));
    EXPECT_HR(E_INVALIDARG, SafeArrayAccessData(nullptr, &data));
    // Destroying no array counts as success, unlike locking or accessing one, which is an invalid
    // argument.
    EXPECT_HR(S_OK, SafeArrayDestroy(nullptr));
    EXPECT_HR(S_OK, SafeArrayDestroy(array));
}

TEST(OleAutoSafeArray, DestroyReleasesEveryElement)
{
    CountingObject object;
    const struct {
        const char* name;
        std::function<SAFEARRAY*()> make;  // adds references to object
    } cases[] = {
        {"objects", [&] { return ObjectVector(object, 3); }},
        {"dispatch objects",
         [&] {
             SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, 3);
             // Two of the three elements are filled, so refs is 3 before the destroy, which has to
             // skip the null element.
             for (ULONG i = 0; i < 2; ++i) {  // the last stays null
                 object.AddRef();
                 DataOf<IDispatch*>(array)[i] = &object;
             }
             return array;
         }},
        {"variants holding objects, strings and arrays",
         [&] {
             // The object is held at two depths: once by the first VARIANT and twice by the array
             // inside the third. Refs is 1 + 1 + 2 = 4 and must fall back to 1, so the destroy has
             // to work recursively.
             SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 3);
             object.AddRef();
             DataOf<VARIANT>(array)[0] = Object(object);
             DataOf<VARIANT>(array)[1] = String(OLESTR("element"));
             DataOf<VARIANT>(array)[2] = Array(ObjectVector(object, 2), VT_UNKNOWN);
             return array;
         }},
        {"strings",
         [] {
             SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
             DataOf<BSTR>(array)[0] = SysAllocString(OLESTR("freed"));
             return array;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SAFEARRAY* array = c.make();
        ASSERT_NE(nullptr, array);
        EXPECT_HR(S_OK, SafeArrayDestroy(array));
        EXPECT_EQ(1u, object.refs);
    }

    // After the refused destroy both the array and its element must still be usable, because the
    // same array is unlocked and destroyed properly right after.
    SAFEARRAY* locked = ObjectVector(object, 1);
    SafeArrayLock(locked);
    EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(locked));
    EXPECT_EQ(2u, object.refs) << "a locked array keeps its elements";
    SafeArrayUnlock(locked);
    EXPECT_HR(S_OK, SafeArrayDestroy(locked));
    EXPECT_EQ(1u, object.refs);
}

TEST(OleAutoSafeArray, CopyIsDeepAndDescribedAsTheOriginal)
{
    CountingObject object;
    // refsWithCopy counts the test's reference, the original's and the copy's: for two objects 1 +
    // 2 + 2 = 5.
    const struct {
        const char* name;
        std::function<SAFEARRAY*()> make;
        ULONG refsWithCopy;
        std::function<void(SAFEARRAY* original, SAFEARRAY* copy)> check;
    } cases[] = {
        {"numbers", [] { return LongVector({7, 8, 9}); }, 1,
         [](SAFEARRAY* original, SAFEARRAY* copy) {
             EXPECT_NE(original->pvData, copy->pvData);
             EXPECT_EQ(0, std::memcmp(original->pvData, copy->pvData, 3 * sizeof(LONG)));
         }},
        {"strings, a null one staying null",
         [] {
             SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
             DataOf<BSTR>(array)[0] = SysAllocString(OLESTR("copied"));
             return array;
         },
         1,
         [](SAFEARRAY* original, SAFEARRAY* copy) {
             EXPECT_NE(DataOf<BSTR>(original)[0], DataOf<BSTR>(copy)[0]);
             EXPECT_EQ(u"copied", Text(DataOf<BSTR>(copy)[0]));
             // A null element is taken over as null here, whereas VariantCopy turns a null string
             // into an empty one.
             EXPECT_EQ(nullptr, DataOf<BSTR>(copy)[1]);
         }},
        {"objects", [&] { return ObjectVector(object, 2); }, 5,
         [&](SAFEARRAY*, SAFEARRAY* copy) { EXPECT_EQ(object.unknown(), DataOf<IUnknown*>(copy)[1]); }},
        {"variants",
         [&] {
             // Starts at 1 rather than 0, so the comparison of lower bounds in the loop covers a
             // bound other than the default.
             SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 1, 2);
             object.AddRef();
             DataOf<VARIANT>(array)[0] = Object(object);
             DataOf<VARIANT>(array)[1] = String(OLESTR("inner"));
             return array;
         },
         3,
         [](SAFEARRAY* original, SAFEARRAY* copy) {
             EXPECT_NE(DataOf<VARIANT>(original)[1].bstrVal, DataOf<VARIANT>(copy)[1].bstrVal);
             EXPECT_EQ(u"inner", Text(DataOf<VARIANT>(copy)[1].bstrVal));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SAFEARRAY* original = c.make();
        SafeArrayLock(original);  // a lock is not copied
        SAFEARRAY* copy = nullptr;
        ASSERT_HR(S_OK, SafeArrayCopy(original, &copy));
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(original, copy);
        EXPECT_EQ(0u, copy->cLocks);
        // The data alone is not enough: the copy needs the same element flags, or destroying it
        // would not know to free strings and release objects.
        EXPECT_EQ(original->fFeatures & kElementFeatures, copy->fFeatures & kElementFeatures);
        EXPECT_EQ(original->cbElements, copy->cbElements);
        EXPECT_EQ(original->rgsabound[0].cElements, copy->rgsabound[0].cElements);
        EXPECT_EQ(original->rgsabound[0].lLbound, copy->rgsabound[0].lLbound);
        VARTYPE originalType = VT_EMPTY;
        VARTYPE copyType = VT_EMPTY;
        EXPECT_HR(S_OK, SafeArrayGetVartype(original, &originalType));
        EXPECT_HR(S_OK, SafeArrayGetVartype(copy, &copyType));
        EXPECT_EQ(originalType, copyType);
        EXPECT_EQ(c.refsWithCopy, object.refs);
        c.check(original, copy);
        // The copy can be destroyed while the original is still locked, as their lock counts are
        // separate. The original must be unlocked before its own destroy can succeed.
        EXPECT_HR(S_OK, SafeArrayDestroy(copy));
        SafeArrayUnlock(original);
        EXPECT_HR(S_OK, SafeArrayDestroy(original));
        EXPECT_EQ(1u, object.refs);
    }

    // Any non-null value would do: it makes the null written by the call visible. The pointer is
    // never read through.
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(&object);
    EXPECT_HR(S_OK, SafeArrayCopy(nullptr, &copy));
    EXPECT_EQ(nullptr, copy) << "no array copies as no array";
    SAFEARRAY* array = LongVector({1});
    EXPECT_HR(E_INVALIDARG, SafeArrayCopy(array, nullptr));
    SafeArrayDestroy(array);
}

TEST(OleAutoSafeArray, ElementsAreCopiedInAndOut)
{
    CountingObject object;
    CountingObject other;
    // The numbers, strings, objects and variants below all use index 1 of zero-based arrays, so an
    // access that ignored the index would hit element 0 and be noticed.
    LONG index[1] = {1};

    // Numbers.
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_R8, 0, 2);
    double number = 2.5;
    EXPECT_HR(S_OK, SafeArrayPutElement(numbers, index, &number));
    double read = 0;
    EXPECT_HR(S_OK, SafeArrayGetElement(numbers, index, &read));
    EXPECT_EQ(2.5, read);
    EXPECT_EQ(0u, numbers->cLocks) << "element access leaves no lock behind";
    SafeArrayDestroy(numbers);

    // Strings: put and get both copy; a null put stores an empty string, a null element reads as null.
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 3);
    BSTR text = SysAllocString(OLESTR("element"));
    // Strings and interfaces are passed as the pointer itself, not as its address, unlike numbers
    // and VARIANTs. A get, by contrast, takes the address of the receiving variable for every
    // type.
    EXPECT_HR(S_OK, SafeArrayPutElement(strings, index, text));
    EXPECT_NE(text, DataOf<BSTR>(strings)[1]);
    BSTR readText = nullptr;
    EXPECT_HR(S_OK, SafeArrayGetElement(strings, index, &readText));
    EXPECT_NE(DataOf<BSTR>(strings)[1], readText);
    EXPECT_EQ(u"element", Text(readText));
    SysFreeString(readText);
    SysFreeString(text);
    LONG last[1] = {2};
    EXPECT_HR(S_OK, SafeArrayPutElement(strings, last, nullptr));
    EXPECT_NE(nullptr, DataOf<BSTR>(strings)[2]);
    EXPECT_EQ(0u, SysStringLen(DataOf<BSTR>(strings)[2]));
    LONG first[1] = {0};
    readText = SysAllocString(OLESTR("overwritten"));
    // The get overwrites the receiving variable without freeing what it held. The old string is
    // remembered here so that the test can free it.
    BSTR abandoned = readText;
    EXPECT_HR(S_OK, SafeArrayGetElement(strings, first, &readText));
    EXPECT_EQ(nullptr, readText);
    SysFreeString(abandoned);
    SafeArrayDestroy(strings);

    // Objects: a put adds a reference and releases the one it replaces; a get adds one.
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    EXPECT_HR(S_OK, SafeArrayPutElement(objects, index, object.unknown()));
    EXPECT_EQ(2u, object.refs);
    // Replacing the element moves the array's reference from one object to the other: object falls
    // from 2 to 1 while other rises to 2.
    EXPECT_HR(S_OK, SafeArrayPutElement(objects, index, other.unknown()));
    EXPECT_EQ(1u, object.refs);
    EXPECT_EQ(2u, other.refs);
    IUnknown* readObject = nullptr;
    EXPECT_HR(S_OK, SafeArrayGetElement(objects, index, &readObject));
    EXPECT_EQ(other.unknown(), readObject);
    EXPECT_EQ(3u, other.refs);
    // Gives back the reference that the get added, so other stands at 2 again before the null put
    // below drops the array's own.
    readObject->Release();
    EXPECT_HR(S_OK, SafeArrayPutElement(objects, index, nullptr));
    EXPECT_EQ(1u, other.refs);
    SafeArrayDestroy(objects);

    // Variants: a put copies deeply into the cleared element; a get writes into the receiving VARIANT
    // as if it were uninitialised, releasing nothing it held.
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT value = String(OLESTR("variant"));
    EXPECT_HR(S_OK, SafeArrayPutElement(variants, index, &value));
    EXPECT_NE(value.bstrVal, DataOf<VARIANT>(variants)[1].bstrVal);
    // Only borrows the object, so it is not cleared later. The put makes a copy with a reference
    // of its own, which takes refs to 2, and the string that was in the element has to be freed on
    // the way.
    VARIANT replacement = Object(object);
    EXPECT_HR(S_OK, SafeArrayPutElement(variants, index, &replacement));
    EXPECT_EQ(VT_UNKNOWN, DataOf<VARIANT>(variants)[1].vt);
    EXPECT_EQ(2u, object.refs);
    VARIANT readValue = Object(other);
    // Pays for the reference in readValue. The get overwrites it without a release, so the test
    // gives it back by hand further down.
    other.AddRef();
    EXPECT_HR(S_OK, SafeArrayGetElement(variants, index, &readValue));
    EXPECT_EQ(VT_UNKNOWN, readValue.vt);
    EXPECT_EQ(object.unknown(), readValue.punkVal);
    // The three references are the test's, the element's and the one in readValue. The clear and
    // the destroy below take them back to 1.
    EXPECT_EQ(3u, object.refs);
    EXPECT_EQ(2u, other.refs) << "the receiving VARIANT is not cleared";
    other.Release();
    VariantClear(&readValue);
    VariantClear(&value);
    SafeArrayDestroy(variants);
    EXPECT_EQ(1u, object.refs);

    // Indices outside the bounds, and missing arguments.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 1, 2);
    LONG element = 5;
    for (const LONG outside : {0, 3, -1}) {
        LONG at[1] = {outside};
        EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetElement(array, at, &element)) << outside;
        EXPECT_HR(DISP_E_BADINDEX, SafeArrayPutElement(array, at, &element)) << outside;
    }
    EXPECT_HR(E_INVALIDARG, SafeArrayGetElement(array, nullptr, &element));
    EXPECT_HR(E_INVALIDARG, SafeArrayPutElement(array, nullptr, &element));
    EXPECT_HR(E_INVALIDARG, SafeArrayGetElement(array, index, nullptr));
    EXPECT_HR(E_INVALIDARG, SafeArrayGetElement(nullptr, index, &element));
    SafeArrayDestroy(array);
}

// ---- type libraries --------------------------------------------------------------------------------

TEST(OleAutoTypeLib, UnknownLibrariesFailAndWriteNull)
{
    const GUID unregistered = {0x5e0c7d41, 0x93a2, 0x4b7e, {0x9c, 0x1d, 0x27, 0x60, 0x8f, 0x31, 0xa4, 0x5b}};
    // The variable is given its own address merely to be non-null, so the test can tell that the
    // failed call wrote null. It is never used as a library.
    ITypeLib* library = reinterpret_cast<ITypeLib*>(&library);
    EXPECT_HR(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(unregistered, 1, 0, LOCALE_SYSTEM_DEFAULT, &library));
    EXPECT_EQ(nullptr, library);
    // Set again because the first call left it null, which would hide a loader that writes
    // nothing.
    library = reinterpret_cast<ITypeLib*>(&library);
    EXPECT_HR(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(OLESTR("C:\\no such folder\\no such library.tlb"), &library));
    EXPECT_EQ(nullptr, library);
}

} // namespace
