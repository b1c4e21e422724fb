// Where one item's series passes a level: the first upward crossing, the last downward crossing,
// and the time at which the series first meets a level from a given step.
//
// v(k) and t(k) are read from a series source (analysis/series_source.h): through the library, the
// item's record decoded by its ValueType and the axis's decoded by its TimeType. Each function asks
// for both codes once, at the start of every call, and opens its readers on one record. No series length enters: a scan runs until a read fails (forward: past the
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

#include "analysis/series_source.h"
#include "analysis/series_reader.h"
#include "platform/result.h"

struct Crossing {
    double crossingTime = 0.0;
    double crossingValue = 0.0;
    LONG crossingIndex = 0;
};

namespace crossings_detail {

// The point at fraction of the way from time t0 to time t1.
inline double Interpolate(double t0, double t1, double fraction) { return t0 + (t1 - t0) * fraction; }

// Second pass of the rising search: the first step whose value is greater than the one before.
template <class Reader>
HRESULT FindFirstRise(Reader& series, Crossing* crossing)
{
    double previous = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(1, &previous)));
    for (LONG i = 2;; ++i) {
        double current = 0.0;
        RETURN_HR_IF(E_FAIL, FAILED(series.value(i, &current)));
        if (current > previous) {
            crossing->crossingIndex = i;
            crossing->crossingValue = previous;
            return series.time(i - 1, &crossing->crossingTime);
        }
        previous = current;
        RETURN_HR_IF(E_FAIL, i == lastSeriesStep);
    }
}

// Second pass of the falling search: the last step whose value is greater than the one after.
template <class Reader>
HRESULT FindLastFall(Reader& series, LONG stepCount, Crossing* crossing)
{
    double next = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(stepCount, &next)));
    for (LONG j = stepCount - 1;; --j) {
        double current = 0.0;
        RETURN_HR_IF(E_FAIL, FAILED(series.value(j, &current)));
        if (current > next) {
            crossing->crossingIndex = j;
            crossing->crossingValue = next;
            return series.time(j + 1, &crossing->crossingTime);
        }
        next = current;
    }
}

}  // namespace crossings_detail

// The first upward crossing of level, scanning forward from step 1. S_OK; the library's code when a
// type code or a time cannot be read; E_INVALIDARG when step 1 cannot be read; E_FAIL when the
// series neither crosses the level nor ever rises. crossing may be partly written on failure.
template <class Series>
HRESULT FindRisingCrossing(const Series& source, double level, Crossing* crossing)
{
    using namespace crossings_detail;
    typename Series::Record record;
    SeriesReader<Series> series(source, record);
    RETURN_IF_FAILED(series.askTypes());
    double previous = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(1, &previous)));
    for (LONG i = 2;; ++i) {
        double current = 0.0;
        if (FAILED(series.value(i, &current)))
            break;
        if (previous <= level && level < current) {
            crossing->crossingIndex = i;
            double before = 0.0;
            double after = 0.0;
            RETURN_IF_FAILED(series.time(i - 1, &before));
            RETURN_IF_FAILED(series.time(i, &after));
            crossing->crossingTime = Interpolate(before, after, (level - previous) / (current - previous));
            crossing->crossingValue = level;
            return S_OK;
        }
        previous = current;
        if (i == lastSeriesStep)
            break;
    }
    return FindFirstRise(series, crossing);
}

// The last downward crossing of level, scanning backward from stepCount. The same results, with
// E_INVALIDARG when step stepCount cannot be read and E_FAIL when the series neither crosses the
// level nor ever falls.
template <class Series>
HRESULT FindFallingCrossing(const Series& source, double level, LONG stepCount, Crossing* crossing)
{
    using namespace crossings_detail;
    typename Series::Record record;
    SeriesReader<Series> series(source, record);
    RETURN_IF_FAILED(series.askTypes());
    double next = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(stepCount, &next)));
    // A step below 1 is never served, so the scan ends at step 0 at the latest.
    for (LONG j = stepCount - 1;; --j) {
        double current = 0.0;
        if (FAILED(series.value(j, &current)))
            break;
        if (next <= level && level < current) {
            crossing->crossingIndex = j;
            double before = 0.0;
            double after = 0.0;
            RETURN_IF_FAILED(series.time(j, &before));
            RETURN_IF_FAILED(series.time(j + 1, &after));
            crossing->crossingTime = Interpolate(before, after, (current - level) / (current - next));
            crossing->crossingValue = level;
            return S_OK;
        }
        next = current;
    }
    return FindLastFall(series, stepCount, crossing);
}

// The time at which the series first meets level, scanning from startIndex to higher steps
// (forward) or lower ones. A step equal to the level gives its own time; otherwise the scan runs
// until it has seen a step above the level and one that is not (below it, or a NaN), which are then
// neighbours, and interpolates between them. Nothing when a type code or a read fails first, or
// the scan ends without meeting the level. Every time the axis can hold is a valid result,
// negative ones included.
template <class Series>
std::optional<double> LevelCrossingTime(const Series& source, double level, LONG startIndex, bool forward)
{
    using namespace crossings_detail;
    typename Series::Record record;
    SeriesReader<Series> series(source, record);
    if (FAILED(series.askTypes()))
        return std::nullopt;
    // 0: no step of that kind seen yet.
    LONG aboveIndex = 0;
    LONG belowIndex = 0;
    double aboveValue = 0.0;
    double belowValue = 0.0;
    for (LONG step = startIndex;; step += forward ? 1 : -1) {
        double value = 0.0;
        if (FAILED(series.value(step, &value)))
            return std::nullopt;
        if (value > level) {
            aboveValue = value;
            aboveIndex = step;
        } else if (value == level) {
            double time = 0.0;
            if (FAILED(series.time(step, &time)))
                return std::nullopt;
            return time;
        } else {
            // Below the level, or not comparable with it.
            belowValue = value;
            belowIndex = step;
        }
        if (aboveIndex != 0 && belowIndex != 0) {
            double belowTime = 0.0;
            double aboveTime = 0.0;
            if (FAILED(series.time(belowIndex, &belowTime)) || FAILED(series.time(aboveIndex, &aboveTime)))
                return std::nullopt;
            return Interpolate(belowTime, aboveTime, (level - belowValue) / (aboveValue - belowValue));
        }
        if (forward && step == lastSeriesStep)
            return std::nullopt;
    }
}
