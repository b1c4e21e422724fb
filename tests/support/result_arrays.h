// Reading the result arrays that the peak measures hand out: the VARIANT's tag, the array's single
// dimension with lower bound 0, and its elements.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/com.h"

// The elements of a VT_ARRAY|element VARIANT; a wrong tag, dimension or lower bound fails the test.
template <class Element>
std::vector<Element> ResultElementsOf(const VARIANT& result, VARTYPE element)
{
    std::vector<Element> elements;
    EXPECT_EQ(VARTYPE(VT_ARRAY | element), result.vt);
    if (result.vt != VARTYPE(VT_ARRAY | element) || !result.parray)
        return elements;
    SAFEARRAY* array = result.parray;
    EXPECT_EQ(1u, SafeArrayGetDim(array));
    LONG lower = -1;
    LONG upper = -2;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(array, 1, &lower));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
    EXPECT_EQ(0, lower);
    void* data = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(array, &data));
    for (LONG i = 0; data && i <= upper - lower; ++i)
        elements.push_back(static_cast<const Element*>(data)[i]);
    SafeArrayUnaccessData(array);
    return elements;
}

inline std::vector<double> Numbers(const VARIANT& result) { return ResultElementsOf<double>(result, VT_R8); }
// Shallow copies: time records own nothing.
inline std::vector<VARIANT> Records(const VARIANT& result) { return ResultElementsOf<VARIANT>(result, VT_VARIANT); }
