// The root mean square error and the mean absolute error normalised by a spread of the observed
// series, over the pairs (analysis/pair_kernels.h), with o and s a pair's values, e = s - o, n the
// number of pairs and RMSE = sqrt(sum e^2 / n):
//   RangeNormalizedRmse     RMSE / (max o - min o)                               1 pair or more
//   MeanNormalizedRmse      RMSE / mean o
//   IqrNormalizedRmse       RMSE / (Q3 - Q1), the quartiles of o interpolated linearly between
//                           ranks as numpy's percentile does
//   InertialRmse            RMSE / sd(d), d the n - 1 differences o(k+1) - o(k) of consecutive
//                           pairs' observed values, sd their sample standard deviation (divided
//                           by n - 2, as HydroErr's docstring writes and computes) 3 pairs or more
//   MeanAbsoluteScaledError mean |e| / (sum over k > m of |o(k) - o(k - m)| / (n - m)): the mean
//                           absolute error over that of the naive forecast m pairs back
//                                                                              m + 1 pairs or more
// Consecutive means consecutive among the pairs: the steps left out (a missing value, the
// cleaning) are skipped, as HydroErr computes on the arrays it has cleaned. A spread of zero fails
// with E_UNEXPECTED. Each is one pass except the inertial error (two: the differences' mean, then
// their squares about it) and the interquartile one, which collects the observed values into the
// thread's scratch and selects its quartiles.
//
// Against the observed standard deviation, so and ss the sample standard deviations (divided by
// n - 1, as R's sd and hydroGOF divide them), two pairs or more, two passes (the means, then the
// sums about them):
//   NormalisedRootMeanSquareError  NRMSE = 100 RMSE / so (norm 1, hydroGOF's "sd", by default) or
//                                  100 RMSE / (max o - min o) (norm 2, its "maxmin": the range-
//                                  normalised error in per cent, one pass); unrounded (hydroGOF's
//                                  nrmse rounds to one decimal)
//   RmseStandardDeviationRatio     RSR = RMSE / so
//   StandardDeviationRatio         rSD = ss / so (the divisor cancels)
// A constant observed series gives E_UNEXPECTED, a norm other than 1 or 2 E_INVALIDARG.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "analysis/pair_kernels.h"

namespace normalised_error_causes {
inline constexpr const char* zeroRange = "every observed value over the pairs is the same, so their range is zero";
inline constexpr const char* zeroMean = "the observed values over the pairs have a mean of zero";
inline constexpr const char* zeroQuartileRange =
    "the observed values over the pairs have the same first and third quartile";
inline constexpr const char* zeroDifferenceSpread =
    "the differences between consecutive observed values have no spread, so the inertial error is undefined";
inline constexpr const char* fewerThanThreePairs =
    "fewer than three steps have both an observed and a simulated value";
inline constexpr const char* periodBelowOne = "the period m must be 1 or more";
inline constexpr const char* fewerPairsThanPeriod =
    "the pairs are not more than the period m, so there is no naive forecast m pairs back";
inline constexpr const char* badNorm =
    "the norm must be 1 (the observed standard deviation, \"sd\") or 2 (the observed range, \"maxmin\")";
inline constexpr const char* constantObserved = "the observed series is constant over the pairs";
inline constexpr const char* zeroNaiveError =
    "the observed values m pairs apart never differ, so the naive forecast's error is zero";
}  // namespace normalised_error_causes

inline HRESULT RangeNormalizedRmse(const MeasureInput& input, MeasureResult* result)
{
    double squares = 0.0;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        squares += (s - o) * (s - o);
        lowest = std::min(lowest, o);
        highest = std::max(highest, o);
    }));
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, normalised_error_causes::zeroRange), highest == lowest);
    return FinishMeasure(result, std::sqrt(squares / result->pairs) / (highest - lowest));
}

inline HRESULT MeanNormalizedRmse(const MeasureInput& input, MeasureResult* result)
{
    double squares = 0.0;
    double observedSum = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        squares += (s - o) * (s - o);
        observedSum += o;
    }));
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, normalised_error_causes::zeroMean), observedSum == 0.0);
    const double n = result->pairs;
    return FinishMeasure(result, std::sqrt(squares / n) / (observedSum / n));
}

inline HRESULT IqrNormalizedRmse(const MeasureInput& input, MeasureResult* result)
{
    CollectBuffers buffers(input);
    std::vector<double>& observed = buffers.first;
    observed.reserve(size_t(input.steps()));
    double squares = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        squares += (s - o) * (s - o);
        observed.push_back(o);
    }));
    // The first quartile, then the third among the values from the first's lower rank on, where the
    // selection left every higher rank.
    const double firstPosition = double(observed.size() - 1) * 0.25;
    const double first = InterpolatedRank(observed.begin(), observed.end(), firstPosition);
    const size_t firstRank = size_t(firstPosition);
    const double third = InterpolatedRank(observed.begin() + std::ptrdiff_t(firstRank), observed.end(),
                                          double(observed.size() - 1) * 0.75 - double(firstRank));
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, normalised_error_causes::zeroQuartileRange), third == first);
    return FinishMeasure(result, std::sqrt(squares / result->pairs) / (third - first));
}

inline HRESULT InertialRmse(const MeasureInput& input, MeasureResult* result)
{
    // The differences' mean telescopes to (last o - first o) / (n - 1), but is summed as numpy's is.
    double squares = 0.0;
    double differenceSum = 0.0;
    double previous = std::numeric_limits<double>::quiet_NaN();
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        squares += (s - o) * (s - o);
        if (!std::isnan(previous))
            differenceSum += o - previous;
        previous = o;
    }));
    RETURN_HR_IF(Fail(E_FAIL, &result->cause, normalised_error_causes::fewerThanThreePairs), result->pairs < 3);
    const double differences = result->pairs - 1;
    const double meanDifference = differenceSum / differences;
    double deviations = 0.0;
    previous = std::numeric_limits<double>::quiet_NaN();
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double) {
        if (!std::isnan(previous)) {
            const double deviation = (o - previous) - meanDifference;
            deviations += deviation * deviation;
        }
        previous = o;
    }));
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, normalised_error_causes::zeroDifferenceSpread),
                 deviations == 0.0);
    return FinishMeasure(result, std::sqrt(squares / result->pairs) / std::sqrt(deviations / (differences - 1)));
}

// Option 0: the period m, a whole number (the table checks), 1 or more.
inline HRESULT MeanAbsoluteScaledError(const MeasureInput& input, MeasureResult* result)
{
    using namespace normalised_error_causes;
    const double period = input.option(0);
    RETURN_HR_IF(Fail(E_INVALIDARG, &result->cause, periodBelowOne), !(period >= 1.0));
    // The pairs are at most the steps: a period that reaches them fails before any buffer is made.
    RETURN_HR_IF(Fail(E_FAIL, &result->cause, fewerPairsThanPeriod), period >= double(input.steps()));
    const size_t m = size_t(period);
    double absoluteErrors = 0.0;
    double naiveErrors = 0.0;
    LONG count = 0;
    if (m == 1) {
        double previous = 0.0;
        RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
            absoluteErrors += std::fabs(s - o);
            if (count++ > 0)
                naiveErrors += std::fabs(o - previous);
            previous = o;
        }));
    } else {
        // The last m observed values, the oldest at next.
        std::vector<double> recent(m);
        size_t next = 0;
        RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
            absoluteErrors += std::fabs(s - o);
            if (size_t(count++) >= m)
                naiveErrors += std::fabs(o - recent[next]);
            recent[next] = o;
            next = next + 1 == m ? 0 : next + 1;
        }));
    }
    const LONG n = result->pairs;
    RETURN_HR_IF(Fail(E_FAIL, &result->cause, fewerPairsThanPeriod), size_t(n) <= m);
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, zeroNaiveError), naiveErrors == 0.0);
    return FinishMeasure(result, (absoluteErrors / n) / (naiveErrors / double(size_t(n) - m)));
}

namespace normalised_error_detail {

// The squared errors and the observed squares about the observed mean, over two pairs or more.
struct SpreadSums {
    double errorSquares = 0.0;
    double squares = 0.0;
};

inline HRESULT SumErrorsAndSpread(const MeasureInput& input, MeasureResult* result, SpreadSums* sums)
{
    double errorSquares = 0.0;
    double squares = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        errorSquares += (s - o) * (s - o);
        squares += (o - means.observed) * (o - means.observed);
    }));
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, normalised_error_causes::constantObserved), squares == 0.0);
    *sums = SpreadSums{errorSquares, squares};
    return S_OK;
}

// RMSE / so.
inline double RmseOverDeviation(const SpreadSums& sums, LONG pairs)
{
    return std::sqrt(sums.errorSquares / pairs) / std::sqrt(sums.squares / (pairs - 1));
}

}  // namespace normalised_error_detail

// Option 0: the norm, 1 or 2.
inline HRESULT NormalisedRootMeanSquareError(const MeasureInput& input, MeasureResult* result)
{
    using namespace normalised_error_detail;
    const double norm = input.option(0);
    RETURN_HR_IF(Fail(E_INVALIDARG, &result->cause, normalised_error_causes::badNorm), norm != 1.0 && norm != 2.0);
    if (norm == 2.0) {
        RETURN_IF_FAILED(RangeNormalizedRmse(input, result));
        return FinishMeasure(result, 100.0 * result->values[0]);
    }
    SpreadSums sums;
    RETURN_IF_FAILED(SumErrorsAndSpread(input, result, &sums));
    return FinishMeasure(result, 100.0 * RmseOverDeviation(sums, result->pairs));
}

inline HRESULT RmseStandardDeviationRatio(const MeasureInput& input, MeasureResult* result)
{
    using namespace normalised_error_detail;
    SpreadSums sums;
    RETURN_IF_FAILED(SumErrorsAndSpread(input, result, &sums));
    return FinishMeasure(result, RmseOverDeviation(sums, result->pairs));
}

inline HRESULT StandardDeviationRatio(const MeasureInput& input, MeasureResult* result)
{
    double observedSquares = 0.0;
    double simulatedSquares = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        observedSquares += (o - means.observed) * (o - means.observed);
        simulatedSquares += (s - means.simulated) * (s - means.simulated);
    }));
    RETURN_HR_IF(Fail(E_UNEXPECTED, &result->cause, normalised_error_causes::constantObserved),
                 observedSquares == 0.0);
    return FinishMeasure(result, std::sqrt(simulatedSquares) / std::sqrt(observedSquares));
}
