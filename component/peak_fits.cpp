// Peak magnitude and time-to-peak fit: one percentage error per peak of the main series, each
// against the other series' peak nearest in time (NearestPeak).
//
//   FitMeasureForMagnitudeOfPeak   (Qo - Qs) / Qo × 100
//   FitMeasureForTimeToPeak        (To - Ts) / (To - t1) × 100
//
// with Qo, To the observed series' value and time at its step of the pair, Qs, Ts the simulated
// series' at its step, and t1 the time of step 1. With a positive observed peak the magnitude error
// is positive when the simulated peak is lower; with the observed peak later than step 1 the time
// error is positive when the simulated peak comes earlier. The main series (the one whose every peak
// gives an element) is the observed one when the main selector equals the observed selector, the
// simulated one otherwise; several main peaks may share one peak of the other series.
//
// The result array is stored in the caller's VARIANT before any element is computed. A failure in
// the pairing loop leaves it there: the elements before the failing pair hold their errors, the
// failing one and all after it 0.0. A main peak without a match gives E_FAIL, a zero denominator
// E_UNEXPECTED (a plain equality: a NaN one passes and gives a NaN element). A read at a paired
// step that fails although the peak scan has just read it gives the read's code.
#include "analysis/matching.h"
#include "analysis/peaks.h"
#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "component/result_arrays.h"
#include "platform/afx.h"
#include "tsaccess/cursor.h"

namespace {

// What an element is computed from: the pair's observed step o and simulated step s.
struct PeakPair {
    LONG observedStep;
    LONG simulatedStep;
};

// The steps both fits share, up to the array of results stored in result; then computeElement
// gives element k from pair k, in the order of the main series' peaks.
template <class ComputeElement>
HRESULT PairPeaks(const ItemPair& pair, ITSTimeAxis* axis, LONG stepCount, double minThreshold,
                  double maxThreshold, bool mainIsObserved, VARIANT* result, ComputeElement computeElement)
{
    RETURN_IF_FAILED(VariantClear(result));
    const PeakIndexList observedPeaks =
        FindPeaks(pair.observed.get(), axis, stepCount, maxThreshold, minThreshold, false);
    RETURN_HR_IF(E_FAIL, observedPeaks.empty());
    const PeakIndexList simulatedPeaks =
        FindPeaks(pair.simulated.get(), axis, stepCount, maxThreshold, minThreshold, false);
    RETURN_HR_IF(E_FAIL, simulatedPeaks.empty());

    const PeakIndexList& mainPeaks = mainIsObserved ? observedPeaks : simulatedPeaks;
    const PeakIndexList& otherPeaks = mainIsObserved ? simulatedPeaks : observedPeaks;
    const LONG n = LONG(mainPeaks.size());
    SAFEARRAY* array = NewResultArray(VT_R8, n);
    RETURN_HR_IF(E_OUTOFMEMORY, !array);
    StoreResultArray(array, VT_R8, result);
    ResultElements<double> elements(array);
    RETURN_HR_IF(E_UNEXPECTED, !elements);

    for (LONG k = 0; k < n; ++k) {
        const LONG p = mainPeaks[size_t(k)];
        const LONG q = NearestPeak(p, otherPeaks, axis);
        RETURN_HR_IF(E_FAIL, q == 0);
        const PeakPair steps = mainIsObserved ? PeakPair{p, q} : PeakPair{q, p};
        RETURN_IF_FAILED(computeElement(steps, &elements[k]));
    }
    return S_OK;
}

}  // namespace

HRESULT Coskelan::FitMeasureForMagnitudeOfPeak(VARIANT* result)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !result);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        RETURN_HR_IF(E_INVALIDARG, !thresholdCheck());
        RETURN_HR_IF(E_INVALIDARG, !mainSelectorCheck());
        ItemPair pair;
        RETURN_IF_FAILED(GetItemPair(container_.get(), observedSelector_, simulatedSelector_, &pair));
        RETURN_IF_FAILED(GetValueTypes(&pair));
        ComPtr<ITSTimeAxis> axis;
        RETURN_IF_FAILED(container_->GetTimeAxis(axis.put()));
        LONG stepCount = 0;
        RETURN_IF_FAILED(ReadStepCount(axis.get(), &stepCount));

        VariantOwner record;
        ValueCursor simulatedValues(pair.simulated.get(), record.get(), pair.simulatedType);
        ValueCursor observedValues(pair.observed.get(), record.get(), pair.observedType);
        return PairPeaks(pair, axis.get(), stepCount, minThreshold_, maxThreshold_,
                         mainIsObserved(), result, [&](const PeakPair& steps, double* element) -> HRESULT {
                             double simulatedValue = 0.0;
                             RETURN_IF_FAILED(simulatedValues.read(steps.simulatedStep, &simulatedValue));
                             double observedValue = 0.0;
                             RETURN_IF_FAILED(observedValues.read(steps.observedStep, &observedValue));
                             RETURN_HR_IF(E_UNEXPECTED, observedValue == 0.0);
                             *element = (observedValue - simulatedValue) / observedValue * 100.0;
                             return S_OK;
                         });
    });
}

HRESULT Coskelan::FitMeasureForTimeToPeak(VARIANT* result)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !result);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        RETURN_HR_IF(E_INVALIDARG, !thresholdCheck());
        RETURN_HR_IF(E_INVALIDARG, !mainSelectorCheck());
        ItemPair pair;
        RETURN_IF_FAILED(GetItemPair(container_.get(), observedSelector_, simulatedSelector_, &pair));
        TimeAxis timeAxis;
        RETURN_IF_FAILED(OpenTimeAxis(container_.get(), &timeAxis));
        ITSTimeAxis* axis = timeAxis.axis.get();
        LONG stepCount = 0;
        RETURN_IF_FAILED(ReadStepCount(axis, &stepCount));

        VariantOwner record;
        TimeCursor times(axis, record.get(), timeAxis.timeType);
        return PairPeaks(pair, axis, stepCount, minThreshold_, maxThreshold_, mainIsObserved(),
                         result, [&](const PeakPair& steps, double* element) -> HRESULT {
                             double simulatedTime = 0.0;
                             RETURN_IF_FAILED(times.read(steps.simulatedStep, &simulatedTime));
                             double observedTime = 0.0;
                             RETURN_IF_FAILED(times.read(steps.observedStep, &observedTime));
                             double firstTime = 0.0;
                             RETURN_IF_FAILED(times.read(1, &firstTime));
                             const double observedDistance = observedTime - firstTime;
                             RETURN_HR_IF(E_UNEXPECTED, observedDistance == 0.0);
                             *element = (observedTime - simulatedTime) / observedDistance * 100.0;
                             return S_OK;
                         });
    });
}
