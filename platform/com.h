// The one include for COM and OLE Automation: the SDK on Windows, our own layer natively.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

// mingw-w64 declares the source of a copy without const; the Windows SDK and our native layer take
// a const source, and the code is written against that.
inline HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source)
{
    return ::VariantCopy(destination, const_cast<VARIANTARG*>(source));
}
inline HRESULT VariantCopyInd(VARIANT* destination, const VARIANTARG* source)
{
    return ::VariantCopyInd(destination, const_cast<VARIANTARG*>(source));
}
#else
#include "platform/native/oleauto.h"
#endif
