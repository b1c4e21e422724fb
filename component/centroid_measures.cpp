// Time to centroid and centroid coordinates, both from the hydrograph centroid of CentroidOfItem.
//
// FitMeasureForTimeToCentroid = (To - Ts) / (To - t1) × 100, with To and Ts the centroid times of
// the observed and the simulated item and t1 the time of step 1: positive when the simulated
// centroid comes first (and the observed one lies after step 1), negative when it comes later.
// The simulated centroid is computed first, so when both fail its failure is the one returned.
// CentroidCoordinatesForTS gives one item's centroid, the time typed as its axis types times.
// Neither reads the thresholds or the main selector.
#include "analysis/centroid.h"
#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "platform/afx.h"
#include "platform/comptr.h"
#include "platform/result.h"
#include "tsaccess/cursor.h"
#include "tsaccess/records.h"

HRESULT Coskelan::FitMeasureForTimeToCentroid(double* result)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !result);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        ItemPair pair;
        RETURN_IF_FAILED(GetItemPair(container_.get(), observedSelector_, simulatedSelector_, &pair));
        TimeAxis timeAxis;
        RETURN_IF_FAILED(OpenTimeAxis(container_.get(), &timeAxis));

        double simulatedTime = 0.0;
        double simulatedValue = 0.0;
        RETURN_IF_FAILED(CentroidOfItem(pair.simulated.get(), timeAxis.axis.get(), &simulatedTime, &simulatedValue));
        double observedTime = 0.0;
        double observedValue = 0.0;
        RETURN_IF_FAILED(CentroidOfItem(pair.observed.get(), timeAxis.axis.get(), &observedTime, &observedValue));

        VariantOwner record;
        TimeCursor times(timeAxis.axis.get(), record.get(), timeAxis.timeType);
        double firstTime = 0.0;
        RETURN_IF_FAILED(times.read(1, &firstTime));

        // A plain equality: a NaN distance passes and NaN is returned with S_OK.
        const double observedDistance = observedTime - firstTime;
        RETURN_HR_IF(E_UNEXPECTED, observedDistance == 0.0);
        *result = (observedTime - simulatedTime) / observedDistance * 100.0;
        return S_OK;
    });
}

HRESULT Coskelan::CentroidCoordinatesForTS(VARIANT indexTSItem, VARIANT* time, double* value)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !time);
        RETURN_HR_IF(E_POINTER, !value);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        // The selector goes on exactly as received; the library reads a by-reference one through it.
        ComPtr<ITSItem> item;
        RETURN_IF_FAILED(container_->GetItem(indexTSItem, item.put()));
        TimeAxis timeAxis;
        RETURN_IF_FAILED(OpenTimeAxis(container_.get(), &timeAxis));

        // value receives the centroid value directly: a single-value item whose own time cannot be
        // read still leaves its half value there.
        double centroidTime = 0.0;
        RETURN_IF_FAILED(CentroidOfItem(item.get(), timeAxis.axis.get(), &centroidTime, value));

        RETURN_IF_FAILED(VariantClear(time));
        TimeToVariant(centroidTime, time, timeAxis.timeType);
        return S_OK;
    });
}
