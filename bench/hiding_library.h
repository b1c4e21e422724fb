// A container that hands out its library's items and axis behind wrappers that offer only the
// three interfaces and pass every call on: a library without any optional interface, so that the
// component reads it value by value. The wrappers cost one more virtual call per read.
#pragma once

#include "tsaccess/tsaccess.h"

// A new wrapper around container, holding a reference to it; the caller owns the result.
ITSObject* HideOptionalInterfaces(ITSObject* container);
