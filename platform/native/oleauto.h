// The subset of the OLE Automation API that this project uses, for the native Linux build.
// Layouts follow 64-bit Windows: a VARIANT is 24 bytes, its type tag at bytes 0-1 and its data
// area at bytes 8-15; a BSTR points at UTF-16 text that a 32-bit byte count precedes. On Windows
// the SDK headers supply the same names and this file is not used.
#pragma once

#include <cstddef>
#include <cstdint>

// Declares the vocabulary by which callers and objects exchange automation values. A VARIANT
// carries one tagged value, which may refer to a BSTR, a SAFEARRAY, an interface pointer or a
// record. IDispatch::Invoke receives such values in a DISPPARAMS and answers with a VARIANT, an
// HRESULT and, on an exception, an EXCEPINFO. Interfaces share the reference counting of IUnknown,
// and further failure details travel through the thread's error object. Apart from the GUID
// comparisons, the functions here are only declared.
typedef int32_t HRESULT;
// Fixed at 32 bits because long has 64 bits on 64-bit Linux but 32 on Windows; using long here
// would change the struct layouts below.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef double DOUBLE;
typedef int BOOL;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
typedef int32_t SCODE;
typedef double DATE;
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef int32_t MEMBERID;
// wchar_t is 4 bytes on Linux, so char16_t keeps text in 2-byte units.
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// To the compiler this is the same type as LPOLESTR, so it can't catch ordinary text passed as a
// BSTR. Such text has no byte count in front of it, and SysStringLen or SysFreeString would read
// unrelated memory there.
typedef OLECHAR* BSTR;
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef void* PVOID;

#define OLESTR(text) u##text
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define TRUE 1
#define FALSE 0

// Tests only the sign, so S_FALSE (1) also counts as success. Code that must tell it from S_OK has
// to compare the value itself.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// True has all 16 bits set, so ~VARIANT_TRUE is VARIANT_FALSE. It differs from TRUE, which is 1:
// comparing a VARIANT_BOOL with TRUE fails for a proper true value, so compare with VARIANT_FALSE
// instead.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literal exceeds the range of int32_t, hence the unsigned suffix and the cast. 0x80004001
// becomes -2147467263, and that negative value is what FAILED detects.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

// The 16-bit underlying type matches VARIANT::vt. VT_ARRAY and VT_BYREF are flags added to a base
// type: an array of strings is VT_ARRAY | VT_BSTR, 0x2008, and a reference to one is 0x6008.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    // Strips the flags to leave the base type: 0x6008 & 0x0FFF gives 8, VT_BSTR.
    VT_TYPEMASK = 0x0FFF,
};

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, which is what lets IsEqualGUID
// compare raw bytes.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(GUID); ++i)
        if (x[i] != y[i])
            return false;
    return true;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
// IID and CLSID are typedefs of GUID, so these operators serve them too, and the compiler won't
// notice an interface id compared with a class id.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// A fixed-point amount in units of 1/10000: 1.5 is stored as int64 = 15000. Lo and Hi are the
// halves of the same number on a little-endian machine, so -1 reads as Lo 0xFFFFFFFF and Hi -1.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};

// The value is the 96-bit integer Hi32:Lo64 divided by ten to the power of scale, with the sign
// kept apart: 12.5 is Lo64 = 125 and scale = 1.
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct IRecordInfo;
struct SAFEARRAY;

struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            // One storage area seen through many types; vt tells which member is valid. Writing a
            // narrow member such as boolVal leaves the remaining bytes as they were, so reading a
            // wider one afterwards gives a meaningless value.
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                // With VT_BYREF set, the data area holds an address instead of a value. This
                // member reads that address without regard to the type it points to.
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // A record takes two pointers, bytes 8 to 23, and so accounts for the full 24-byte
                // size. The data pointer can't be interpreted, cleared or copied without pRecInfo
                // beside it.
                struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                };
            };
        };
        // Overlays the VARIANT from byte 0, so wReserved shares its storage with vt while Lo64
        // falls on the data area. Assigning decVal overwrites the tag; set vt to VT_DECIMAL after
        // the assignment, not before.
        DECIMAL decVal;
    };
};
typedef VARIANT VARIANTARG;
static_assert(sizeof(VARIANT) == 24, "VARIANT must have the 64-bit Windows size");
static_assert(offsetof(VARIANT, dblVal) == 8, "the data area starts at byte 8");

// The upper bound is lLbound + cElements - 1: five elements from 1 end at 5. With no elements it
// lies one below the lower bound, so a loop from lower to upper runs zero times.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    // Counts outstanding locks, so every SafeArrayLock or SafeArrayAccessData needs its matching
    // release. An array still locked can't be destroyed, which is what DISP_E_ARRAYISLOCKED
    // reports.
    ULONG cLocks;
    PVOID pvData;
    // Declared with one entry but used as a trailing array of cDims entries. For three dimensions
    // the allocation must hold two more, 16 bytes beyond sizeof(SAFEARRAY), so copying the struct
    // by value loses bounds.
    SAFEARRAYBOUND rgsabound[1];
};

// These are separate bits that combine in fFeatures: a string array that also records its element
// type carries FADF_BSTR | FADF_HAVEVARTYPE, 0x0180. Test them with &, not ==.
constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_RECORD = 0x0020;
constexpr USHORT FADF_HAVEIID = 0x0040;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Arguments are stored last to first: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a. Named
// arguments occupy the first cNamedArgs entries, matched by index with rgdispidNamedArgs, and are
// included in cArgs.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION. The caller then owns the three strings and
// must free them.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When not null, the caller must call this before reading the strings, because the object has
    // postponed filling them in.
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Invoke takes these as bit flags, and a caller that can't tell a method from a property read may
// pass both, 0x3. Implementations should therefore test bits.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
// Marks the new value in a property assignment: it is passed as a named argument with this id, so
// a plain put has cNamedArgs = 1 and the value in rgvarg[0].
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

extern "C" const IID IID_IUnknown;
extern "C" const IID IID_IDispatch;
extern "C" const IID IID_IClassFactory;
extern "C" const IID IID_IRecordInfo;
extern "C" const IID IID_NULL;

struct IUnknown {
    // On success the returned pointer already carries a reference that the caller must release.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so deleting through an interface pointer doesn't compile and lifetime stays with
    // Release. It is also not virtual, since a virtual destructor would add vtable entries and
    // shift the methods of derived interfaces.
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    // The first name is the member and the rest are its parameter names; dispids must have room
    // for count results.
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                                    DISPID* dispids) = 0;
    // On a type mismatch, argumentError receives an index into rgvarg, which therefore counts from
    // the last argument.
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                             VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    // A non-null outer asks for aggregation; a class that doesn't support it answers
    // CLASS_E_NOAGGREGATION.
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Only the operations that VariantClear and VariantCopy need of a record's type description; natively
// nothing else is ever called on one.
struct IRecordInfo : IUnknown {
    // Declaration order fixes the vtable: after three inherited methods, RecordInit is slot 3
    // counting from 0 and RecordClear slot 4. Removing or moving a method, even one nobody calls,
    // would redirect calls to those after it.
    virtual HRESULT STDMETHODCALLTYPE RecordInit(PVOID record) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordClear(PVOID record) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordCopy(PVOID source, PVOID destination) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID* guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo** typeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetField(PVOID record, LPCOLESTR name, VARIANT* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID record, LPCOLESTR name, VARIANT* field,
                                                     PVOID* dataCArray) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutField(ULONG flags, PVOID record, LPCOLESTR name, VARIANT* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG flags, PVOID record, LPCOLESTR name, VARIANT* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG* count, BSTR* names) = 0;
    virtual BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* other) = 0;
    virtual PVOID STDMETHODCALLTYPE RecordCreate() = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID source, PVOID* destination) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID record) = 0;

protected:
    ~IRecordInfo() = default;
};

// Error information: the description of a failure that a method leaves for its caller, one object
// per thread.
extern "C" const IID IID_IErrorInfo;
extern "C" const IID IID_ICreateErrorInfo;
extern "C" const IID IID_ISupportErrorInfo;

struct IErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

// The writing side of an error object. It doesn't derive from IErrorInfo, so a filled object must
// be queried for that interface before it can go to SetErrorInfo.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    // A negative answer is S_FALSE, which SUCCEEDED accepts, so compare the result with S_OK.
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

extern "C" {
// Sets the tag to VT_EMPTY without releasing anything, so it is for fresh memory. VariantClear
// instead acts on the existing tag and must not be given an uninitialised VARIANT.
void VariantInit(VARIANT* variant);
HRESULT VariantClear(VARIANT* variant);
// Clears the destination before copying, so that must already be initialised.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
HRESULT VariantCopyInd(VARIANT* destination, const VARIANT* source);

BSTR SysAllocString(const OLECHAR* text);
// Length counts 16-bit units and the text may contain nulls, whereas SysAllocString stops at the
// first one.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* text, UINT byteCount);
void SysFreeString(BSTR text);
// Counts 16-bit units, while SysStringByteLen counts bytes: "abc" gives 3 and 6. Both take a null
// BSTR as empty.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

SAFEARRAY* SafeArrayCreate(VARTYPE elementType, UINT dimensions, SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, LONG lowerBound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** destination);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array as well as returning its data pointer; SafeArrayUnaccessData must follow once
// the pointer is no longer used.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Dimensions are numbered from 1 here, not 0.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* elementType);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element);
// Stores a copy of the element. For strings and interface pointers, element is the BSTR or pointer
// itself, while SafeArrayGetElement takes the address of a variable to receive it.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);

// Task memory, which record copies live in.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// A new, empty error object; its IErrorInfo is had by QueryInterface.
HRESULT CreateErrorInfo(ICreateErrorInfo** created);
// Makes info (null: none) the thread's error object, releasing the one held before.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the thread's error object to the caller and leaves none: S_OK with it, S_FALSE and null
// when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// No registry and no type libraries exist natively: these report a failure and write null.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib** typeLib);
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** typeLib);
}
