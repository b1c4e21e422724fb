// Efficiency indices over the pairs (analysis/pair_kernels.h), o and s a pair's values, n the number
// of pairs, MSE = sum (s - o)^2 / n:
//   WattersonM            (2 / pi) arcsin(1 - MSE / (var s + var o + (mean s - mean o)^2)), var the
//                         sample variances (n - 1), as HydroErr computes it        2 pairs or more
//   MielkeBerryR          1 - MAE / (sum over every j and i of |s(j) - o(i)| / n^2)   1 pair or more
//   LegatesMcCabeIndex    E1' = 1 - sum |s - o| / sum |o - ref|
//   LegatesMcCabeAgreement d1' = 1 - sum |s - o| / sum (|s - ref| + |o - ref|)
// ref is the option obs_bar_p (a seasonal or other selected mean) where given, else the observed
// mean over the pairs, as in HydroErr. A denominator of zero fails with E_UNEXPECTED; an obs_bar_p
// that is not finite with E_INVALIDARG. Watterson's M and the indices with the observed mean take
// two passes, with obs_bar_p one. Mielke and Berry's double sum is not a double loop: both series
// are collected (the thread's scratch) and sorted, and the sum over the merged order is
// sum over every pair (j, i) of the larger minus the smaller, n log n in all. The arcsine's argument
// is rounded into [-1, 1].
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/pair_kernels.h"
#include "analysis/ranks.h"

namespace efficiency_index_causes {
inline constexpr const char* noSpread =
    "the observed and simulated values over the pairs are all the same, so the index has no denominator";
inline constexpr const char* referenceNotFinite = "obs_bar_p must be a finite number";
inline constexpr const char* zeroDeviation =
    "the values over the pairs do not deviate from the reference (obs_bar_p or the observed mean), so the index has "
    "no denominator";
}  // namespace efficiency_index_causes

inline HRESULT WattersonM(const MeasureInput& input, MeasureResult* result)
{
    double errorSquares = 0.0;
    double simulatedSquares = 0.0;
    double observedSquares = 0.0;
    double meanDifference = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        errorSquares += (s - o) * (s - o);
        simulatedSquares += (s - means.simulated) * (s - means.simulated);
        observedSquares += (o - means.observed) * (o - means.observed);
        meanDifference = means.simulated - means.observed;
    }));
    const double n = result->pairs;
    const double spread = observedSquares / (n - 1.0) + simulatedSquares / (n - 1.0) + meanDifference * meanDifference;
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, efficiency_index_causes::noSpread), spread == 0.0);
    const double argument = std::clamp(1.0 - (errorSquares / n) / spread, -1.0, 1.0);
    return FinishMeasure(result, 2.0 / std::numbers::pi * std::asin(argument));
}

namespace efficiency_index_detail {

// sum over every i of sum over the values b(j) below a(i) of a(i) - b(j), both sorted ascending:
// half of the double sum of |a - b|, the half where a is the larger.
inline double SumOfExcesses(const std::vector<double>& a, const std::vector<double>& b)
{
    double total = 0.0;
    double belowSum = 0.0;
    size_t below = 0;
    for (const double value : a) {
        for (; below < b.size() && b[below] < value; ++below)
            belowSum += b[below];
        total += double(below) * value - belowSum;
    }
    return total;
}

}  // namespace efficiency_index_detail

inline HRESULT MielkeBerryR(const MeasureInput& input, MeasureResult* result)
{
    CollectBuffers buffers(input);
    std::vector<double>& observed = buffers.first;
    std::vector<double>& simulated = buffers.second;
    observed.reserve(size_t(input.steps()));
    simulated.reserve(size_t(input.steps()));
    double absoluteErrors = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        absoluteErrors += std::fabs(s - o);
        observed.push_back(o);
        simulated.push_back(s);
    }));
    ScratchOf scratch(input.scratch);
    SortValues(observed.data(), observed.size(), scratch->sorting);
    SortValues(simulated.data(), simulated.size(), scratch->sorting);
    using efficiency_index_detail::SumOfExcesses;
    const double crossSum = SumOfExcesses(observed, simulated) + SumOfExcesses(simulated, observed);
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, efficiency_index_causes::noSpread), crossSum == 0.0);
    const double n = result->pairs;
    return FinishMeasure(result, 1.0 - (absoluteErrors / n) * (n * n) / crossSum);
}

namespace efficiency_index_detail {

// 1 - sum |s - o| / sum deviation(o, s, ref), ref the option obs_bar_p (option 0) or the observed
// mean.
template <class Deviation>
HRESULT LegatesMcCabe(const MeasureInput& input, MeasureResult* result, Deviation&& deviation)
{
    const double given = input.option(0);
    RETURN_HR_IF(Fail(E_INVALIDARG, &result->cause, efficiency_index_causes::referenceNotFinite), std::isinf(given));
    double absoluteErrors = 0.0;
    double deviations = 0.0;
    if (std::isnan(given)) {
        RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 1, [&](double o, double s, const PairMeans& means) {
            absoluteErrors += std::fabs(s - o);
            deviations += deviation(o, s, means.observed);
        }));
    } else {
        RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
            absoluteErrors += std::fabs(s - o);
            deviations += deviation(o, s, given);
        }));
    }
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, efficiency_index_causes::zeroDeviation), deviations == 0.0);
    return FinishMeasure(result, 1.0 - absoluteErrors / deviations);
}

}  // namespace efficiency_index_detail

inline HRESULT LegatesMcCabeIndex(const MeasureInput& input, MeasureResult* result)
{
    return efficiency_index_detail::LegatesMcCabe(
        input, result, [](double o, double, double reference) { return std::fabs(o - reference); });
}

inline HRESULT LegatesMcCabeAgreement(const MeasureInput& input, MeasureResult* result)
{
    return efficiency_index_detail::LegatesMcCabe(input, result, [](double o, double s, double reference) {
        return std::fabs(s - reference) + std::fabs(o - reference);
    });
}
