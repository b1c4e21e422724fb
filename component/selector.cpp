/*
 * Compares two VARIANTs by kind and value, recursively and without converting: a VT_I2 of 2
 * differs from a VT_I4 of 2. VariantsEqual follows references and matches the tags, then passes
 * arrays to ArraysEqual and plain values to ScalarsEqual. ArraysEqual calls back into
 * VariantsEqual for VARIANT elements, and the depth handed along that cycle bounds it. The
 * arguments are only read, and no state is kept between calls.
 */
#include "component/selector.h"

#include <cstring>

namespace {

// Compares two values of the same plain type held at the given addresses.
bool ScalarsEqual(VARTYPE type, const void* left, const void* right);

UINT BstrLength(BSTR text) { return text ? SysStringLen(text) : 0; }

bool BstrsEqual(BSTR left, BSTR right)
{
    const UINT length = BstrLength(left);
    if (length != BstrLength(right))
        return false;
    // Testing for length 0 first keeps a null BSTR away from memcmp. Embedded null characters are
    // compared like others.
    return length == 0 || std::memcmp(left, right, length * sizeof(OLECHAR)) == 0;
}

bool VariantsEqual(const VARIANT& left, const VARIANT& right, int depth);

bool ArraysEqual(VARTYPE elementType, SAFEARRAY* left, SAFEARRAY* right, int depth)
{
    if (left == right)
        return true;
    if (!left || !right || left->cDims != right->cDims || left->cbElements != right->cbElements)
        return false;
    ULONG elements = 1;
    for (USHORT d = 0; d < left->cDims; ++d) {
        if (left->rgsabound[d].cElements != right->rgsabound[d].cElements ||
            left->rgsabound[d].lLbound != right->rgsabound[d].lLbound)
            return false;
        // Bounds of 2 and 3 give 6 elements; a dimension of 0 gives 0, so the loop reads no data
        // and the arrays are equal.
        elements *= left->rgsabound[d].cElements;
    }
    const auto* leftData = static_cast<const char*>(left->pvData);
    const auto* rightData = static_cast<const char*>(right->pvData);
    for (ULONG i = 0; i < elements; ++i) {
        const void* a = leftData + std::size_t(i) * left->cbElements;
        const void* b = rightData + std::size_t(i) * right->cbElements;
        if (elementType == VT_VARIANT) {
            if (!VariantsEqual(*static_cast<const VARIANT*>(a), *static_cast<const VARIANT*>(b), depth + 1))
                return false;
        } else if (!ScalarsEqual(elementType, a, b)) {
            return false;
        }
    }
    return true;
}

template <class T>
bool Same(const void* left, const void* right)
{
    // Copying first means the addresses need not be aligned for T.
    T a, b;
    std::memcpy(&a, left, sizeof a);
    std::memcpy(&b, right, sizeof b);
    return a == b;
}

bool ScalarsEqual(VARTYPE type, const void* left, const void* right)
{
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    // The tags already match, so signed and unsigned types can share a bitwise comparison.
    case VT_I1:
    case VT_UI1:
        return Same<BYTE>(left, right);
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return Same<USHORT>(left, right);
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_HRESULT:
        return Same<ULONG>(left, right);
    case VT_I8:
    case VT_UI8:
    case VT_CY:
        return Same<ULONGLONG>(left, right);
    case VT_R4:
        return Same<FLOAT>(left, right);
    case VT_R8:
    case VT_DATE:
        return Same<DOUBLE>(left, right);
    case VT_DECIMAL: {
        DECIMAL a, b;
        std::memcpy(&a, left, sizeof a);
        std::memcpy(&b, right, sizeof b);
        // Compared by field, since a DECIMAL's first two bytes overlay the VARIANT's tag. 1.0
        // (scale 1, digits 10) differs from 1 (scale 0).
        return a.scale == b.scale && a.sign == b.sign && a.Hi32 == b.Hi32 && a.Lo64 == b.Lo64;
    }
    case VT_BSTR:
        return BstrsEqual(*static_cast<BSTR const*>(left), *static_cast<BSTR const*>(right));
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return Same<void*>(left, right);
    default:
        return false;
    }
}

// The address of the value a VARIANT holds, in place or through its reference.
const void* ValueAddress(const VARIANT& variant)
{
    if (variant.vt & VT_BYREF)
        return variant.byref;
    // A DECIMAL starts at the VARIANT's own start; the other values share the union address
    // returned below.
    if (variant.vt == VT_DECIMAL)
        return &variant.decVal;
    return &variant.llVal;
}

bool VariantsEqual(const VARIANT& left, const VARIANT& right, int depth)
{
    constexpr int maximumDepth = 16;  // by-reference VARIANTs may nest; a cycle must not recurse forever
    if (depth > maximumDepth)
        return false;
    // One side is unwrapped per call, so two selectors each wrapped once meet at depth 2. VT_ARRAY
    // is excluded because such a reference points at a SAFEARRAY pointer.
    if ((left.vt & VT_BYREF) && (left.vt & VT_TYPEMASK) == VT_VARIANT && !(left.vt & VT_ARRAY))
        return left.pvarVal && VariantsEqual(*left.pvarVal, right, depth + 1);
    if ((right.vt & VT_BYREF) && (right.vt & VT_TYPEMASK) == VT_VARIANT && !(right.vt & VT_ARRAY))
        return right.pvarVal && VariantsEqual(left, *right.pvarVal, depth + 1);

    const VARTYPE leftType = left.vt & ~VT_BYREF;
    if (leftType != VARTYPE(right.vt & ~VT_BYREF))
        return false;
    const void* a = ValueAddress(left);
    const void* b = ValueAddress(right);
    // Only a reference can be null here; two null ones with the same tag are equal.
    if (!a || !b)
        return a == b;
    if (leftType & VT_ARRAY)
        return ArraysEqual(leftType & VT_TYPEMASK, *static_cast<SAFEARRAY* const*>(a),
                           *static_cast<SAFEARRAY* const*>(b), depth);
    if (leftType == VT_RECORD)
        return false;
    return ScalarsEqual(leftType, a, b);
}

}  // namespace

bool SelectorsEqual(const VARIANT& left, const VARIANT& right)
{
    // Tags are compared without VT_BYREF: the rule is about the kind of value, not how it was passed.
    return VariantsEqual(left, right, 0);
}
