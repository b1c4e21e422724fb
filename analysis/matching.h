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

#include "analysis/peaks.h"
#include "tsaccess/tsaccess.h"

// The matched entry of otherPeaks (strictly increasing, as FindPeaks gives it), or 0 when there is
// none: an empty list, or a failing GetTimeType or GetTime. timeAxis is borrowed.
LONG NearestPeak(LONG peakIndex, const PeakIndexList& otherPeaks, ITSTimeAxis* timeAxis);
