#include "tsstore/variant_numbers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/result.h"

namespace tsstore {
namespace {

template <class T>
T Load(const void* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

Number Found(double value, bool isDate = false) { return Number{NumberKind::Number, value, isDate}; }

// A decimal is a 96-bit unsigned integer, a sign and a power of ten between 0 and 28.
Number DecimalNumber(const DECIMAL& decimal)
{
    if (decimal.scale > 28)
        return Number{};
    const double mantissa = double(decimal.Hi32) * 18446744073709551616.0 + double(decimal.Lo64);
    // Dividing by an exact power of ten rounds once, so whole numbers below 2^53 stay exact.
    double value = mantissa / std::pow(10.0, decimal.scale);
    if (decimal.sign & 0x80)
        value = -value;
    return Found(value);
}

// The element types that hold numbers, read from their storage; data points at the value itself
// (the data area of a VARIANT, the target of a VT_BYREF, or a safe-array element).
bool HoldsNumbers(VARTYPE type)
{
    switch (type) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_DATE: case VT_CY: case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

Number TypedNumber(VARTYPE type, const void* data)
{
    switch (type) {
    case VT_I1: return Found(Load<int8_t>(data));
    case VT_UI1: return Found(Load<uint8_t>(data));
    case VT_I2: return Found(Load<int16_t>(data));
    case VT_UI2: return Found(Load<uint16_t>(data));
    case VT_I4: case VT_INT: return Found(Load<int32_t>(data));
    case VT_UI4: case VT_UINT: return Found(Load<uint32_t>(data));
    case VT_I8: return Found(double(Load<int64_t>(data)));
    case VT_UI8: return Found(double(Load<uint64_t>(data)));
    case VT_R4: return Found(Load<float>(data));
    case VT_R8: return Found(Load<double>(data));
    case VT_DATE: return Found(Load<double>(data), true);
    case VT_CY: return Found(double(Load<int64_t>(data)) / 10000.0);
    case VT_DECIMAL: return DecimalNumber(Load<DECIMAL>(data));
    default: return Number{};
    }
}

Number ReadNumberAt(const VARIANT& variant, int depth)
{
    const VARTYPE type = variant.vt;
    if (type == VT_EMPTY || type == VT_NULL)
        return Number{NumberKind::Missing};
    if (type == (VT_BYREF | VT_VARIANT)) {
        // A reference to a VARIANT that is itself a VT_BYREF|VT_VARIANT is not valid automation.
        if (!variant.pvarVal || depth > 0 || variant.pvarVal->vt == (VT_BYREF | VT_VARIANT))
            return Number{};
        return ReadNumberAt(*variant.pvarVal, depth + 1);
    }
    if (type & VT_BYREF) {
        const VARTYPE target = VARTYPE(type & ~VT_BYREF);
        if (!variant.byref || !HoldsNumbers(target))
            return Number{};
        return TypedNumber(target, variant.byref);
    }
    if (type == VT_DECIMAL)  // the decimal overlays the whole VARIANT, tag included
        return DecimalNumber(variant.decVal);
    return TypedNumber(type, &variant.llVal);
}

size_t ElementSize(VARTYPE type)
{
    switch (type) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// Finds the array behind VT_ARRAY|t, VT_BYREF|VT_ARRAY|t or VT_BYREF|VT_VARIANT holding either.
HRESULT FindArray(const VARIANT& variant, SAFEARRAY** array, VARTYPE* elementType)
{
    const VARIANT* holder = &variant;
    if (holder->vt == (VT_BYREF | VT_VARIANT)) {
        RETURN_HR_IF(E_INVALIDARG, !holder->pvarVal);
        holder = holder->pvarVal;
    }
    const VARTYPE type = holder->vt;
    RETURN_HR_IF(E_INVALIDARG, !(type & VT_ARRAY));
    if (type & VT_BYREF) {
        RETURN_HR_IF(E_INVALIDARG, !holder->pparray);
        *array = *holder->pparray;
    } else {
        *array = holder->parray;
    }
    RETURN_HR_IF(E_INVALIDARG, !*array || SafeArrayGetDim(*array) != 1);
    *elementType = VARTYPE(type & VT_TYPEMASK);
    return S_OK;
}

class ArrayDataAccess {
public:
    explicit ArrayDataAccess(SAFEARRAY* array) : array_(array) {}
    ~ArrayDataAccess()
    {
        if (data_)
            SafeArrayUnaccessData(array_);
    }
    ArrayDataAccess(const ArrayDataAccess&) = delete;
    ArrayDataAccess& operator=(const ArrayDataAccess&) = delete;

    HRESULT open() { return SafeArrayAccessData(array_, &data_); }
    const char* data() const { return static_cast<const char*>(data_); }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

}  // namespace

Number ReadNumber(const VARIANT& variant) { return ReadNumberAt(variant, 0); }

HRESULT ReadNumberArray(const VARIANT& variant, std::vector<Number>* numbers)
{
    try {
        SAFEARRAY* array = nullptr;
        VARTYPE elementType = VT_EMPTY;
        RETURN_IF_FAILED(FindArray(variant, &array, &elementType));
        const size_t elementSize = ElementSize(elementType);
        RETURN_HR_IF(DISP_E_TYPEMISMATCH, elementSize == 0);
        RETURN_HR_IF(E_INVALIDARG, SafeArrayGetElemsize(array) != elementSize);

        LONG lowerBound = 0;
        LONG upperBound = -1;
        RETURN_IF_FAILED(SafeArrayGetLBound(array, 1, &lowerBound));
        RETURN_IF_FAILED(SafeArrayGetUBound(array, 1, &upperBound));
        const int64_t count = int64_t(upperBound) - int64_t(lowerBound) + 1;
        numbers->clear();
        if (count <= 0)
            return S_OK;

        ArrayDataAccess access(array);
        RETURN_IF_FAILED(access.open());
        numbers->reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i) {
            const char* element = access.data() + size_t(i) * elementSize;
            numbers->push_back(elementType == VT_VARIANT ? ReadNumber(*reinterpret_cast<const VARIANT*>(element))
                                                         : TypedNumber(elementType, element));
        }
        return S_OK;
    }
    CATCH_RETURN()
}

}  // namespace tsstore
