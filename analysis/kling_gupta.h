// The Kling-Gupta efficiency of the simulated series against the observed one, over the pairs
// (analysis/paired_values.h), in its three forms, and its non-parametric form.
//
// With the means mo and ms, the population standard deviations so and ss (divided by the number of
// pairs n, not n - 1) and Pearson's correlation r:
//   2009 (Gupta et al.)  alpha = ss / so,                      beta = ms / mo
//   2012 (Kling et al.)  gamma = (ss / ms) / (so / mo),        beta = ms / mo
//   2021 (Tang et al.)   alpha = ss / so,                      beta_n = (ms - mo) / so
//   efficiency = 1 - sqrt((wr (r - 1))² + (wa (alpha - 1))² + (wb (beta - 1))²)
// with beta_n in place of beta - 1 for 2021, and gamma in place of alpha for 2012. The weights
// scale each term inside the square, as Gupta et al. scale the criteria space (1, 1, 1 by default;
// each finite and not negative). With population deviations the Nash-Sutcliffe efficiency is
// 2 alpha r - alpha² - beta_n², exactly. The 2021 form may divide beta_n by the sample standard
// deviation (n - 1) instead, as hydroGOF's KGE(method = "2021") does (KlingGuptaDeviation::sample);
// alpha and gamma are ratios of deviations, which the divisor leaves alone.
//
// The non-parametric form (Pool et al. 2018) takes Spearman's rank correlation for r (tied values
// share the average of their ranks, 1-based), beta = ms / mo, and for alpha one minus half the sum
// of absolute differences of the two sorted series, each divided by n times its own mean:
//   alpha = 1 - 1/2 sum over k of | s(k) / (n ms) - o(k) / (n mo) |,   o(k), s(k) sorted alike.
//
// Failures, each with its cause: fewer than two pairs (E_FAIL); a constant observed series, or a
// constant simulated one whose correlation is undefined, or a zero mean where the form divides by
// it (E_UNEXPECTED); a form other than 2009, 2012, 2021 or a weight that is negative or not finite
// (E_INVALIDARG); and the reading failures of ScanPairs. result is complete only on S_OK; its cause
// is set on failure. Two passes over both series; the non-parametric form reads once and ranks both
// series by a radix sort of their values (analysis/ranks.h: linear in the pairs, in buffers of a
// thread's scratch that are a fraction of them), each tie's products summed in step order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/correlation.h"
#include "analysis/measure_scratch.h"
#include "analysis/paired_values.h"
#include "analysis/ranks.h"

enum class KlingGuptaForm : LONG { gupta2009 = 2009, kling2012 = 2012, tang2021 = 2021 };

// The divisor of the standard deviation that beta_n of the 2021 form divides by: n, or n - 1.
enum class KlingGuptaDeviation { population, sample };

struct KlingGuptaWeights {
    double correlation = 1.0;
    double variability = 1.0;
    double bias = 1.0;
};

struct KlingGuptaResult {
    double efficiency = 0.0;
    double correlation = 0.0;  // r (Spearman's in the non-parametric form)
    double variability = 0.0;  // alpha, or gamma for 2012
    double bias = 0.0;         // beta, or beta_n for 2021
    LONG pairs = 0;
    MeasureCause cause;
};

namespace kling_gupta_causes {
inline constexpr const char* badForm = "the form of the Kling-Gupta efficiency must be 2009, 2012 or 2021";
inline constexpr const char* badWeight = "each weight must be a finite number, zero or more";
inline constexpr const char* weightTooLarge =
    "a weight is so large that the weighted distance is not a finite number: give a smaller weight";
inline constexpr const char* constantObserved = "the observed series is constant over the pairs";
inline constexpr const char* constantSimulated =
    "the simulated series is constant over the pairs, so its correlation with the observed series is undefined";
inline constexpr const char* zeroObservedMean = "the observed mean over the pairs is zero";
inline constexpr const char* zeroSimulatedMean = "the simulated mean over the pairs is zero";
}  // namespace kling_gupta_causes

inline bool IsKlingGuptaForm(LONG form)
{
    return form == LONG(KlingGuptaForm::gupta2009) || form == LONG(KlingGuptaForm::kling2012) ||
           form == LONG(KlingGuptaForm::tang2021);
}

inline HRESULT CheckKlingGuptaWeights(const KlingGuptaWeights& weights, MeasureCause* cause)
{
    for (const double weight : {weights.correlation, weights.variability, weights.bias})
        if (!(std::isfinite(weight) && weight >= 0.0))
            return Fail(E_INVALIDARG, cause, kling_gupta_causes::badWeight);
    return S_OK;
}

// The weighted distance from the ideal point, subtracted from 1; biasTerm is beta - 1 or beta_n.
inline double KlingGuptaDistance(const KlingGuptaWeights& weights, double correlation, double variability,
                                 double biasTerm)
{
    const double r = weights.correlation * (correlation - 1.0);
    const double a = weights.variability * (variability - 1.0);
    const double b = weights.bias * biasTerm;
    return 1.0 - std::sqrt(r * r + a * a + b * b);
}

// The efficiency, when it is a finite number. When it is not but every component is, only the
// weights can have taken it there, and the cause says so rather than blaming the values.
inline HRESULT CheckKlingGuptaEfficiency(double efficiency, double correlation, double variability, double biasTerm,
                                         MeasureCause* cause)
{
    if (!std::isfinite(efficiency) && std::isfinite(correlation) && std::isfinite(variability) &&
        std::isfinite(biasTerm))
        return Fail(E_INVALIDARG, cause, kling_gupta_causes::weightTooLarge);
    return CheckFinite(efficiency, cause);
}

template <class Observed, class Simulated>
HRESULT KlingGuptaEfficiency(Observed& observed, Simulated& simulated, KlingGuptaForm form,
                             const KlingGuptaWeights& weights, KlingGuptaResult* result,
                             KlingGuptaDeviation deviation = KlingGuptaDeviation::population)
{
    namespace causes = kling_gupta_causes;
    MeasureCause* cause = &result->cause;
    if (!IsKlingGuptaForm(LONG(form)))
        return Fail(E_INVALIDARG, cause, causes::badForm);
    RETURN_IF_FAILED(CheckKlingGuptaWeights(weights, cause));
    PairMeans means;
    RETURN_IF_FAILED(MeanOfPairs(observed, simulated, 2, &means, cause));

    double observedSquares = 0.0;
    double simulatedSquares = 0.0;
    double crossProducts = 0.0;
    RETURN_IF_FAILED(ScanPairs(observed, simulated, &means.steps, cause, [&](double o, double s, LONG) {
        const double observedDeviation = o - means.observed;
        const double simulatedDeviation = s - means.simulated;
        observedSquares += observedDeviation * observedDeviation;
        simulatedSquares += simulatedDeviation * simulatedDeviation;
        crossProducts += observedDeviation * simulatedDeviation;
    }));
    if (observedSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, causes::constantObserved);
    if (simulatedSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, causes::constantSimulated);

    const double observedDeviation = std::sqrt(observedSquares / means.pairs);
    const double simulatedDeviation = std::sqrt(simulatedSquares / means.pairs);
    const double correlation = PearsonCorrelation(crossProducts, observedSquares, simulatedSquares);
    double variability = simulatedDeviation / observedDeviation;
    double bias = 0.0;
    double biasTerm = 0.0;
    if (form == KlingGuptaForm::tang2021) {
        const double spread = deviation == KlingGuptaDeviation::sample
                                  ? std::sqrt(observedSquares / (means.pairs - 1))
                                  : observedDeviation;
        bias = (means.simulated - means.observed) / spread;
        biasTerm = bias;
    } else {
        if (means.observed == 0.0)
            return Fail(E_UNEXPECTED, cause, causes::zeroObservedMean);
        bias = means.simulated / means.observed;
        biasTerm = bias - 1.0;
        if (form == KlingGuptaForm::kling2012) {
            if (means.simulated == 0.0)
                return Fail(E_UNEXPECTED, cause, causes::zeroSimulatedMean);
            variability = (simulatedDeviation / means.simulated) / (observedDeviation / means.observed);
        }
    }
    const double efficiency = KlingGuptaDistance(weights, correlation, variability, biasTerm);
    RETURN_IF_FAILED(CheckKlingGuptaEfficiency(efficiency, correlation, variability, biasTerm, cause));
    result->efficiency = efficiency;
    result->correlation = correlation;
    result->variability = variability;
    result->bias = bias;
    result->pairs = means.pairs;
    return S_OK;
}

// The observed side of the non-parametric efficiency, for scoring many simulated series against one
// observed series: the observed values of the pairs, their sum, their ranks and the values sorted,
// as the efficiency computes them when the pairs are all the observed steps that have a value
// (against a simulated series with a value wherever the observed one has one, the common case).
// ObservedRanksOf makes it once; NonParametricKlingGuptaEfficiencyOf then gives, for each simulated
// series, exactly what NonParametricKlingGuptaEfficiency gives, and computes the observed side
// itself where the pairs are fewer.
struct ObservedRanks {
    bool ready = false;  // false: not prepared
    size_t pairs = 0;  // the observed steps that have a value
    double sum = 0.0;
    // Each such step's average rank, twice (first + last + 2 of its tie's 0-based places, a whole
    // number: the rank is half of it, exactly), in step order.
    std::vector<std::uint32_t> twiceRanks;
    double rankSquares = 0.0;  // sum of (rank - mean rank)², in ascending order of the values
    std::vector<double> sorted;  // their values, ascending
};

namespace kling_gupta_detail {

// The sum of values, in step order.
inline double SumOf(const PairSide& values)
{
    double sum = 0.0;
    values.forEachStretch([&](LONG first, LONG end, size_t) {
        for (LONG step = first; step < end; ++step)
            sum += values.at(step);
    });
    return sum;
}

// The twice-ranks of values (in step order) and the values sorted, into arrays of their count, and
// the ranks' squares about the mean rank.
inline void RankObserved(const PairSide& values, std::uint32_t* twiceRanks, double* sorted, double* rankSquares,
                         ScratchArena& arena)
{
    const double meanRank = (double(values.count()) + 1.0) / 2.0;
    double squares = 0.0;
    VisitInOrder(values, [](size_t index) { return std::uint32_t(index); }, arena,
                 [&](size_t place, double value, std::uint32_t index, std::uint64_t twiceRank) {
                     twiceRanks[index] = std::uint32_t(twiceRank);
                     sorted[place] = value;
                     const double rank = double(twiceRank) / 2.0;
                     squares += (rank - meanRank) * (rank - meanRank);
                 });
    *rankSquares = squares;
}

// The efficiency over the pairs; with prepared (of these very observed values), the observed side
// is taken from it instead of being ranked again. The buffers come from scratch.
inline HRESULT NonParametricOfPairs(const PairSpans& pairs, const ObservedRanks* prepared,
                                    const KlingGuptaWeights& weights, MeasureScratch& scratch,
                                    KlingGuptaResult* result)
{
    namespace causes = kling_gupta_causes;
    MeasureCause* cause = &result->cause;
    const size_t count = pairs.count();
    if (count < 2)
        return Fail(E_FAIL, cause, paired_causes::fewerThanTwoPairs);

    const double simulatedSum = SumOf(pairs.simulated);
    const double observedSum = prepared ? prepared->sum : SumOf(pairs.observed);
    const double observedMean = observedSum / double(count);
    const double simulatedMean = simulatedSum / double(count);
    if (observedMean == 0.0)
        return Fail(E_UNEXPECTED, cause, causes::zeroObservedMean);
    if (simulatedMean == 0.0)
        return Fail(E_UNEXPECTED, cause, causes::zeroSimulatedMean);

    // The observed ranks, kept or made here; the simulated ones met with them in ascending order of
    // the simulated values, beside the observed values in their own order: the two normalised flow
    // duration curves side by side.
    const double meanRank = (double(count) + 1.0) / 2.0;
    const std::uint32_t* observedTwiceRanks = nullptr;
    const double* observedSorted = nullptr;
    double observedRankSquares = 0.0;
    if (prepared) {
        observedTwiceRanks = prepared->twiceRanks.data();
        observedSorted = prepared->sorted.data();
        observedRankSquares = prepared->rankSquares;
    } else {
        ArenaLayout layout;
        const size_t ranksAt = layout.place<std::uint32_t>(count);
        const size_t sortedAt = layout.place<double>(count);
        std::byte* storage = scratch.ranks.storage(layout.bytes());
        std::uint32_t* ranks = ArenaLayout::at<std::uint32_t>(storage, ranksAt);
        double* sorted = ArenaLayout::at<double>(storage, sortedAt);
        RankObserved(pairs.observed, ranks, sorted, &observedRankSquares, scratch.sorting);
        observedTwiceRanks = ranks;
        observedSorted = sorted;
    }
    const double observedScale = double(count) * observedMean;
    const double simulatedScale = double(count) * simulatedMean;
    double simulatedRankSquares = 0.0;
    double rankProducts = 0.0;
    double curveDifference = 0.0;
    VisitInOrder(pairs.simulated, [&](size_t index) { return observedTwiceRanks[index]; }, scratch.sorting,
                 [&](size_t place, double value, std::uint32_t observedTwiceRank, std::uint64_t twiceRank) {
                     const double rank = double(twiceRank) / 2.0;
                     simulatedRankSquares += (rank - meanRank) * (rank - meanRank);
                     rankProducts += (double(observedTwiceRank) / 2.0 - meanRank) * (rank - meanRank);
                     curveDifference += std::fabs(value / simulatedScale - observedSorted[place] / observedScale);
                 });
    if (observedRankSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, causes::constantObserved);
    if (simulatedRankSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, causes::constantSimulated);
    const double correlation = PearsonCorrelation(rankProducts, observedRankSquares, simulatedRankSquares);
    const double variability = 1.0 - 0.5 * curveDifference;
    const double bias = simulatedMean / observedMean;

    const double efficiency = KlingGuptaDistance(weights, correlation, variability, bias - 1.0);
    RETURN_IF_FAILED(CheckKlingGuptaEfficiency(efficiency, correlation, variability, bias - 1.0, cause));
    result->efficiency = efficiency;
    result->correlation = correlation;
    result->variability = variability;
    result->bias = bias;
    result->pairs = LONG(count);
    return S_OK;
}

// The observed side's figures of values (the finite observed values in step order) into prepared,
// its vectors reused.
inline void PrepareObservedRanks(const PairSide& values, ObservedRanks* prepared, ScratchArena& arena)
{
    const size_t count = values.count();
    prepared->sum = SumOf(values);
    prepared->twiceRanks.resize(count);
    prepared->sorted.resize(count);
    RankObserved(values, prepared->twiceRanks.data(), prepared->sorted.data(), &prepared->rankSquares, arena);
    prepared->pairs = count;
    prepared->ready = true;
}

}  // namespace kling_gupta_detail

// The observed side of the non-parametric efficiency (ObservedRanks) of an observed series, into
// prepared (its vectors reused), with the buffers of scratch.
template <class Observed>
void PrepareObservedRanksOf(Observed& observed, ObservedRanks* prepared, MeasureScratch& scratch)
{
    const PairSide values = FiniteValuesOf(observed, &scratch.observed, &scratch.seriesLeftOut);
    kling_gupta_detail::PrepareObservedRanks(values, prepared, scratch.sorting);
}

template <class Observed>
ObservedRanks ObservedRanksOf(Observed& observed)
{
    MeasureScratch scratch;
    ObservedRanks prepared;
    PrepareObservedRanksOf(observed, &prepared, scratch);
    return prepared;
}

// NonParametricKlingGuptaEfficiency, with the observed side prepared (ObservedRanksOf of this
// observed series) where the pairs are all its steps that have a value; the pairs and the buffers
// in scratch.
template <class Observed, class Simulated>
HRESULT NonParametricKlingGuptaEfficiencyOf(const ObservedRanks& prepared, Observed& observed, Simulated& simulated,
                                            const KlingGuptaWeights& weights, KlingGuptaResult* result,
                                            MeasureScratch& scratch)
{
    RETURN_IF_FAILED(CheckKlingGuptaWeights(weights, &result->cause));
    RETURN_IF_FAILED(CollectPairs(observed, simulated, &scratch.observed, &scratch.simulated, &result->cause));
    const PairSpans pairs{PairSide(ArraySpan(scratch.observed.data(), LONG(scratch.observed.size()))),
                          PairSide(ArraySpan(scratch.simulated.data(), LONG(scratch.simulated.size())))};
    const bool allObserved = prepared.ready && prepared.pairs == pairs.count();
    return kling_gupta_detail::NonParametricOfPairs(pairs, allObserved ? &prepared : nullptr, weights, scratch, result);
}

template <class Observed, class Simulated>
HRESULT NonParametricKlingGuptaEfficiencyOf(const ObservedRanks& prepared, Observed& observed, Simulated& simulated,
                                            const KlingGuptaWeights& weights, KlingGuptaResult* result)
{
    MeasureScratch scratch;
    return NonParametricKlingGuptaEfficiencyOf(prepared, observed, simulated, weights, result, scratch);
}

template <class Observed, class Simulated>
HRESULT NonParametricKlingGuptaEfficiency(Observed& observed, Simulated& simulated, const KlingGuptaWeights& weights,
                                          KlingGuptaResult* result)
{
    return NonParametricKlingGuptaEfficiencyOf(ObservedRanks{}, observed, simulated, weights, result);
}
