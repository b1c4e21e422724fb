// Centroid of one item's hydrograph: the area that the value series encloses above its own
// minimum m, plotted against the shared time axis.
//
// Step i (from 2 on) stands for a rectangle over [t(i-1), t(i)] of height v(i) - m, weighted in
// time at its right end t(i); v(1) only enters through the minimum. With all sums over i = 2..n
// and dt = t(i) - t(i-1):
//   A              = sum dt * (v(i) - m)
//   centroid time  = sum dt * t(i) * (v(i) - m) / A
//   centroid value = sum dt * (v(i)^2 - m^2) / (2 A)      (measured from zero, not from m)
// Decreasing times give negative widths and are summed as they come. The minimum follows a strict
// comparison, so a NaN never replaces it. An item of a single value has centroid value v(1) / 2 at
// the item's own time (GetItemTime).
//
// The series is read through the library twice (a pass for the minimum, a pass for the sums) and
// ends at the first failing GetValue; the axis's count is not consulted.
#pragma once

#include <algorithm>
#include <type_traits>

#include "analysis/measure_cause.h"

#include "analysis/series_reader.h"
#include "analysis/series_source.h"
#include "platform/result.h"

namespace centroid_detail {

// Minimum of the series over every step that the library serves, and the number of those steps,
// given the value of step 1.
// withStretches: the reader may serve stretches (otherwise the plain read loop).
template <bool withStretches, class Reader>
void FindMinimum(Reader& series, double first, double* minimum, LONG* count)
{
    double lowest = first;
    LONG step = 2;
    for (double value = 0.0;; ++step) {
        if constexpr (withStretches) {
            // Steps that the reader serves at once, but for the largest step, which the read below
            // takes.
            const LONG stretch = std::min(series.valuesReady(step), LONG(lastSeriesStep - step));
            for (const LONG last = step + stretch; step < last; ++step) {
                const double next = series.valueAt(step);
                if (next < lowest)
                    lowest = next;
            }
        }
        if (FAILED(series.value(step, &value)))
            break;
        if (value < lowest)
            lowest = value;
        if (step == lastSeriesStep) {
            *minimum = lowest;
            *count = step;
            return;
        }
    }
    *minimum = lowest;
    *count = step - 1;
}

}  // namespace centroid_detail

// Results: S_OK; E_INVALIDARG when the item has no value at step 1; E_UNEXPECTED when the area is
// exactly 0 or step 2 cannot be read again in the second pass; otherwise the library's failure
// code. Out-parameters are written only on S_OK, except that a single-value item whose own time
// cannot be read still has centroidValue written.
namespace centroid_causes {
inline constexpr const char* noValues = "the item has no values";
inline constexpr const char* readAgainFailed = "a value read once could not be read again";
inline constexpr const char* axisShorter = "the time axis has fewer steps than the item";
inline constexpr const char* zeroArea = "the hydrograph encloses no area above its lowest value";
}  // namespace centroid_causes

namespace centroid_detail {

// The centroid's time, and its value when withValue: a caller that needs only the time leaves out
// the value moment's sum, which neither reads nor changes anything else.
template <bool withValue, class Series>
HRESULT Centroid(const Series& source, double* centroidTime, double* centroidValue, MeasureCause* cause)
{
    // One record serves every read of the call, and is cleared once on the way out.
    typename Series::Record record;
    SeriesReader<Series> series(source, record);
    RETURN_IF_FAILED(series.askTypes());

    double first = 0.0;
    RETURN_HR_IF(Fail(E_INVALIDARG, cause, centroid_causes::noValues), FAILED(series.value(1, &first)));
    double minimum = 0.0;
    LONG count = 0;
    if (series.valuesServeStretches())
        centroid_detail::FindMinimum<true>(series, first, &minimum, &count);
    else
        centroid_detail::FindMinimum<false>(series, first, &minimum, &count);

    if (count == 1) {
        *centroidValue = minimum * 0.5;
        // The item's own time, decoded by the axis's TimeType.
        return source.itemTime(record, series.timeType(), centroidTime);
    }

    double area = 0.0;
    double timeMoment = 0.0;
    double valueMoment = 0.0;
    const double minimumSquared = minimum * minimum;

    double previousTime = 0.0;
    RETURN_IF_FAILED_BECAUSE(series.time(1, &previousTime), cause, centroid_causes::axisShorter, 1);
    double value = 0.0;
    RETURN_HR_IF(Fail(E_UNEXPECTED, cause, centroid_causes::readAgainFailed, 2), FAILED(series.value(2, &value)));
    // The pass in two instances: with stretches, and for readers that serve none, the plain read
    // loop.
    const auto sum = [&](auto withStretches) -> HRESULT {
        for (LONG step = 2;; ++step) {
            if constexpr (decltype(withStretches)::value) {
                // Steps whose time, the time before and the value after are all served at once
                // (value holds this step's value and is served there too): the same arithmetic,
                // without a read's checks, up to the step before the largest one.
                const LONG stretch = std::min(
                    {series.timesReady(step - 1) - 1, series.valuesReady(step) - 1, LONG(lastSeriesStep - step)});
                if (stretch > 0) {
                    for (const LONG last = step + stretch; step < last; ++step) {
                        const double time = series.timeAt(step);
                        const double width = time - series.timeAt(step - 1);
                        const double current = series.valueAt(step);
                        area += width * (current - minimum);
                        timeMoment += (current - minimum) * time * width;
                        if constexpr (withValue)
                            valueMoment += (current * current - minimumSquared) * width;
                    }
                    previousTime = series.timeAt(step - 1);
                    value = series.valueAt(step);
                }
            }
            double time = 0.0;
            RETURN_IF_FAILED_BECAUSE(series.time(step, &time), cause, centroid_causes::axisShorter, step);
            const double width = time - previousTime;
            area += width * (value - minimum);
            timeMoment += (value - minimum) * time * width;
            if constexpr (withValue)
                valueMoment += (value * value - minimumSquared) * width;
            previousTime = time;
            if (step == lastSeriesStep || FAILED(series.value(step + 1, &value)))
                return S_OK;
        }
    };
    RETURN_IF_FAILED(series.valuesServeStretches() && series.timesServeStretches() ? sum(std::true_type{})
                                                                                   : sum(std::false_type{}));

    // A plain equality: a NaN area passes and its NaN coordinates are returned with S_OK.
    RETURN_HR_IF(Fail(E_UNEXPECTED, cause, centroid_causes::zeroArea), area == 0.0);
    *centroidTime = timeMoment / area;
    if constexpr (withValue)
        *centroidValue = valueMoment / (2.0 * area);
    return S_OK;
}

}  // namespace centroid_detail

// cause, when given, records why a failure of the series' own (no values, no area) happened.
template <class Series>
HRESULT CentroidOfItem(const Series& source, double* centroidTime, double* centroidValue,
                       MeasureCause* cause = nullptr)
{
    return centroid_detail::Centroid<true>(source, centroidTime, centroidValue, cause);
}

// The centroid's time alone, with the same reads, results and doubles as CentroidOfItem's time.
template <class Series>
HRESULT CentroidTimeOfItem(const Series& source, double* centroidTime, MeasureCause* cause = nullptr)
{
    double centroidValue = 0.0;
    return centroid_detail::Centroid<false>(source, centroidTime, &centroidValue, cause);
}
