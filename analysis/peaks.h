// Peaks of one item's series: the step at which the series reaches its highest value during each
// excursion above maxThreshold, looked for only inside a window that runs from the first upward
// crossing of minThreshold to one step after its last downward crossing (analysis/crossings.h).
//
// The window is read once, forward, with one record, and nothing of the series is kept. A run is a
// stretch of consecutive steps strictly above maxThreshold (a value equal to it, or a NaN, is not
// above it); the step that ends a run appends the run's candidate: its first highest step, or with
// preferLaterPeak its last highest one unless that value is 0.0. A step above maxThreshold only
// competes when it is above the reference, which starts as the rising crossing's value and becomes
// the value of every step that closes a run or that is not above it; so after a NaN closes a run,
// the NaN is the reference and the next run does not start until a value is above it. A scan that
// ends inside a run (a series that never falls back below minThreshold, or a read that fails)
// appends the run's candidate only when a later step of the run came out strictly below its
// highest value.
#pragma once

#include <vector>

#include "tsaccess/tsaccess.h"

// Strictly increasing 1-based step indices, possibly empty; 0 never occurs (it means "no peak").
typedef std::vector<LONG> PeakIndexList;

// Has no error result: a failing GetValueType or crossing search gives an empty list, a read that
// fails inside the window ends the scan with the peaks found so far. Running out of memory while
// appending throws std::bad_alloc, so a partial list is never taken for a complete one. item and
// timeAxis are borrowed; stepCount is the axis's step count, where the falling search starts.
PeakIndexList FindPeaks(ITSItem* item, ITSTimeAxis* timeAxis, LONG stepCount, double maxThreshold,
                        double minThreshold, bool preferLaterPeak);
