// Error measures of the simulated series against the observed one, over the pairs
// (analysis/paired_values.h), with o and s a pair's values and n the number of pairs:
//   RootMeanSquareError  sqrt(sum (o - s)² / n)                               at least 1 pair
//   MeanAbsoluteError    sum |o - s| / n                                      at least 1 pair
//   PercentBias          sum (o - s) / sum o × 100                           at least 1 pair
//                        positive: the simulation holds too little water (the sign of the
//                        volume error; hydroGOF's pbias has the opposite sign); per cent
//   IndexOfAgreement     Willmott's d = 1 - sum (o - s)² / sum (|s - mo| + |o - mo|)²,
//                        mo the observed mean                                 at least 2 pairs
// Failures, each with its cause: too few pairs (E_FAIL), a zero denominator (E_UNEXPECTED: the
// observed values sum to zero; every value equals the observed mean), and the reading failures of
// ScanPairs. One pass over both series; the index of agreement takes two.
#pragma once

#include <cmath>

#include "analysis/paired_values.h"

// A figure over the pairs and their number; complete only on S_OK, its cause set on failure.
struct PairedFigure {
    double value = 0.0;
    LONG pairs = 0;
    MeasureCause cause;
};

namespace error_measure_causes {
inline constexpr const char* zeroObservedSum = "the observed values over the pairs sum to zero";
inline constexpr const char* zeroAgreementSpread =
    "every observed and simulated value equals the observed mean, so the index of agreement is undefined";
}  // namespace error_measure_causes

namespace error_measure_detail {

// Sums f(o, s) over the pairs in one pass; fails with fewer than one pair.
template <class Observed, class Simulated, class Term>
HRESULT SumOverPairs(Observed& observed, Simulated& simulated, PairedFigure* result, double* sum, Term&& term)
{
    double total = 0.0;
    LONG pairs = 0;
    LONG steps = 0;
    RETURN_IF_FAILED(ScanPairs(observed, simulated, &steps, &result->cause, [&](double o, double s, LONG) {
        total += term(o, s);
        ++pairs;
    }));
    if (pairs == 0)
        return Fail(E_FAIL, &result->cause, paired_causes::noPair);
    *sum = total;
    result->pairs = pairs;
    return S_OK;
}

inline HRESULT Finish(double value, PairedFigure* result)
{
    RETURN_IF_FAILED(CheckFinite(value, &result->cause));
    result->value = value;
    return S_OK;
}

}  // namespace error_measure_detail

template <class Observed, class Simulated>
HRESULT RootMeanSquareError(Observed& observed, Simulated& simulated, PairedFigure* result)
{
    double squares = 0.0;
    RETURN_IF_FAILED(error_measure_detail::SumOverPairs(observed, simulated, result, &squares,
                                                        [](double o, double s) { return (o - s) * (o - s); }));
    return error_measure_detail::Finish(std::sqrt(squares / result->pairs), result);
}

template <class Observed, class Simulated>
HRESULT MeanAbsoluteError(Observed& observed, Simulated& simulated, PairedFigure* result)
{
    double absolute = 0.0;
    RETURN_IF_FAILED(error_measure_detail::SumOverPairs(observed, simulated, result, &absolute,
                                                        [](double o, double s) { return std::fabs(o - s); }));
    return error_measure_detail::Finish(absolute / result->pairs, result);
}

template <class Observed, class Simulated>
HRESULT PercentBias(Observed& observed, Simulated& simulated, PairedFigure* result)
{
    double observedSum = 0.0;
    double differenceSum = 0.0;
    LONG pairs = 0;
    LONG steps = 0;
    RETURN_IF_FAILED(ScanPairs(observed, simulated, &steps, &result->cause, [&](double o, double s, LONG) {
        observedSum += o;
        differenceSum += o - s;
        ++pairs;
    }));
    if (pairs == 0)
        return Fail(E_FAIL, &result->cause, paired_causes::noPair);
    if (observedSum == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, error_measure_causes::zeroObservedSum);
    result->pairs = pairs;
    return error_measure_detail::Finish(differenceSum / observedSum * 100.0, result);
}

template <class Observed, class Simulated>
HRESULT IndexOfAgreement(Observed& observed, Simulated& simulated, PairedFigure* result)
{
    PairMeans means;
    RETURN_IF_FAILED(MeanOfPairs(observed, simulated, 2, &means, &result->cause));
    double errorSquares = 0.0;
    double potentialSquares = 0.0;
    RETURN_IF_FAILED(ScanPairs(observed, simulated, &means.steps, &result->cause, [&](double o, double s, LONG) {
        const double potential = std::fabs(s - means.observed) + std::fabs(o - means.observed);
        errorSquares += (o - s) * (o - s);
        potentialSquares += potential * potential;
    }));
    if (potentialSquares == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, error_measure_causes::zeroAgreementSpread);
    result->pairs = means.pairs;
    return error_measure_detail::Finish(1.0 - errorSquares / potentialSquares, result);
}
