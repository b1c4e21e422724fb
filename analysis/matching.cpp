/*
 * Matches a peak by index alone where it can, and reads the time axis only to choose between two
 * neighbours.
 */
#include "analysis/matching.h"

#include <algorithm>

#include "platform/comptr.h"
#include "tsaccess/cursor.h"

LONG NearestPeak(LONG peakIndex, const PeakIndexList& otherPeaks, ITSTimeAxis* timeAxis)
{
    const auto above = std::lower_bound(otherPeaks.begin(), otherPeaks.end(), peakIndex);
    if (above != otherPeaks.end() && *above == peakIndex)
        return peakIndex;
    const LONG lower = above == otherPeaks.begin() ? 0 : *(above - 1);
    const LONG higher = above == otherPeaks.end() ? 0 : *above;
    // At least one is 0, meaning no neighbour, so the sum is the other: 0 + 7 gives 7, and an
    // empty list gives 0.
    if (lower == 0 || higher == 0)
        return lower + higher;

    VariantOwner record;
    TimeCursor times(timeAxis, record.get());
    if (FAILED(times.askType()))
        return 0;
    double lowerTime = 0.0;
    double higherTime = 0.0;
    double peakTime = 0.0;
    if (FAILED(times.read(lower, &lowerTime)) || FAILED(times.read(higher, &higherTime)) ||
        FAILED(times.read(peakIndex, &peakTime)))
        return 0;
    // Lower, peak and higher times of 2, 5 and 9 give 3 <= 4, so lower wins.
    return peakTime - lowerTime <= higherTime - peakTime ? lower : higher;
}
