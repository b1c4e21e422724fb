// The peaks themselves: PeakValues gives the value and the time record at every peak of one item;
// PeakValuePairs gives them at every peak of the main item, beside the value of the second item
// (the other one of the observed and simulated pair) at its peak nearest in time.
//
// Values go out as VT_ARRAY|VT_R8, times as VT_ARRAY|VT_VARIANT whose elements are the library's
// time records as GetTime gives them, tag included (GetTime writes straight into the element).
// Every array has one element per peak of the scanned (or main) item, in step order, and lower
// bound 0; with no peaks the arrays are empty. The caller's VARIANTs are untouched until they are
// cleared; the arrays are all made before any is stored, so an array that cannot be made gives
// E_OUTOFMEMORY with every VARIANT cleared. A read at a peak that fails although the scan has just
// read that step gives the read's code; the arrays then stay with the caller, holding what was read
// before the failure (0.0 and empty VARIANTs after it). A main peak that NearestPeak cannot match
// (its time axis failed) gives E_FAIL, as the peak fit measures do.
#include "analysis/matching.h"
#include "analysis/peaks.h"
#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "component/result_arrays.h"
#include "platform/afx.h"
#include "tsaccess/cursor.h"

namespace {

// Reads the time record of step straight into element; a failed read leaves it empty.
HRESULT ReadTimeRecord(ITSTimeAxis* timeAxis, LONG step, VARIANT* element)
{
    const HRESULT hr = timeAxis->GetTime(step, element);
    if (FAILED(hr))
        VariantInit(element);
    return hr;
}

}  // namespace

HRESULT Coskelan::PeakValues(VARIANT indexTSItem, VARIANT* PeakValues, VARIANT* peakTimes)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !PeakValues);
        RETURN_HR_IF(E_POINTER, !peakTimes);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        RETURN_HR_IF(E_INVALIDARG, !thresholdCheck());
        ComPtr<ITSItem> item;
        RETURN_IF_FAILED(container_->GetItem(indexTSItem, item.put()));
        LONG valueType = 0;
        RETURN_IF_FAILED(item->GetValueType(&valueType));
        TimeAxis timeAxis;
        RETURN_IF_FAILED(OpenTimeAxis(container_.get(), &timeAxis));
        ITSTimeAxis* axis = timeAxis.axis.get();
        LONG stepCount = 0;
        RETURN_IF_FAILED(ReadStepCount(axis, &stepCount));

        RETURN_IF_FAILED(VariantClear(PeakValues));
        RETURN_IF_FAILED(VariantClear(peakTimes));
        const PeakIndexList peaks = FindPeaks(item.get(), axis, stepCount, maxThreshold_, minThreshold_, false);
        const LONG n = LONG(peaks.size());
        SafeArrayOwner valueArray(NewResultArray(VT_R8, n));
        SafeArrayOwner timeArray(NewResultArray(VT_VARIANT, n));
        RETURN_HR_IF(E_OUTOFMEMORY, !valueArray.get() || !timeArray.get());
        ResultElements<double> values(valueArray.get());
        ResultElements<VARIANT> times(timeArray.get());
        RETURN_HR_IF(E_UNEXPECTED, !values || !times);
        StoreResultArray(valueArray.detach(), VT_R8, PeakValues);
        StoreResultArray(timeArray.detach(), VT_VARIANT, peakTimes);

        VariantOwner record;
        ValueCursor itemValues(item.get(), record.get(), valueType);
        for (LONG k = 0; k < n; ++k) {
            const LONG p = peaks[size_t(k)];
            RETURN_IF_FAILED(itemValues.read(p, &values[k]));
            RETURN_IF_FAILED(ReadTimeRecord(axis, p, &times[k]));
        }
        return S_OK;
    });
}

HRESULT Coskelan::PeakValuePairs(VARIANT* mainTSItemPeakValues, VARIANT* secondTSItemPeakValues,
                                 VARIANT* mainTSItemPeakTimes)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !mainTSItemPeakValues);
        RETURN_HR_IF(E_POINTER, !secondTSItemPeakValues);
        RETURN_HR_IF(E_POINTER, !mainTSItemPeakTimes);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        RETURN_HR_IF(E_INVALIDARG, !thresholdCheck());
        RETURN_HR_IF(E_INVALIDARG, !mainSelectorCheck());
        ComPtr<ITSItem> mainItem;
        RETURN_IF_FAILED(container_->GetItem(mainSelector_, mainItem.put()));
        // The other member of the pair: the observed item when the simulated one leads.
        const VARIANT& secondSelector = mainIsSimulated() ? observedSelector_ : simulatedSelector_;
        ComPtr<ITSItem> secondItem;
        RETURN_IF_FAILED(container_->GetItem(secondSelector, secondItem.put()));
        LONG mainType = 0;
        RETURN_IF_FAILED(mainItem->GetValueType(&mainType));
        LONG secondType = 0;
        RETURN_IF_FAILED(secondItem->GetValueType(&secondType));
        TimeAxis timeAxis;
        RETURN_IF_FAILED(OpenTimeAxis(container_.get(), &timeAxis));
        ITSTimeAxis* axis = timeAxis.axis.get();
        LONG stepCount = 0;
        RETURN_IF_FAILED(ReadStepCount(axis, &stepCount));

        RETURN_IF_FAILED(VariantClear(mainTSItemPeakValues));
        RETURN_IF_FAILED(VariantClear(secondTSItemPeakValues));
        RETURN_IF_FAILED(VariantClear(mainTSItemPeakTimes));
        const PeakIndexList mainPeaks =
            FindPeaks(mainItem.get(), axis, stepCount, maxThreshold_, minThreshold_, false);
        const PeakIndexList secondPeaks =
            FindPeaks(secondItem.get(), axis, stepCount, maxThreshold_, minThreshold_, false);
        RETURN_HR_IF(E_INVALIDARG, !mainPeaks.empty() && secondPeaks.empty());

        const LONG n = LONG(mainPeaks.size());
        SafeArrayOwner mainValueArray(NewResultArray(VT_R8, n));
        SafeArrayOwner mainTimeArray(NewResultArray(VT_VARIANT, n));
        SafeArrayOwner secondValueArray(NewResultArray(VT_R8, n));
        RETURN_HR_IF(E_OUTOFMEMORY, !mainValueArray.get() || !mainTimeArray.get() || !secondValueArray.get());
        ResultElements<double> mainValues(mainValueArray.get());
        ResultElements<VARIANT> mainTimes(mainTimeArray.get());
        ResultElements<double> secondValues(secondValueArray.get());
        RETURN_HR_IF(E_UNEXPECTED, !mainValues || !mainTimes || !secondValues);
        StoreResultArray(mainValueArray.detach(), VT_R8, mainTSItemPeakValues);
        StoreResultArray(mainTimeArray.detach(), VT_VARIANT, mainTSItemPeakTimes);
        StoreResultArray(secondValueArray.detach(), VT_R8, secondTSItemPeakValues);

        VariantOwner record;
        ValueCursor mainItemValues(mainItem.get(), record.get(), mainType);
        ValueCursor secondItemValues(secondItem.get(), record.get(), secondType);
        for (LONG k = 0; k < n; ++k) {
            const LONG p = mainPeaks[size_t(k)];
            RETURN_IF_FAILED(mainItemValues.read(p, &mainValues[k]));
            RETURN_IF_FAILED(ReadTimeRecord(axis, p, &mainTimes[k]));
            const LONG q = NearestPeak(p, secondPeaks, axis);
            RETURN_HR_IF(E_FAIL, q == 0);
            RETURN_IF_FAILED(secondItemValues.read(q, &secondValues[k]));
        }
        return S_OK;
    });
}
