// Pairing a peak of one series with the peak of another series, on the same time axis, that lies
// nearest to it in time.
//
// An entry equal to peakIndex is the match, and no time is read. Otherwise the neighbours are the
// greatest entry below peakIndex and the least entry above it; with only one of them, that one is
// the match, again without a time read. With both, the axis is asked for its TimeType and the
// times of the lower neighbour, the higher one and the peak, in this order, and the lower one
// wins when t(peak) - t(lower) <= t(higher) - t(peak): a tie goes to the lower neighbour, and a
// difference that is not a number to the higher one. Distance is time, not steps: on an irregular
// axis the nearer neighbour in time wins even when the other is nearer in steps.
//
// The neighbours are found by binary search over the sorted list, which gives exactly what a walk
// from the first entry gives; pairing P peaks against Q then costs P log Q.
#pragma once

#include <algorithm>

#include "analysis/peaks.h"
#include "analysis/series_source.h"

// The matched entry of otherPeaks (strictly increasing, as FindPeaks gives it), or 0 when there is
// none: an empty list, or a failing GetTimeType or GetTime. Only the source's axis is read.
template <class Series>
LONG NearestPeak(LONG peakIndex, const PeakIndexList& otherPeaks, const Series& axis)
{
    const auto above = std::lower_bound(otherPeaks.begin(), otherPeaks.end(), peakIndex);
    if (above != otherPeaks.end() && *above == peakIndex)
        return peakIndex;
    const LONG lower = above == otherPeaks.begin() ? 0 : *(above - 1);
    const LONG higher = above == otherPeaks.end() ? 0 : *above;
    if (lower == 0 || higher == 0)
        return lower + higher;

    typename Series::Record record;
    typename Series::TimeReader times(axis, record);
    if (FAILED(times.askType()))
        return 0;
    double lowerTime = 0.0;
    double higherTime = 0.0;
    double peakTime = 0.0;
    if (FAILED(times.read(lower, &lowerTime)) || FAILED(times.read(higher, &higherTime)) ||
        FAILED(times.read(peakIndex, &peakTime)))
        return 0;
    return peakTime - lowerTime <= higherTime - peakTime ? lower : higher;
}
