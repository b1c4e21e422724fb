// Coefficient of efficiency, coefficient of determination and volume error (analysis/efficiency.h).
//
// All three share the start: out-pointer, container check, GetItem for the observed selector and
// then the simulated selector, GetValueType of the simulated item and then of the observed item;
// the volume error then obtains the axis (GetTimeAxis, then GetTimeType, each failure returned as
// is). The kernel reads the rest.
#include "analysis/efficiency.h"
#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "platform/afx.h"
#include "platform/result.h"
#include "tsaccess/com_series.h"

HRESULT Coskelan::CoefficientOfEfficiency(double* result)
{
    return ComponentCall([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !result);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        ItemPair pair;
        RETURN_IF_FAILED(GetItemPair(container_.get(), observedSelector_, simulatedSelector_, &pair));
        RETURN_IF_FAILED(GetValueTypes(&pair));
        MeasureCause cause;
        const HRESULT hr = OnSources(
            [&](const auto& observed, const auto& simulated) {
                return NashSutcliffeEfficiency(observed, simulated, result, &cause);
            },
            pair.observedSeries(), pair.simulatedSeries());
        return NoteMeasureCause(hr, cause);
    });
}

HRESULT Coskelan::CoefficientOfDetermination(double* result)
{
    return ComponentCall([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !result);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        ItemPair pair;
        RETURN_IF_FAILED(GetItemPair(container_.get(), observedSelector_, simulatedSelector_, &pair));
        RETURN_IF_FAILED(GetValueTypes(&pair));
        MeasureCause cause;
        const HRESULT hr = OnSources(
            [&](const auto& observed, const auto& simulated) {
                return DeterminationCoefficient(observed, simulated, result, &cause);
            },
            pair.observedSeries(), pair.simulatedSeries());
        return NoteMeasureCause(hr, cause);
    });
}

HRESULT Coskelan::FitMeasureForVolume(double* result)
{
    return ComponentCall([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !result);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        ItemPair pair;
        RETURN_IF_FAILED(GetItemPair(container_.get(), observedSelector_, simulatedSelector_, &pair));
        RETURN_IF_FAILED(GetValueTypes(&pair));
        TimeAxis timeAxis;
        RETURN_IF_FAILED(OpenTimeAxis(container_.get(), &timeAxis));
        MeasureCause cause;
        const HRESULT hr = OnSources(
            [&](const auto& observed, const auto& simulated) { return VolumeError(observed, simulated, result, &cause); },
            pair.observedSeries(&timeAxis), pair.simulatedSeries(&timeAxis));
        return NoteMeasureCause(hr, cause);
    });
}
