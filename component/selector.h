// Equality of item selectors, for the main-selector check.
//
// Two selectors are equal when their type tags are identical and their values are equal:
// - empty and null: the tag is enough;
// - numbers, booleans, currency, dates, error codes: equal values; reals by floating-point
//   equality, so a NaN equals nothing; decimals by identical scale, sign and digits;
// - strings: same length and same UTF-16 units, case counting (a null BSTR is the empty string);
// - object references: the same pointer;
// - arrays: same element type, same dimensions and bounds, and every element equal by these rules;
// - records: never equal, since their content has no meaning to the object.
// A by-reference selector (one the host passed on within a call) is compared by what it refers to.
#pragma once

#include "platform/com.h"

bool SelectorsEqual(const VARIANT& left, const VARIANT& right);
