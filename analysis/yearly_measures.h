// Measures that split the pairs (analysis/pair_kernels.h) by (hydrological) year, on a date axis
// (analysis/calendar_years.h: each pair's year is that of its observed step's time; start_month, 1
// to 12, starts the year, 1 by default):
//   SplitKlingGupta     sKGE: the mean over the years of each year's Kling-Gupta efficiency (Fowler et al.
//                       2018), in its 2009 form by default, with the weights and forms of
//                       analysis/kling_gupta_variants.h (beta_n of 2021 over the sample deviation)
//   AnnualPeakFlowBias  APFB = |mean of the simulated annual maxima / mean of the observed annual maxima - 1|
//                       (Mizukami et al. 2019), each year's maximum over its pairs
//   HighFlowBias        HFB: the median over the years of each year's median of |s / o - 1| over its
//                       high flows, the pairs whose observed value is at or above the prob quantile
//                       (0.9 by default; R's type 7) of all the observed pairs (Zambrano-Bigiarini 2024)
// A year is its pairs wherever they lie in the series; the years come in their own order. sKGE
// fails where a year's efficiency does, with that year's cause (a year of one pair, a constant
// year); a zero denominator gives E_UNEXPECTED, a time that is not a day of the calendar
// E_INVALIDARG. Each collects the pairs with their years in the thread's sorting buffer; HFB selects
// its threshold and medians there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "analysis/calendar_years.h"
#include "analysis/kling_gupta_variants.h"
#include "analysis/pair_kernels.h"

namespace yearly_causes {
inline constexpr const char* badStartMonth = "start_month must be a month, 1 to 12";
inline constexpr const char* badTime = "a time of the date axis is missing or is not a day of the calendar";
inline constexpr const char* zeroObservedPeaks = "the observed annual maxima average zero";
inline constexpr const char* badProbability = "prob must be a number from 0 to 1";
inline constexpr const char* zeroHighFlow =
    "an observed high flow is zero, so its relative error is undefined: leave such pairs out with remove_zero";
}  // namespace yearly_causes

// The pairs' values and their years, in step order, with the buffers of a measure's own: all in
// the thread's sorting buffer (analysis/measure_scratch.h), so that once it has grown nothing is
// allocated.
struct YearlyPairs {
    const double* observed = nullptr;
    const double* simulated = nullptr;
    const std::int64_t* years = nullptr;
    const std::uint32_t* order = nullptr;  // the pairs' indices by year, in step order within a year
    double* work = nullptr;  // the doubles a measure asked for, so many a pair
    size_t count = 0;
};

namespace yearly_detail {

inline HRESULT StartMonthOf(double option, int* startMonth, MeasureCause* cause)
{
    if (!(option >= 1.0 && option <= 12.0))
        return Fail(E_INVALIDARG, cause, yearly_causes::badStartMonth);
    *startMonth = int(option);
    return S_OK;
}

// The pairs of the input's run (analysis/pair_kernels.h, PairsOfRun), with each pair's year, the
// order of the years and workPerPair doubles a pair of work space; two pairs or more.
inline HRESULT CollectYearly(const MeasureInput& input, MeasureResult* result, int startMonth, size_t workPerPair,
                             MeasureScratch& scratch, YearlyPairs* pairs)
{
    PairSpans spans;
    RETURN_IF_FAILED(PairsOfRun(input, scratch, &spans, &result->cause));
    const size_t count = spans.count();
    ArenaLayout layout;
    const size_t observedAt = layout.place<double>(count);
    const size_t simulatedAt = layout.place<double>(count);
    const size_t yearsAt = layout.place<std::int64_t>(count);
    const size_t orderAt = layout.place<std::uint32_t>(count);
    const size_t workAt = layout.place<double>(workPerPair * count);
    std::byte* storage = scratch.sorting.storage(layout.bytes());
    double* observed = ArenaLayout::at<double>(storage, observedAt);
    double* simulated = ArenaLayout::at<double>(storage, simulatedAt);
    std::int64_t* years = ArenaLayout::at<std::int64_t>(storage, yearsAt);
    std::uint32_t* order = ArenaLayout::at<std::uint32_t>(storage, orderAt);
    const ArraySpan times = input.observed.times;
    LONG badStep = 0;
    spans.observed.forEachStretch([&](LONG first, LONG end, size_t index) {
        for (LONG step = first; step < end; ++step, ++index) {
            observed[index] = spans.observed.at(step);
            simulated[index] = spans.simulated.at(step);
            double time = 0.0;
            if (FAILED(times.read(step + 1, &time)) || !IsCalendarDay(time)) {
                badStep = badStep ? badStep : step + 1;
                years[index] = 0;
            } else {
                years[index] = HydrologicalYearOf(time, startMonth);
            }
        }
    });
    if (badStep)
        return Fail(E_INVALIDARG, &result->cause, yearly_causes::badTime, badStep);
    result->pairs = LONG(count);
    if (count < 2)
        return Fail(E_FAIL, &result->cause, count == 0 ? paired_causes::noPair : paired_causes::fewerThanTwoPairs);
    std::iota(order, order + count, std::uint32_t(0));
    if (!std::is_sorted(years, years + count))
        std::sort(order, order + count, [&](std::uint32_t left, std::uint32_t right) {
            return years[left] != years[right] ? years[left] < years[right] : left < right;
        });
    *pairs = YearlyPairs{observed, simulated, years, order, ArenaLayout::at<double>(storage, workAt), count};
    return S_OK;
}

// visit(first, last) for each year: the positions [first, last) of its pairs in pairs.order.
template <class Visit>
HRESULT ForEachYear(const YearlyPairs& pairs, Visit&& visit)
{
    for (size_t first = 0; first < pairs.count;) {
        size_t last = first + 1;
        while (last < pairs.count && pairs.years[pairs.order[last]] == pairs.years[pairs.order[first]])
            ++last;
        RETURN_IF_FAILED(visit(first, last));
        first = last;
    }
    return S_OK;
}

// The median of count values (one or more), reordered here: the 0.5 quantile, as numpy's and R's
// type 7 interpolate it.
inline double MedianOfValues(double* values, size_t count)
{
    return InterpolatedRank(values, values + count, double(count - 1) / 2.0);
}

}  // namespace yearly_detail

// Options: sr, sa, sb, form, start_month.
inline HRESULT SplitKlingGupta(const MeasureInput& input, MeasureResult* result)
{
    using namespace yearly_detail;
    using namespace kling_gupta_variant_detail;
    MeasureCause* cause = &result->cause;
    KlingGuptaWeights weights;
    RETURN_IF_FAILED(WeightsFrom(input, 0, &weights, cause));
    KlingGuptaForm form{};
    RETURN_IF_FAILED(FormOf(input.option(3), &form, cause));
    int startMonth = 1;
    RETURN_IF_FAILED(StartMonthOf(input.option(4), &startMonth, cause));
    ScratchOf scratch(input.scratch);
    YearlyPairs pairs;
    RETURN_IF_FAILED(CollectYearly(input, result, startMonth, 2, *scratch, &pairs));
    // Each year's pairs, in step order.
    double* observed = pairs.work;
    double* simulated = pairs.work + pairs.count;
    double sum = 0.0;
    size_t years = 0;
    RETURN_IF_FAILED(ForEachYear(pairs, [&](size_t first, size_t last) -> HRESULT {
        for (size_t k = first; k < last; ++k) {
            observed[k - first] = pairs.observed[pairs.order[k]];
            simulated[k - first] = pairs.simulated[pairs.order[k]];
        }
        KlingGuptaParts parts;
        RETURN_IF_FAILED(
            KlingGuptaOfValues(observed, simulated, last - first, form, weights, true, &parts, cause));
        sum += parts.efficiency;
        ++years;
        return S_OK;
    }));
    return FinishMeasure(result, sum / double(years));
}

// Options: start_month.
inline HRESULT AnnualPeakFlowBias(const MeasureInput& input, MeasureResult* result)
{
    using namespace yearly_detail;
    int startMonth = 1;
    RETURN_IF_FAILED(StartMonthOf(input.option(0), &startMonth, &result->cause));
    ScratchOf scratch(input.scratch);
    YearlyPairs pairs;
    RETURN_IF_FAILED(CollectYearly(input, result, startMonth, 0, *scratch, &pairs));
    double observedPeaks = 0.0;
    double simulatedPeaks = 0.0;
    size_t years = 0;
    RETURN_IF_FAILED(ForEachYear(pairs, [&](size_t first, size_t last) -> HRESULT {
        double observedPeak = pairs.observed[pairs.order[first]];
        double simulatedPeak = pairs.simulated[pairs.order[first]];
        for (size_t k = first + 1; k < last; ++k) {
            observedPeak = std::max(observedPeak, pairs.observed[pairs.order[k]]);
            simulatedPeak = std::max(simulatedPeak, pairs.simulated[pairs.order[k]]);
        }
        observedPeaks += observedPeak;
        simulatedPeaks += simulatedPeak;
        ++years;
        return S_OK;
    }));
    const double observedMean = observedPeaks / double(years);
    if (observedMean == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, yearly_causes::zeroObservedPeaks);
    return FinishMeasure(result, std::fabs((simulatedPeaks / double(years)) / observedMean - 1.0));
}

// Options: prob, start_month.
inline HRESULT HighFlowBias(const MeasureInput& input, MeasureResult* result)
{
    using namespace yearly_detail;
    const double probability = input.option(0);
    if (!(probability >= 0.0 && probability <= 1.0))
        return Fail(E_INVALIDARG, &result->cause, yearly_causes::badProbability);
    int startMonth = 1;
    RETURN_IF_FAILED(StartMonthOf(input.option(1), &startMonth, &result->cause));
    ScratchOf scratch(input.scratch);
    YearlyPairs pairs;
    RETURN_IF_FAILED(CollectYearly(input, result, startMonth, 3, *scratch, &pairs));
    // A copy of the observed values to select the threshold from, a year's relative errors and the
    // years' medians.
    double* copy = pairs.work;
    double* errors = pairs.work + pairs.count;
    double* yearly = pairs.work + 2 * pairs.count;
    std::copy(pairs.observed, pairs.observed + pairs.count, copy);
    const double threshold = InterpolatedRank(copy, copy + pairs.count, double(pairs.count - 1) * probability);
    size_t years = 0;
    RETURN_IF_FAILED(ForEachYear(pairs, [&](size_t first, size_t last) -> HRESULT {
        size_t highFlows = 0;
        for (size_t k = first; k < last; ++k) {
            const double o = pairs.observed[pairs.order[k]];
            if (!(o >= threshold))
                continue;
            if (o == 0.0)
                return Fail(E_UNEXPECTED, &result->cause, yearly_causes::zeroHighFlow);
            errors[highFlows++] = std::fabs(pairs.simulated[pairs.order[k]] / o - 1.0);
        }
        if (highFlows > 0)
            yearly[years++] = MedianOfValues(errors, highFlows);
        return S_OK;
    }));
    return FinishMeasure(result, MedianOfValues(yearly, years));
}
