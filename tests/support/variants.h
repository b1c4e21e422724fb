// VARIANT values for tests, built whole: tag, zeroed reserved words and data area.
#pragma once

#include <cstring>

#include "platform/com.h"

template <class T>
VARIANT Scalar(VARTYPE tag, T value)
{
    static_assert(sizeof(T) <= 8, "the data area holds 8 bytes");
    VARIANT variant;
    std::memset(&variant, 0, sizeof variant);
    variant.vt = tag;
    std::memcpy(&variant.llVal, &value, sizeof value);
    return variant;
}

inline VARIANT Tagged(VARTYPE tag) { return Scalar<LONGLONG>(tag, 0); }
inline VARIANT Empty() { return Tagged(VT_EMPTY); }
inline VARIANT Null() { return Tagged(VT_NULL); }
inline VARIANT I2(SHORT value) { return Scalar(VT_I2, value); }
inline VARIANT I4(LONG value) { return Scalar(VT_I4, value); }
inline VARIANT R8(double value) { return Scalar(VT_R8, value); }
inline VARIANT Date(double value) { return Scalar(VT_DATE, value); }
// A 1-based item index, as a selector.
inline VARIANT Index(LONG index) { return I4(index); }
// A script host's variable passed on by reference.
inline VARIANT Reference(VARIANT* target) { return Scalar(VARTYPE(VT_BYREF | VT_VARIANT), target); }
