// Variants of the Nash-Sutcliffe efficiency over the pairs (analysis/pair_kernels.h), each 1 minus
// the simulation's errors over a benchmark's, with mo the observed mean:
//   ModifiedEfficiency          mNSE = 1 - sum |s - o|^j / sum |o - mo|^j      (Legates and McCabe 1999;
//                               j = 1 by default, as hydroGOF's mNSE and HydroErr's nse_mod)
//   RelativeEfficiency          rNSE = 1 - sum ((s - o) / o)² / sum ((o - mo) / mo)²   (Krause et al. 2005)
//   WeightedEfficiency          wNSE = 1 - sum o (s - o)² / sum o (o - mo)²           (Hundecha and Bardossy 2004)
//   WeightedSeasonalEfficiency  wsNSE = 1 - sum w |s - o|^j / sum w |o - mo|^j        (Zambrano-Bigiarini and
//                               Bellin 2012), w = 1 - lambda at or below the observed (1 - lq_thr) quantile,
//                               lambda at or above the (1 - hq_thr) quantile, linear in o between them; the
//                               quantiles of the observed pairs as R's type 7; j = 2
//   VolumetricEfficiency        VE = 1 - sum |s - o| / sum o                           (Criss and Winston 2008)
//   LiuMeanEfficiency           LME = 1 - MSE / mo², MSE = sum (s - o)² / n            (hydroGOF's LME)
//   CoefficientOfPersistence    cp = 1 - sum (s(k) - o(k))² / sum (o(k) - o(k - 1))², k over the pairs from the
//                               second on, each pair's predecessor the pair before it     (Kitanidis and Bras 1980)
// Two passes (the means, then the sums), one for VE, LME and cp; wsNSE collects the pairs and
// selects its quantiles from a copy of the observed ones in the thread's sorting buffer
// (analysis/measure_scratch.h). A zero denominator gives E_UNEXPECTED with its cause (a zero observed
// value for rNSE: leave such pairs out with remove_zero), an exponent that is not a positive number
// or weights outside [0, 1] E_INVALIDARG.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/pair_kernels.h"

namespace efficiency_variant_causes {
inline constexpr const char* badExponent = "the exponent j must be a positive finite number";
inline constexpr const char* constantObserved = "the observed series is constant over the pairs";
inline constexpr const char* zeroObserved =
    "an observed value is zero, so the relative errors are undefined: leave such pairs out with remove_zero";
inline constexpr const char* zeroObservedMean = "the observed mean over the pairs is zero";
inline constexpr const char* zeroObservedSum = "the observed values over the pairs sum to zero";
inline constexpr const char* zeroWeightedSpread =
    "the observed values' weighted spread about their mean is zero, so the weighted efficiency is undefined";
inline constexpr const char* badLambda = "lambda must be a number from 0 to 1";
inline constexpr const char* badThresholds =
    "the thresholds must be numbers from 0 to 1, hq_thr not above lq_thr";
inline constexpr const char* steadyObserved =
    "the observed series does not change from one pair to the next, so the persistence benchmark is perfect";
}  // namespace efficiency_variant_causes

namespace efficiency_variant_detail {

inline bool IsExponent(double j) { return std::isfinite(j) && j > 0.0; }

// |x|^j, with the common exponents as the arithmetic they stand for.
inline double AbsolutePower(double x, double j)
{
    if (j == 1.0)
        return std::fabs(x);
    if (j == 2.0)
        return x * x;
    return std::pow(std::fabs(x), j);
}

// 1 - errors / benchmark, or E_UNEXPECTED with cause when the benchmark is zero.
inline HRESULT FinishRatio(MeasureResult* result, double errors, double benchmark, const char* cause)
{
    if (benchmark == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, cause);
    return FinishMeasure(result, 1.0 - errors / benchmark);
}

}  // namespace efficiency_variant_detail

inline HRESULT ModifiedEfficiency(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    const double j = input.option(0);
    if (!IsExponent(j))
        return Fail(E_INVALIDARG, &result->cause, efficiency_variant_causes::badExponent);
    double errors = 0.0;
    double benchmark = 0.0;
    if (j == 1.0) {
        RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
            errors += std::fabs(s - o);
            benchmark += std::fabs(o - means.observed);
        }));
    } else {
        RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
            errors += AbsolutePower(s - o, j);
            benchmark += AbsolutePower(o - means.observed, j);
        }));
    }
    return FinishRatio(result, errors, benchmark, efficiency_variant_causes::constantObserved);
}

namespace efficiency_variant_detail {

// The sums of the relative measures: the relative errors, the benchmark's squares before they are
// divided by the squared mean, whether an observed value is zero, and the observed mean.
struct RelativeSums {
    double errors = 0.0;
    double squares = 0.0;
    bool zeroObserved = false;
    double observedMean = 0.0;
};

// 1 - errors / (squares / mo²), after the checks of a zero observed value and a zero mean.
inline HRESULT FinishRelative(MeasureResult* result, const RelativeSums& sums, const char* noSpread)
{
    namespace causes = efficiency_variant_causes;
    if (sums.zeroObserved)
        return Fail(E_UNEXPECTED, &result->cause, causes::zeroObserved);
    if (sums.observedMean == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, causes::zeroObservedMean);
    return FinishRatio(result, sums.errors, sums.squares / (sums.observedMean * sums.observedMean), noSpread);
}

}  // namespace efficiency_variant_detail

inline HRESULT RelativeEfficiency(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    double errors = 0.0;
    double squares = 0.0;
    bool zeroObserved = false;
    double observedMean = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        zeroObserved = zeroObserved || o == 0.0;
        const double relative = (s - o) / o;
        errors += relative * relative;
        squares += (o - means.observed) * (o - means.observed);
        observedMean = means.observed;
    }));
    return FinishRelative(result, RelativeSums{errors, squares, zeroObserved, observedMean},
                          efficiency_variant_causes::constantObserved);
}

inline HRESULT WeightedEfficiency(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    double errors = 0.0;
    double benchmark = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        errors += o * (s - o) * (s - o);
        benchmark += o * (o - means.observed) * (o - means.observed);
    }));
    return FinishRatio(result, errors, benchmark, efficiency_variant_causes::zeroWeightedSpread);
}

inline HRESULT WeightedSeasonalEfficiency(const MeasureInput& input, MeasureResult* result)
{
    namespace causes = efficiency_variant_causes;
    using namespace efficiency_variant_detail;
    const double j = input.option(0);
    const double lambda = input.option(1);
    const double lowThreshold = input.option(2);
    const double highThreshold = input.option(3);
    if (!IsExponent(j))
        return Fail(E_INVALIDARG, &result->cause, causes::badExponent);
    if (!(lambda >= 0.0 && lambda <= 1.0))
        return Fail(E_INVALIDARG, &result->cause, causes::badLambda);
    if (!(highThreshold >= 0.0 && highThreshold <= lowThreshold && lowThreshold <= 1.0))
        return Fail(E_INVALIDARG, &result->cause, causes::badThresholds);
    CollectBuffers buffers(input);
    RETURN_IF_FAILED(CollectPairsOf(input, result, &buffers.first, &buffers.second, 2));
    const std::vector<double>& observed = buffers.first;
    const std::vector<double>& simulated = buffers.second;
    // The two quantiles, selected from a copy of the observed values in the thread's sorting buffer:
    // the lower, then the higher among the values from the lower's rank on, where the selection left
    // every higher rank.
    ScratchOf scratch(input.scratch);
    double* copy = reinterpret_cast<double*>(scratch->sorting.storage(observed.size() * sizeof(double)));
    std::copy(observed.begin(), observed.end(), copy);
    const double count = double(observed.size());
    const double lowPosition = (count - 1.0) * (1.0 - lowThreshold);
    const double low = InterpolatedRank(copy, copy + observed.size(), lowPosition);
    const size_t lowRank = size_t(lowPosition);
    const double high = InterpolatedRank(copy + lowRank, copy + observed.size(),
                                         (count - 1.0) * (1.0 - highThreshold) - double(lowRank));
    double sum = 0.0;
    for (const double o : observed)
        sum += o;
    const double mean = sum / double(observed.size());
    double errors = 0.0;
    double benchmark = 0.0;
    for (size_t k = 0; k < observed.size(); ++k) {
        const double o = observed[k];
        const double weight = o <= low    ? 1.0 - lambda
                              : o >= high ? lambda
                                          : (1.0 - lambda) + (2.0 * lambda - 1.0) * (o - low) / (high - low);
        errors += weight * AbsolutePower(simulated[k] - o, j);
        benchmark += weight * AbsolutePower(o - mean, j);
    }
    return FinishRatio(result, errors, benchmark, causes::zeroWeightedSpread);
}

inline HRESULT VolumetricEfficiency(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    double errors = 0.0;
    double observedSum = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        errors += std::fabs(s - o);
        observedSum += o;
    }));
    return FinishRatio(result, errors, observedSum, efficiency_variant_causes::zeroObservedSum);
}

inline HRESULT LiuMeanEfficiency(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    double squares = 0.0;
    double observedSum = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) {
        squares += (s - o) * (s - o);
        observedSum += o;
    }));
    const double observedMean = observedSum / result->pairs;
    return FinishRatio(result, squares / result->pairs, observedMean * observedMean,
                       efficiency_variant_causes::zeroObservedMean);
}

inline HRESULT CoefficientOfPersistence(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    double errors = 0.0;
    double changes = 0.0;
    double previous = 0.0;
    bool first = true;
    RETURN_IF_FAILED(SumPairs(input, result, 2, [&](double o, double s) {
        if (!first) {
            errors += (s - o) * (s - o);
            changes += (o - previous) * (o - previous);
        }
        first = false;
        previous = o;
    }));
    return FinishRatio(result, errors, changes, efficiency_variant_causes::steadyObserved);
}
