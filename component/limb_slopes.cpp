// Rising and falling limb slopes of one item's hydrograph.
//
// The rising limb runs from its foot, the first upward crossing of minThreshold (T0, V0), to the
// earliest peak (Tp, Vp); the falling limb from the latest peak to its foot, the last downward
// crossing. The height between foot and peak is cut into thirds at L1 and L2, whose times T1 and T2
// come from LevelCrossingTime scanning from the peak towards the foot. Each method gives two slopes,
// value change over time change, of the two thirds next to the foot, in time order:
//
//   SlopeOfTSRisingLimb    firstSlope  (L1 - V0) / (T1 - T0)    foot to one third
//                          secondSlope (L2 - L1) / (T2 - T1)    one third to two thirds
//   SlopeOfTSFallingLimb   firstSlope  (L2 - L1) / (T2 - T1)    two thirds to one third
//                          secondSlope (V0 - L2) / (T0 - T2)    one third to the foot
//
// A falling limb gives negative slopes. The third next to the peak enters neither slope. Both
// slopes are written together, and only on S_OK; every other result leaves the caller's values.
//
// A level time is any time the axis holds, negative ones included; only a level that the scan
// cannot meet gives E_FAIL. A zero time difference gives E_UNEXPECTED (a plain equality: NaN
// passes). The second read of the peak's value, which peak detection has just made, gives the
// library's code if it fails after all.
#include "analysis/crossings.h"
#include "analysis/peaks.h"
#include "component/measure_steps.h"
#include "component/oskelan.h"
#include "platform/afx.h"
#include "tsaccess/cursor.h"

namespace {

// What both methods obtain first, in this order: the item, its ValueType, GetItemInfo, the axis, its
// TimeType and its step count.
struct Limb {
    ComPtr<ITSItem> item;
    LONG valueType = 0;
    TimeAxis timeAxis;
    LONG stepCount = 0;
};

HRESULT OpenLimb(ITSObject* container, const VARIANT& indexTSItem, Limb* limb)
{
    RETURN_IF_FAILED(container->GetItem(indexTSItem, limb->item.put()));
    RETURN_IF_FAILED(limb->item->GetValueType(&limb->valueType));
    LONG info = 0;
    RETURN_IF_FAILED(limb->item->GetItemInfo(&info));
    RETURN_IF_FAILED(OpenTimeAxis(container, &limb->timeAxis));
    return ReadStepCount(limb->timeAxis.axis.get(), &limb->stepCount);
}

}  // namespace

HRESULT Coskelan::SlopeOfTSRisingLimb(VARIANT indexTSItem, double* firstSlope, double* secondSlope)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !firstSlope);
        RETURN_HR_IF(E_POINTER, !secondSlope);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        RETURN_HR_IF(E_INVALIDARG, !thresholdCheck());
        Limb limb;
        RETURN_IF_FAILED(OpenLimb(container_.get(), indexTSItem, &limb));
        ITSItem* item = limb.item.get();
        ITSTimeAxis* axis = limb.timeAxis.axis.get();

        Crossing foot;
        RETURN_IF_FAILED(FindRisingCrossing(item, axis, minThreshold_, &foot));
        const double T0 = foot.crossingTime;
        const double V0 = foot.crossingValue;
        const PeakIndexList peaks = FindPeaks(item, axis, limb.stepCount, maxThreshold_, minThreshold_, false);
        RETURN_HR_IF(E_FAIL, peaks.empty());
        const LONG p = peaks.front();

        VariantOwner record;
        ValueCursor values(item, record.get(), limb.valueType);
        TimeCursor times(axis, record.get(), limb.timeAxis.timeType);
        double Vp = 0.0;
        RETURN_IF_FAILED(values.read(p, &Vp));
        double Tp = 0.0;
        RETURN_IF_FAILED(times.read(p, &Tp));
        RETURN_HR_IF(E_FAIL, Tp <= T0);

        const double third = (Vp - V0) / 3;
        const double L1 = V0 + third;
        const double L2 = V0 + 2 * third;
        const std::optional<double> T1 = LevelCrossingTime(L1, p, false, item, axis);
        RETURN_HR_IF(E_FAIL, !T1);
        const std::optional<double> T2 = LevelCrossingTime(L2, p, false, item, axis);
        RETURN_HR_IF(E_FAIL, !T2);
        RETURN_HR_IF(E_UNEXPECTED, *T1 - T0 == 0.0);
        RETURN_HR_IF(E_UNEXPECTED, *T2 - *T1 == 0.0);

        *firstSlope = (L1 - V0) / (*T1 - T0);
        *secondSlope = (L2 - L1) / (*T2 - *T1);
        return S_OK;
    });
}

HRESULT Coskelan::SlopeOfTSFallingLimb(VARIANT indexTSItem, double* firstSlope, double* secondSlope)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !firstSlope);
        RETURN_HR_IF(E_POINTER, !secondSlope);
        RETURN_HR_IF(E_INVALIDARG, !containerCheck());
        RETURN_HR_IF(E_INVALIDARG, !thresholdCheck());
        Limb limb;
        RETURN_IF_FAILED(OpenLimb(container_.get(), indexTSItem, &limb));
        ITSItem* item = limb.item.get();
        ITSTimeAxis* axis = limb.timeAxis.axis.get();

        Crossing foot;
        RETURN_IF_FAILED(FindFallingCrossing(item, axis, minThreshold_, limb.stepCount, &foot));
        const double T0 = foot.crossingTime;
        const double V0 = foot.crossingValue;
        const PeakIndexList peaks = FindPeaks(item, axis, limb.stepCount, maxThreshold_, minThreshold_, true);
        RETURN_HR_IF(E_FAIL, peaks.empty());
        const LONG p = peaks.back();

        VariantOwner record;
        ValueCursor values(item, record.get(), limb.valueType);
        TimeCursor times(axis, record.get(), limb.timeAxis.timeType);
        double Tp = 0.0;
        RETURN_IF_FAILED(times.read(p, &Tp));
        RETURN_HR_IF(E_FAIL, Tp >= T0);
        double Vp = 0.0;
        RETURN_IF_FAILED(values.read(p, &Vp));

        // Negative when the peak stands above the foot: L1 is the two-thirds level, L2 the one-third.
        const double third = (V0 - Vp) / 3;
        const double L1 = Vp + third;
        const double L2 = Vp + 2 * third;
        const std::optional<double> T1 = LevelCrossingTime(L1, p, true, item, axis);
        RETURN_HR_IF(E_FAIL, !T1);
        const std::optional<double> T2 = LevelCrossingTime(L2, p, true, item, axis);
        RETURN_HR_IF(E_FAIL, !T2);
        RETURN_HR_IF(E_UNEXPECTED, *T2 - *T1 == 0.0);
        RETURN_HR_IF(E_UNEXPECTED, T0 - *T2 == 0.0);

        *firstSlope = (L2 - L1) / (*T2 - *T1);
        *secondSlope = (V0 - L2) / (T0 - *T2);
        return S_OK;
    });
}
