#include "analysis/matching.h"

#include <algorithm>

#include "platform/comptr.h"
#include "tsaccess/records.h"

LONG NearestPeak(LONG peakIndex, const PeakIndexList& otherPeaks, ITSTimeAxis* timeAxis)
{
    const auto above = std::lower_bound(otherPeaks.begin(), otherPeaks.end(), peakIndex);
    if (above != otherPeaks.end() && *above == peakIndex)
        return peakIndex;
    const LONG lower = above == otherPeaks.begin() ? 0 : *(above - 1);
    const LONG higher = above == otherPeaks.end() ? 0 : *above;
    if (lower == 0 || higher == 0)
        return lower + higher;

    LONG timeType = 0;
    if (FAILED(timeAxis->GetTimeType(&timeType)))
        return 0;
    VariantOwner record;
    double lowerTime = 0.0;
    double higherTime = 0.0;
    double peakTime = 0.0;
    if (FAILED(ReadTime(timeAxis, lower, timeType, record.get(), &lowerTime)) ||
        FAILED(ReadTime(timeAxis, higher, timeType, record.get(), &higherTime)) ||
        FAILED(ReadTime(timeAxis, peakIndex, timeType, record.get(), &peakTime)))
        return 0;
    return peakTime - lowerTime <= higherTime - peakTime ? lower : higher;
}
