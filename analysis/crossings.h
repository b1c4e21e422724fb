// Where one item's series passes a level: the first upward crossing, the last downward crossing,
// and the time at which the series first meets a level from a given step.
//
// v(k) is ValueAsDouble of step k's record, decoded by the item's ValueType; t(k) is TimeAsDouble of
// the axis's record for k, decoded by its TimeType. Each function asks for both codes once, at the
// start of every call. No series length enters: a scan runs until a read fails (forward: past the
// item's last value; backward: below step 1), or until it reaches the largest step index.
//
// A value lies above the level when it is strictly greater; the crossing tests are written
// prev <= level && level < cur, so a value equal to the level is on the lower side, and a NaN is on
// neither side: it can neither start nor complete a crossing. Crossing times are interpolated
// linearly in time between the two straddling steps; the test makes their value difference
// strictly positive, so the interpolation never divides by zero.
//
// When no pair of neighbouring steps straddles the level, a crossing search falls back on a
// second pass from its starting end: the first rise (or the last fall) of the series.
//
//   outcome                                  crossingIndex            crossingValue  crossingTime
//   rising, crossing between i-1 and i       i                        level          interpolated
//   rising, no crossing, first rise at i     i (v(i) > v(i-1))        v(i-1)         t(i-1)
//   falling, crossing between j and j+1      j                        level          interpolated
//   falling, no crossing, last fall at j     j (v(j) > v(j+1))        v(j+1)         t(j+1)
//
// The index always lies beyond the reported point in the direction of the scan, which is what
// peak detection takes as the ends of its window.
#pragma once

#include <optional>

#include "tsaccess/tsaccess.h"

struct Crossing {
    double crossingTime = 0.0;
    double crossingValue = 0.0;
    LONG crossingIndex = 0;
};

// The first upward crossing of level, scanning forward from step 1. S_OK; the library's code when a
// type code or a time cannot be read; E_INVALIDARG when step 1 cannot be read; E_FAIL when the
// series neither crosses the level nor ever rises. crossing may be partly written on failure.
// item and timeAxis are borrowed.
HRESULT FindRisingCrossing(ITSItem* item, ITSTimeAxis* timeAxis, double level, Crossing* crossing);

// The last downward crossing of level, scanning backward from stepCount. The same results, with
// E_INVALIDARG when step stepCount cannot be read and E_FAIL when the series neither crosses the
// level nor ever falls.
HRESULT FindFallingCrossing(ITSItem* item, ITSTimeAxis* timeAxis, double level, LONG stepCount, Crossing* crossing);

// The time at which the series first meets level, scanning from startIndex to higher steps
// (forward) or lower ones. A step equal to the level gives its own time; otherwise the scan runs
// until it has seen a step above the level and one that is not (below it, or a NaN), which are then
// neighbours, and interpolates between them. Nothing when a type code or a read fails first, or
// the scan ends without meeting the level. Every time the axis can hold is a valid result,
// negative ones included.
std::optional<double> LevelCrossingTime(double level, LONG startIndex, bool forward, ITSItem* item,
                                        ITSTimeAxis* timeAxis);
