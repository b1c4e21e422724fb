// Time-to-centroid error of a simulated series against an observed one, from the hydrograph
// centroid times (CentroidTimeOfItem, analysis/centroid.h):
//
//   (To - Ts) / (To - t1) × 100
//
// with To and Ts the centroid times of the observed and the simulated series and t1 the time of
// step 1: positive when the simulated centroid comes first (and the observed one lies after step
// 1), negative when it comes later. The simulated centroid is computed first, so when both fail its
// failure is the one returned; then t1 is read, decoded by the TimeType that the observed source
// holds. A zero distance To - t1 gives E_UNEXPECTED (a plain equality: a NaN distance passes and NaN
// is returned with S_OK). result is written only on S_OK.
#pragma once

#include "analysis/centroid.h"
#include "analysis/series_source.h"
#include "platform/result.h"

// The error from the two centroid times, computed before: reads only t1.
template <class Series>
HRESULT TimeToCentroidErrorOf(const Series& axis, double observedTime, double simulatedTime, double* result,
                              MeasureCause* cause = nullptr)
{
    typename Series::Record record;
    typename Series::TimeReader times(axis, record);
    double firstTime = 0.0;
    RETURN_IF_FAILED(times.read(1, &firstTime));
    const double observedDistance = observedTime - firstTime;
    RETURN_HR_IF(Fail(E_UNEXPECTED, cause, "the observed centroid lies at the time of the first step"),
                 observedDistance == 0.0);
    *result = (observedTime - simulatedTime) / observedDistance * 100.0;
    return S_OK;
}

template <class Series>
HRESULT TimeToCentroidError(const Series& observedSeries, const Series& simulatedSeries, double* result,
                            MeasureCause* cause = nullptr)
{
    double simulatedTime = 0.0;
    RETURN_IF_FAILED(CentroidTimeOfItem(simulatedSeries, &simulatedTime, cause));
    double observedTime = 0.0;
    RETURN_IF_FAILED(CentroidTimeOfItem(observedSeries, &observedTime, cause));
    return TimeToCentroidErrorOf(observedSeries, observedTime, simulatedTime, result, cause);
}
