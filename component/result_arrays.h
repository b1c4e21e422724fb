// The result arrays that the peak measures hand to the host: one-dimensional safe arrays with lower
// bound 0, held in the caller's VARIANT as VT_ARRAY|VT_R8 for numbers or VT_ARRAY|VT_VARIANT for
// time records, and owned by the caller once stored.
#pragma once

#include "platform/com.h"
#include "platform/comptr.h"

// A new vector of count elements of type element, each 0.0 or VT_EMPTY; null when it cannot be
// made (out of memory).
inline SAFEARRAY* NewResultArray(VARTYPE element, LONG count)
{
    return SafeArrayCreateVector(element, 0, ULONG(count));
}

// Hands array over to target, which holds nothing (it has been cleared): VT_ARRAY | its element
// type. The caller owns it from here.
inline void StoreResultArray(SAFEARRAY* array, VARTYPE element, VARIANT* target)
{
    target->vt = VARTYPE(VT_ARRAY | element);
    target->parray = array;
}

// The elements of a result array, locked for writing while this lives.
template <class Element>
class ResultElements {
public:
    explicit ResultElements(SAFEARRAY* array) : array_(array)
    {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array_, &data)))
            data_ = static_cast<Element*>(data);
    }
    ~ResultElements()
    {
        if (data_)
            SafeArrayUnaccessData(array_);
    }
    ResultElements(const ResultElements&) = delete;
    ResultElements& operator=(const ResultElements&) = delete;

    // False when the array could not be locked; then nothing may be written.
    explicit operator bool() const { return data_ != nullptr; }
    Element& operator[](LONG index) { return data_[index]; }

private:
    SAFEARRAY* array_;
    Element* data_ = nullptr;
};
