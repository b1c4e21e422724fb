// The native OLE Automation layer: BSTR, VARIANT and SAFEARRAY as 64-bit Windows lays them out and
// treats them, so that the code and its unit tests behave here as they do against the real oleaut32.
//
// Memory layouts that callers may rely on:
// - A BSTR points just past a 32-bit byte count; the text is always followed by a NUL character.
// - A SAFEARRAY descriptor is preceded by 16 bytes of room: the element vartype sits in the last four
//   of them (FADF_HAVEVARTYPE), an interface id fills all sixteen (FADF_HAVEIID, for arrays of
//   IUnknown and IDispatch), and a record's IRecordInfo pointer takes the last eight (FADF_RECORD).
// Where Windows is quirky, this layer is quirky the same way, because the same unit tests run against
// both: copying a VARIANT that holds a null BSTR yields an empty string, array elements keep null
// BSTRs null, VariantClear empties a VARIANT even when its locked array cannot be destroyed, and
// VariantCopyInd answers E_INVALIDARG for by-ref tags it cannot dereference. Error information is one
// object per thread, as SetErrorInfo and GetErrorInfo hand it over.
// Every allocation uses malloc and reports failure as null or E_OUTOFMEMORY; nothing here throws.
#include "platform/native/oleauto.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IRecordInfo = {0x0000002F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
}

namespace {

constexpr VARTYPE VT_VECTOR_FLAG = 0x1000;
constexpr VARTYPE VT_INT_PTR_TYPE = 37;
constexpr VARTYPE VT_UINT_PTR_TYPE = 38;
constexpr VARTYPE VT_CLSID_TYPE = 72;
constexpr USHORT FADF_CREATEVECTOR_FLAG = 0x2000;
constexpr size_t kDescriptorPrefix = 16;
constexpr UINT kMaxLocks = 0xFFFF;

// ---- BSTR -------------------------------------------------------------------------------------

BSTR AllocateBstrBytes(const void* text, size_t byteCount)
{
    // The byte count must fit its 32-bit prefix, with room for the prefix and the terminator.
    if (byteCount > 0xFFFFFFFFu - sizeof(DWORD) - 2 * sizeof(OLECHAR))
        return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + byteCount + 2 * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const DWORD prefix = static_cast<DWORD>(byteCount);
    std::memcpy(block, &prefix, sizeof prefix);
    BYTE* textBytes = block + sizeof(DWORD);
    if (text)
        std::memcpy(textBytes, text, byteCount);
    else
        std::memset(textBytes, 0, byteCount);
    // Four zero bytes after the text, so that it ends in a whole NUL character even after an odd count.
    std::memset(textBytes + byteCount, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(textBytes);
}

DWORD BstrPrefix(BSTR text)
{
    DWORD prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const BYTE*>(text) - sizeof(DWORD), sizeof prefix);
    return prefix;
}

// A copy that keeps the exact byte length (odd lengths included). Array elements keep a null BSTR
// null; a VARIANT (or a put array element) turns it into an allocated empty string, as Windows does.
enum class NullBstr { stays, becomesEmpty };

HRESULT CopyBstr(BSTR source, BSTR* copy, NullBstr nullRule)
{
    *copy = nullptr;
    if (!source && nullRule == NullBstr::stays)
        return S_OK;
    *copy = AllocateBstrBytes(source, source ? BstrPrefix(source) : 0);
    return *copy ? S_OK : E_OUTOFMEMORY;
}

// ---- Type tags --------------------------------------------------------------------------------

VARTYPE BaseType(VARTYPE vt) { return vt & VT_TYPEMASK; }
bool IsByRef(VARTYPE vt) { return (vt & VT_BYREF) != 0; }
bool IsArray(VARTYPE vt) { return (vt & VT_ARRAY) != 0; }

// Which tags a VARIANT may carry. Empty and null have nothing to point at or to hold in an array;
// vectors and the reserved bit are never valid in a VARIANT.
bool IsValidVariantType(VARTYPE vt)
{
    if (vt & (VT_VECTOR_FLAG | VT_RESERVED))
        return false;
    const VARTYPE base = BaseType(vt);
    if (base == VT_EMPTY || base == VT_NULL)
        return !(vt & (VT_BYREF | VT_ARRAY));
    if (base >= VT_I2 && base <= VT_DECIMAL)
        return true;
    if (base >= VT_I1 && base <= VT_UINT)
        return true;
    return base == VT_RECORD;
}

// VariantClear accepts one tag more than VariantCopy does: a CLSID, which owns nothing to free.
bool IsClearableVariantType(VARTYPE vt)
{
    if (!(vt & (VT_VECTOR_FLAG | VT_RESERVED)) && BaseType(vt) == VT_CLSID_TYPE)
        return true;
    return IsValidVariantType(vt);
}

// The number of bytes a by-ref tag points at, for the plain value types; zero for tags that
// VariantCopyInd cannot dereference.
size_t ReferencedSize(VARTYPE valueType)
{
    switch (valueType) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// The size of one element of a SAFEARRAY of this type; zero for types an array cannot hold.
ULONG ElementSize(VARTYPE vt)
{
    if (const size_t plain = ReferencedSize(vt))
        return ULONG(plain);
    switch (vt) {
    case VT_INT_PTR_TYPE:
    case VT_UINT_PTR_TYPE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// ---- SAFEARRAY internals ----------------------------------------------------------------------

size_t DescriptorSize(UINT dimensions) { return sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND); }

BYTE* DescriptorBlock(SAFEARRAY* array) { return reinterpret_cast<BYTE*>(array) - kDescriptorPrefix; }

void StoreVartype(SAFEARRAY* array, VARTYPE vt)
{
    const DWORD stored = vt;
    std::memcpy(reinterpret_cast<BYTE*>(array) - sizeof(DWORD), &stored, sizeof stored);
}

void StoreIid(SAFEARRAY* array, const IID& iid) { std::memcpy(DescriptorBlock(array), &iid, sizeof iid); }

VARTYPE StoredVartype(SAFEARRAY* array)
{
    DWORD stored = 0;
    std::memcpy(&stored, reinterpret_cast<BYTE*>(array) - sizeof(DWORD), sizeof stored);
    return static_cast<VARTYPE>(stored);
}

IRecordInfo* StoredRecordInfo(SAFEARRAY* array)
{
    IRecordInfo* info = nullptr;
    std::memcpy(&info, reinterpret_cast<BYTE*>(array) - sizeof(info), sizeof info);
    return info;
}

SAFEARRAY* AllocateDescriptor(UINT dimensions)
{
    if (dimensions == 0 || dimensions > 0xFFFF)
        return nullptr;
    auto* block = static_cast<BYTE*>(std::calloc(1, kDescriptorPrefix + DescriptorSize(dimensions)));
    if (!block)
        return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kDescriptorPrefix);
    array->cDims = static_cast<USHORT>(dimensions);
    return array;
}

void FreeDescriptor(SAFEARRAY* array) { std::free(DescriptorBlock(array)); }

// The element count of the whole array, or false when it (or its size in bytes) overflows.
bool CountElements(const SAFEARRAY* array, size_t* count)
{
    size_t total = 1;
    for (USHORT d = 0; d < array->cDims; ++d) {
        const size_t extent = array->rgsabound[d].cElements;
        if (extent != 0 && total > SIZE_MAX / extent)
            return false;
        total *= extent;
    }
    if (array->cbElements != 0 && total > SIZE_MAX / array->cbElements)
        return false;
    *count = total;
    return true;
}

size_t ElementCount(const SAFEARRAY* array)
{
    size_t count = 0;
    return CountElements(array, &count) ? count : 0;
}

// Arrays of interfaces record the interface id; every other array records its vartype.
void DescribeElements(SAFEARRAY* array, VARTYPE vt)
{
    switch (vt) {
    case VT_UNKNOWN:
        array->fFeatures = FADF_HAVEIID | FADF_UNKNOWN;
        StoreIid(array, IID_IUnknown);
        return;
    case VT_DISPATCH:
        array->fFeatures = FADF_HAVEIID | FADF_DISPATCH;
        StoreIid(array, IID_IDispatch);
        return;
    case VT_BSTR:
        array->fFeatures = FADF_HAVEVARTYPE | FADF_BSTR;
        break;
    case VT_VARIANT:
        array->fFeatures = FADF_HAVEVARTYPE | FADF_VARIANT;
        break;
    default:
        array->fFeatures = FADF_HAVEVARTYPE;
        break;
    }
    StoreVartype(array, vt);
}

// A descriptor for elements of type vt with the given bounds (in the caller's order, first
// dimension first); the descriptor keeps them in reverse, as Windows does.
SAFEARRAY* CreateDescriptor(VARTYPE vt, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    const ULONG elementSize = ElementSize(vt);
    if (elementSize == 0 || !bounds)
        return nullptr;
    SAFEARRAY* array = AllocateDescriptor(dimensions);
    if (!array)
        return nullptr;
    array->cbElements = elementSize;
    DescribeElements(array, vt);
    for (UINT d = 0; d < dimensions; ++d)
        array->rgsabound[dimensions - 1 - d] = bounds[d];
    return array;
}

HRESULT AllocateData(SAFEARRAY* array)
{
    size_t count = 0;
    if (!CountElements(array, &count))
        return E_OUTOFMEMORY;
    const size_t bytes = count * array->cbElements;
    array->pvData = std::calloc(bytes ? bytes : 1, 1);
    return array->pvData ? S_OK : E_OUTOFMEMORY;
}

BYTE* ElementAt(SAFEARRAY* array, size_t index)
{
    return static_cast<BYTE*>(array->pvData) + index * array->cbElements;
}

// Frees what each element owns and zeroes it; the data block itself stays.
void ClearElements(SAFEARRAY* array)
{
    if (!array->pvData)
        return;
    const size_t count = ElementCount(array);
    if (array->fFeatures & FADF_BSTR) {
        for (size_t i = 0; i < count; ++i) {
            BSTR text = nullptr;
            std::memcpy(&text, ElementAt(array, i), sizeof text);
            SysFreeString(text);
        }
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        for (size_t i = 0; i < count; ++i) {
            IUnknown* object = nullptr;
            std::memcpy(&object, ElementAt(array, i), sizeof object);
            if (object)
                object->Release();
        }
    } else if (array->fFeatures & FADF_VARIANT) {
        for (size_t i = 0; i < count; ++i)
            VariantClear(reinterpret_cast<VARIANT*>(ElementAt(array, i)));
    } else if (array->fFeatures & FADF_RECORD) {
        if (IRecordInfo* info = StoredRecordInfo(array))
            for (size_t i = 0; i < count; ++i)
                info->RecordClear(ElementAt(array, i));
    }
    std::memset(array->pvData, 0, count * array->cbElements);
}

// Copies every element of source into the zeroed data of destination, which has the same shape.
HRESULT CopyElements(SAFEARRAY* source, SAFEARRAY* destination)
{
    const size_t count = ElementCount(source);
    if (source->fFeatures & FADF_BSTR) {
        for (size_t i = 0; i < count; ++i) {
            BSTR text = nullptr;
            BSTR copy = nullptr;
            std::memcpy(&text, ElementAt(source, i), sizeof text);
            const HRESULT hr = CopyBstr(text, &copy, NullBstr::stays);
            if (FAILED(hr))
                return hr;
            std::memcpy(ElementAt(destination, i), &copy, sizeof copy);
        }
        return S_OK;
    }
    if (source->fFeatures & FADF_VARIANT) {
        // An element with an invalid tag stays empty in the copy; Windows copies the rest regardless.
        for (size_t i = 0; i < count; ++i) {
            const HRESULT hr = VariantCopy(reinterpret_cast<VARIANT*>(ElementAt(destination, i)),
                                           reinterpret_cast<const VARIANT*>(ElementAt(source, i)));
            if (FAILED(hr) && hr != DISP_E_BADVARTYPE)
                return hr;
        }
        return S_OK;
    }
    if (source->fFeatures & FADF_RECORD) {
        IRecordInfo* info = StoredRecordInfo(source);
        for (size_t i = 0; info && i < count; ++i) {
            const HRESULT hr = info->RecordCopy(ElementAt(source, i), ElementAt(destination, i));
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    std::memcpy(destination->pvData, source->pvData, count * source->cbElements);
    if (source->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        for (size_t i = 0; i < count; ++i) {
            IUnknown* object = nullptr;
            std::memcpy(&object, ElementAt(destination, i), sizeof object);
            if (object)
                object->AddRef();
        }
    }
    return S_OK;
}

// The position of an element given one index per dimension (first dimension first); the first
// index varies fastest in memory.
HRESULT ElementOffset(SAFEARRAY* array, const LONG* indices, size_t* offset)
{
    size_t position = 0;
    size_t stride = 1;
    for (USHORT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - d];
        const int64_t relative = static_cast<int64_t>(indices[d]) - bound.lLbound;
        if (relative < 0 || relative >= static_cast<int64_t>(bound.cElements))
            return DISP_E_BADINDEX;
        position += static_cast<size_t>(relative) * stride;
        stride *= bound.cElements;
    }
    *offset = position * array->cbElements;
    return S_OK;
}

// Locks the array and finds the element at indices; the caller unlocks it once done.
HRESULT LockCell(SAFEARRAY* array, LONG* indices, BYTE** cell)
{
    size_t offset = 0;
    HRESULT hr = ElementOffset(array, indices, &offset);
    if (FAILED(hr))
        return hr;
    hr = SafeArrayLock(array);
    if (FAILED(hr))
        return hr;
    *cell = static_cast<BYTE*>(array->pvData) + offset;
    return S_OK;
}

// ---- VARIANT internals ------------------------------------------------------------------------

// The copy of a record lives in task memory, sized and filled by the record's own description;
// VariantClear only clears it and releases the description, so its owner frees it with CoTaskMemFree.
HRESULT CopyRecord(VARIANT* destination, const VARIANT& source)
{
    IRecordInfo* info = source.pRecInfo;
    if (!info)
        return source.pvRecord ? E_INVALIDARG : S_OK;
    destination->pvRecord = nullptr;
    destination->pRecInfo = nullptr;
    ULONG size = 0;
    HRESULT hr = info->GetSize(&size);
    if (FAILED(hr))
        return hr;
    void* record = CoTaskMemAlloc(size ? size : 1);
    if (!record)
        return E_OUTOFMEMORY;
    std::memset(record, 0, size);
    hr = info->RecordCopy(source.pvRecord, record);
    if (FAILED(hr)) {
        CoTaskMemFree(record);
        return hr;
    }
    info->AddRef();
    destination->pvRecord = record;
    destination->pRecInfo = info;
    return S_OK;
}

// Makes destination (already cleared) an owning copy of source, whose tag is valid and not by-ref.
HRESULT CopyOwnedValue(VARIANT* destination, const VARIANT& source)
{
    *destination = source;
    HRESULT hr = S_OK;
    if (IsArray(source.vt)) {
        hr = SafeArrayCopy(source.parray, &destination->parray);
    } else {
        switch (BaseType(source.vt)) {
        case VT_BSTR:
            hr = CopyBstr(source.bstrVal, &destination->bstrVal, NullBstr::becomesEmpty);
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (source.punkVal)
                source.punkVal->AddRef();
            break;
        case VT_RECORD:
            hr = CopyRecord(destination, source);
            break;
        default:
            break;
        }
    }
    // A record without a description keeps its tag and pointer, as on Windows; it owns nothing.
    if (FAILED(hr) && !(BaseType(source.vt) == VT_RECORD && !source.pRecInfo))
        destination->vt = VT_EMPTY;
    return hr;
}

bool IsDereferenceable(VARTYPE byRefType)
{
    const VARTYPE valueType = byRefType & ~VT_BYREF;
    if (IsArray(valueType))
        return true;
    switch (valueType) {
    case VT_VARIANT:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_DECIMAL:
    case VT_RECORD:
        return true;
    default:
        return ReferencedSize(valueType) != 0;
    }
}

// Makes destination (empty) an owning copy of the value that the by-ref source points at. Windows
// reads any by-ref array through its reference whatever the element tag says, dereferences a
// VARIANT reference one more level unless that VARIANT is itself a VARIANT reference, and refuses
// every other tag with E_INVALIDARG.
HRESULT CopyReferencedValue(VARIANT* destination, const VARIANT& source)
{
    const VARTYPE valueType = source.vt & ~VT_BYREF;
    VARIANT value;
    VariantInit(&value);
    if (IsArray(valueType)) {
        value.parray = *source.pparray;
    } else {
        switch (valueType) {
        case VT_VARIANT:
            if (source.pvarVal->vt == (VT_BYREF | VT_VARIANT))
                return E_INVALIDARG;
            return VariantCopyInd(destination, source.pvarVal);
        case VT_BSTR:
            value.bstrVal = *source.pbstrVal;
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            value.punkVal = *source.ppunkVal;
            break;
        case VT_DECIMAL:
            value.decVal = *source.pdecVal;
            break;
        case VT_RECORD:
            value.pvRecord = source.pvRecord;
            value.pRecInfo = source.pRecInfo;
            break;
        default:
            std::memcpy(&value.llVal, source.byref, ReferencedSize(valueType));
            break;
        }
    }
    value.vt = valueType;
    return CopyOwnedValue(destination, value);
}

} // namespace

extern "C" {

// ---- BSTR -------------------------------------------------------------------------------------

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length])
        ++length;
    return AllocateBstrBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (length > 0x7FFFFFFFu / sizeof(OLECHAR))
        return nullptr;
    return AllocateBstrBytes(text, static_cast<size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* text, UINT byteCount) { return AllocateBstrBytes(text, byteCount); }

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<BYTE*>(text) - sizeof(DWORD));
}

UINT SysStringLen(BSTR text) { return text ? BstrPrefix(text) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? BstrPrefix(text) : 0; }

// ---- VARIANT ----------------------------------------------------------------------------------

void VariantInit(VARIANT* variant) { std::memset(variant, 0, sizeof *variant); }

HRESULT VariantClear(VARIANT* variant)
{
    if (!variant)
        return E_INVALIDARG;
    if (!IsClearableVariantType(variant->vt))
        return DISP_E_BADVARTYPE;
    HRESULT hr = S_OK;
    if (!IsByRef(variant->vt)) {
        if (IsArray(variant->vt)) {
            // A locked array survives, but the VARIANT lets go of it all the same.
            hr = SafeArrayDestroy(variant->parray);
        } else {
            switch (BaseType(variant->vt)) {
            case VT_BSTR:
                SysFreeString(variant->bstrVal);
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                if (variant->punkVal)
                    variant->punkVal->Release();
                break;
            case VT_RECORD:
                if (IRecordInfo* info = variant->pRecInfo) {
                    info->RecordClear(variant->pvRecord);
                    info->Release();
                }
                break;
            default:
                break;
            }
        }
    }
    variant->vt = VT_EMPTY;
    return hr;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (!IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    if (destination == source)
        return S_OK;
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared))
        return cleared;
    if (IsByRef(source->vt)) {
        *destination = *source;
        return S_OK;
    }
    return CopyOwnedValue(destination, *source);
}

HRESULT VariantCopyInd(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (!IsByRef(source->vt))
        return VariantCopy(destination, source);
    if (!IsDereferenceable(source->vt))
        return E_INVALIDARG;
    // The source may be the destination itself: keep the reference, then build the copy aside.
    const VARIANT reference = *source;
    if (destination != source) {
        const HRESULT cleared = VariantClear(destination);
        if (FAILED(cleared))
            return cleared;
    }
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = CopyReferencedValue(&copy, reference);
    if (SUCCEEDED(hr) || destination != source)
        *destination = copy;
    return hr;
}

// ---- SAFEARRAY --------------------------------------------------------------------------------

SAFEARRAY* SafeArrayCreate(VARTYPE elementType, UINT dimensions, SAFEARRAYBOUND* bounds)
{
    SAFEARRAY* array = CreateDescriptor(elementType, dimensions, bounds);
    if (!array)
        return nullptr;
    if (FAILED(AllocateData(array))) {
        FreeDescriptor(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, LONG lowerBound, ULONG elements)
{
    const SAFEARRAYBOUND bound = {elements, lowerBound};
    SAFEARRAY* array = CreateDescriptor(elementType, 1, &bound);
    if (!array)
        return nullptr;
    array->fFeatures |= FADF_CREATEVECTOR_FLAG;
    if (FAILED(AllocateData(array))) {
        FreeDescriptor(array);
        return nullptr;
    }
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    ClearElements(array);
    if (array->fFeatures & FADF_RECORD)
        if (IRecordInfo* info = StoredRecordInfo(array))
            info->Release();
    if (!(array->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED))) {
        std::free(array->pvData);
        FreeDescriptor(array);
    }
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** destination)
{
    if (!destination)
        return E_INVALIDARG;
    *destination = nullptr;
    if (!source)
        return S_OK;
    SAFEARRAY* copy = AllocateDescriptor(source->cDims);
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(DescriptorBlock(copy), DescriptorBlock(source), kDescriptorPrefix);
    copy->fFeatures =
        source->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE | FADF_CREATEVECTOR_FLAG);
    copy->cbElements = source->cbElements;
    for (USHORT d = 0; d < source->cDims; ++d)
        copy->rgsabound[d] = source->rgsabound[d];
    if (copy->fFeatures & FADF_RECORD)
        if (IRecordInfo* info = StoredRecordInfo(copy))
            info->AddRef();
    if (!source->pvData) {
        *destination = copy;
        return S_OK;
    }
    HRESULT hr = AllocateData(copy);
    if (SUCCEEDED(hr))
        hr = CopyElements(source, copy);
    if (FAILED(hr)) {
        SafeArrayDestroy(copy);
        return hr;
    }
    *destination = copy;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks >= kMaxLocks)
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound)
{
    if (!array || !lowerBound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[array->cDims - dimension].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound)
{
    if (!array || !upperBound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dimension];
    *upperBound = static_cast<LONG>(static_cast<int64_t>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* elementType)
{
    if (!array || !elementType)
        return E_INVALIDARG;
    if (array->fFeatures & FADF_RECORD)
        *elementType = VT_RECORD;
    else if (array->fFeatures & FADF_HAVEIID)
        *elementType = (array->fFeatures & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
    else if (array->fFeatures & FADF_HAVEVARTYPE)
        *elementType = StoredVartype(array);
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    BYTE* cell = nullptr;
    HRESULT hr = LockCell(array, indices, &cell);
    if (FAILED(hr))
        return hr;
    // The receiving VARIANT, BSTR or pointer is taken as uninitialised: nothing it held is freed.
    if (array->fFeatures & FADF_VARIANT) {
        VariantInit(static_cast<VARIANT*>(element));
        hr = VariantCopy(static_cast<VARIANT*>(element), reinterpret_cast<VARIANT*>(cell));
    } else if (array->fFeatures & FADF_BSTR) {
        BSTR text = nullptr;
        std::memcpy(&text, cell, sizeof text);
        hr = CopyBstr(text, static_cast<BSTR*>(element), NullBstr::stays);
    } else if (array->fFeatures & FADF_RECORD) {
        IRecordInfo* info = StoredRecordInfo(array);
        hr = info ? info->RecordCopy(cell, element) : E_INVALIDARG;
    } else {
        std::memcpy(element, cell, array->cbElements);
        if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH))
            if (IUnknown* object = *static_cast<IUnknown**>(element))
                object->AddRef();
    }
    SafeArrayUnlock(array);
    return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element)
{
    if (!array || !indices)
        return E_INVALIDARG;
    BYTE* cell = nullptr;
    HRESULT hr = LockCell(array, indices, &cell);
    if (FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_VARIANT) {
        hr = element ? VariantCopy(reinterpret_cast<VARIANT*>(cell), static_cast<const VARIANT*>(element))
                     : E_INVALIDARG;
    } else if (array->fFeatures & FADF_BSTR) {
        BSTR copy = nullptr;
        hr = CopyBstr(static_cast<BSTR>(element), &copy, NullBstr::becomesEmpty);
        if (SUCCEEDED(hr)) {
            BSTR old = nullptr;
            std::memcpy(&old, cell, sizeof old);
            SysFreeString(old);
            std::memcpy(cell, &copy, sizeof copy);
        }
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* object = static_cast<IUnknown*>(element);
        if (object)
            object->AddRef();
        IUnknown* old = nullptr;
        std::memcpy(&old, cell, sizeof old);
        std::memcpy(cell, &object, sizeof object);
        if (old)
            old->Release();
    } else if (array->fFeatures & FADF_RECORD) {
        IRecordInfo* info = StoredRecordInfo(array);
        hr = info && element ? info->RecordCopy(element, cell) : E_INVALIDARG;
    } else {
        if (element)
            std::memcpy(cell, element, array->cbElements);
        else
            hr = E_INVALIDARG;
    }
    SafeArrayUnlock(array);
    return hr;
}

// ---- Task memory ------------------------------------------------------------------------------

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

// ---- Type libraries ---------------------------------------------------------------------------

HRESULT LoadRegTypeLib(REFGUID, WORD, WORD, LCID, ITypeLib** typeLib)
{
    if (!typeLib)
        return E_POINTER;
    *typeLib = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
}

HRESULT LoadTypeLib(LPCOLESTR, ITypeLib** typeLib)
{
    if (!typeLib)
        return E_POINTER;
    *typeLib = nullptr;
    return TYPE_E_CANTLOADLIBRARY;
}

} // extern "C"

// ---- Error information ------------------------------------------------------------------------

namespace {

// One error object: what ICreateErrorInfo writes, IErrorInfo reads back as copies.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    ErrorObject() = default;
    ErrorObject(const ErrorObject&) = delete;
    ErrorObject& operator=(const ErrorObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IErrorInfo)) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (IsEqualIID(iid, IID_ICreateErrorInfo)) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --references_;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override
    {
        if (!guid)
            return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Copy(source_, source); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override { return Copy(description_, description); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override { return Copy(helpFile_, helpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override
    {
        if (!helpContext)
            return E_INVALIDARG;
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override
    {
        guid_ = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Replace(&source_, source); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override
    {
        return Replace(&description_, description);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override { return Replace(&helpFile_, helpFile); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override
    {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    ~ErrorObject()
    {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    // A copy for the caller; a text never set reads as null.
    static HRESULT Copy(BSTR held, BSTR* copy)
    {
        if (!copy)
            return E_INVALIDARG;
        *copy = nullptr;
        if (!held)
            return S_OK;
        *copy = SysAllocStringLen(held, SysStringLen(held));
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

    static HRESULT Replace(BSTR* held, LPCOLESTR text)
    {
        BSTR copy = nullptr;
        if (text) {
            copy = SysAllocString(text);
            if (!copy)
                return E_OUTOFMEMORY;
        }
        SysFreeString(*held);
        *held = copy;
        return S_OK;
    }

    std::atomic<ULONG> references_{1};
    GUID guid_ = IID_NULL;
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// The thread's error object, released when the thread ends.
struct ThreadErrorSlot {
    IErrorInfo* info = nullptr;
    ThreadErrorSlot() = default;
    ThreadErrorSlot(const ThreadErrorSlot&) = delete;
    ThreadErrorSlot& operator=(const ThreadErrorSlot&) = delete;
    ~ThreadErrorSlot()
    {
        if (info)
            info->Release();
    }
};

thread_local ThreadErrorSlot threadError;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** created)
{
    if (!created)
        return E_INVALIDARG;
    ErrorObject* object = new (std::nothrow) ErrorObject();
    *created = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info)
{
    if (info)
        info->AddRef();
    IErrorInfo* previous = threadError.info;
    threadError.info = info;
    if (previous)
        previous->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = threadError.info;
    threadError.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

}  // extern "C"
