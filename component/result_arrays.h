// The result arrays that the peak measures hand to the host: one-dimensional safe arrays with lower
// bound 0, held in the caller's VARIANT as VT_ARRAY|VT_R8 for numbers or VT_ARRAY|VT_VARIANT for
// time records, and owned by the caller once stored.
//
// Below them, the outputs that the peak kernels fill (analysis/peak_fits.h, analysis/peak_values.h):
// the kernel asks for every array at once, then writes element by element.
#pragma once

#include <optional>

#include "platform/com.h"
#include "platform/comptr.h"
#include "platform/result.h"
#include "tsaccess/tsaccess.h"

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
    Element* data() { return data_; }

private:
    SAFEARRAY* array_;
    Element* data_ = nullptr;
};

// The array of a peak fit: made and stored in result (which holds nothing) before any element is
// computed, so that a failure later leaves it there with the elements computed before.
class FitResultArray {
public:
    explicit FitResultArray(VARIANT* result) : result_(result) {}

    HRESULT start(LONG count, double** elements)
    {
        SAFEARRAY* array = NewResultArray(VT_R8, count);
        RETURN_HR_IF(E_OUTOFMEMORY, !array);
        StoreResultArray(array, VT_R8, result_);
        elements_.emplace(array);
        RETURN_HR_IF(E_UNEXPECTED, !*elements_);
        *elements = elements_->data();
        return S_OK;
    }

private:
    VARIANT* result_;
    std::optional<ResultElements<double>> elements_;
};

// Reads the time record of step straight into element, so that the host gets the library's record
// with its own tag; a failed read leaves it empty.
inline HRESULT ReadTimeRecord(ITSTimeAxis* timeAxis, LONG step, VARIANT* element)
{
    const HRESULT hr = timeAxis->GetTime(step, element);
    if (FAILED(hr))
        VariantInit(element);
    return hr;
}

// The arrays of the peak values: every one made and locked before any is stored in the caller's
// VARIANTs (which hold nothing), so that one that cannot be made leaves them all empty.
class PeakResultArrays {
public:
    // secondValues null: PeakValues' two arrays; otherwise PeakValuePairs' three.
    PeakResultArrays(ITSTimeAxis* timeAxis, VARIANT* values, VARIANT* times, VARIANT* secondValues = nullptr)
        : timeAxis_(timeAxis), valuesTarget_(values), timesTarget_(times), secondTarget_(secondValues)
    {
    }

    HRESULT start(LONG count, double** values) { return start(count, values, nullptr); }
    HRESULT start(LONG count, double** values, double** secondValues)
    {
        SafeArrayOwner valueArray(NewResultArray(VT_R8, count));
        SafeArrayOwner timeArray(NewResultArray(VT_VARIANT, count));
        SafeArrayOwner secondArray(secondValues ? NewResultArray(VT_R8, count) : nullptr);
        RETURN_HR_IF(E_OUTOFMEMORY, !valueArray.get() || !timeArray.get() || (secondValues && !secondArray.get()));
        values_.emplace(valueArray.get());
        times_.emplace(timeArray.get());
        if (secondValues)
            second_.emplace(secondArray.get());
        if (!*values_ || !*times_ || (secondValues && !*second_)) {
            // Unlocked before the owners destroy the arrays.
            values_.reset();
            times_.reset();
            second_.reset();
            return E_UNEXPECTED;
        }
        StoreResultArray(valueArray.detach(), VT_R8, valuesTarget_);
        StoreResultArray(timeArray.detach(), VT_VARIANT, timesTarget_);
        *values = values_->data();
        if (secondValues) {
            StoreResultArray(secondArray.detach(), VT_R8, secondTarget_);
            *secondValues = second_->data();
        }
        return S_OK;
    }

    HRESULT readTime(LONG k, LONG step) { return ReadTimeRecord(timeAxis_, step, &(*times_)[k]); }

private:
    ITSTimeAxis* timeAxis_;
    VARIANT* valuesTarget_;
    VARIANT* timesTarget_;
    VARIANT* secondTarget_;
    std::optional<ResultElements<double>> values_;
    std::optional<ResultElements<VARIANT>> times_;
    std::optional<ResultElements<double>> second_;
};
