// The correlations of the table over the pairs (analysis/pair_kernels.h), with do = o - mo and
// ds = s - ms the deviations from the pairs' means (their sums CentredSums, analysis/
// anomaly_correlation.h), r from analysis/correlation.h:
//   PearsonCorrelationOfPairs  r = sum do ds / sqrt(sum do² sum ds²)                 two passes
//   SpearmanCorrelation    Pearson's r of the ranks; tied values share the average of their ranks,
//                          as R's cor(method = "spearman") and scipy's rankdata rank them; ranks
//                          both series as the non-parametric Kling-Gupta efficiency does
//                          (analysis/ranks.h: a radix sort, in the buffers of a thread's scratch)
//   WeightedDetermination  bR2 = |b| R2 where b <= 1, else R2 / |b| (Krause et al. 2005), b = sum o s /
//                          sum o² the slope of the simulated series on the observed one through the
//                          origin, as hydroGOF's br2 fits it, and R2 = 1 - sum (s - o)² / sum do², as
//                          hydroGOF's tests have its R2 (pearson 1: R2 = r², Krause et al.'s and hydroGOF's
//                          manual examples'); use_abs 1 tests |b| <= 1 instead, as hydroGOF's
//                          use.abs = TRUE does                                               two passes
// Two pairs or more; a constant series gives E_UNEXPECTED (the observed one for R2 = 1 - SSE / SST,
// either for r), as an observed series of zeros does for the slope.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "analysis/anomaly_correlation.h"
#include "analysis/correlation.h"
#include "analysis/kling_gupta.h"
#include "analysis/measure_scratch.h"
#include "analysis/pair_kernels.h"
#include "analysis/ranks.h"

namespace correlation_causes {
inline constexpr const char* constantObserved = "the observed series is constant over the pairs";
inline constexpr const char* constantSimulated =
    "the simulated series is constant over the pairs, so its correlation with the observed series is undefined";
inline constexpr const char* zeroObserved =
    "every observed value is zero, so the slope through the origin is undefined";
inline constexpr const char* badUseAbs = "use_abs must be 0 or 1";
inline constexpr const char* badPearson = "pearson must be 0 (R2 = 1 - SSE / SST) or 1 (R2 = r^2)";
}  // namespace correlation_causes

namespace correlation_detail {

// Adds a pair's squares and product about the means.
inline void AddCentred(CentredSums& sums, double o, double s, const PairMeans& means)
{
    const double observedDeviation = o - means.observed;
    const double simulatedDeviation = s - means.simulated;
    sums.observedSquares += observedDeviation * observedDeviation;
    sums.simulatedSquares += simulatedDeviation * simulatedDeviation;
    sums.products += observedDeviation * simulatedDeviation;
}

// r from the sums about the means; E_UNEXPECTED for a constant series.
inline HRESULT CorrelationOf(const CentredSums& sums, double* correlation, MeasureCause* cause)
{
    if (sums.observedSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, correlation_causes::constantObserved);
    if (sums.simulatedSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, correlation_causes::constantSimulated);
    *correlation = PearsonCorrelation(sums.products, sums.observedSquares, sums.simulatedSquares);
    return S_OK;
}

}  // namespace correlation_detail

inline HRESULT PearsonCorrelationOfPairs(const MeasureInput& input, MeasureResult* result)
{
    CentredSums sums;
    RETURN_IF_FAILED(CentredSumsOfPairs(input, result, 2, &sums));
    double correlation = 0.0;
    RETURN_IF_FAILED(correlation_detail::CorrelationOf(sums, &correlation, &result->cause));
    return FinishMeasure(result, correlation);
}

inline HRESULT SpearmanCorrelation(const MeasureInput& input, MeasureResult* result)
{
    ScratchOf scratch(input.scratch);
    PairSpans pairs;
    RETURN_IF_FAILED(PairsOfRun(input, *scratch, &pairs, &result->cause));
    const size_t count = pairs.count();
    result->pairs = LONG(count);
    if (count < 2)
        return Fail(E_FAIL, &result->cause, count == 0 ? paired_causes::noPair : paired_causes::fewerThanTwoPairs);
    // The observed ranks as the non-parametric efficiency makes them, the simulated ones met with
    // them in ascending order of the simulated values. The mean rank is (n + 1) / 2 whatever the
    // ties.
    ArenaLayout layout;
    const size_t ranksAt = layout.place<std::uint32_t>(count);
    const size_t sortedAt = layout.place<double>(count);
    std::byte* storage = scratch->ranks.storage(layout.bytes());
    std::uint32_t* observedTwiceRanks = ArenaLayout::at<std::uint32_t>(storage, ranksAt);
    CentredSums sums;
    kling_gupta_detail::RankObserved(pairs.observed, observedTwiceRanks, ArenaLayout::at<double>(storage, sortedAt),
                                     &sums.observedSquares, scratch->sorting);
    const double meanRank = (double(count) + 1.0) / 2.0;
    VisitInOrder(pairs.simulated, [&](size_t index) { return observedTwiceRanks[index]; }, scratch->sorting,
                 [&](size_t, double, std::uint32_t observedTwiceRank, std::uint64_t twiceRank) {
                     const double rank = double(twiceRank) / 2.0;
                     sums.simulatedSquares += (rank - meanRank) * (rank - meanRank);
                     sums.products += (double(observedTwiceRank) / 2.0 - meanRank) * (rank - meanRank);
                 });
    double correlation = 0.0;
    RETURN_IF_FAILED(correlation_detail::CorrelationOf(sums, &correlation, &result->cause));
    return FinishMeasure(result, correlation);
}

inline HRESULT WeightedDetermination(const MeasureInput& input, MeasureResult* result)
{
    namespace causes = correlation_causes;
    const double useAbs = input.option(0);
    const double pearson = input.option(1);
    if (useAbs != 0.0 && useAbs != 1.0)
        return Fail(E_INVALIDARG, &result->cause, causes::badUseAbs);
    if (pearson != 0.0 && pearson != 1.0)
        return Fail(E_INVALIDARG, &result->cause, causes::badPearson);
    CentredSums sums;
    double errorSquares = 0.0;
    double originProducts = 0.0;
    double originSquares = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        correlation_detail::AddCentred(sums, o, s, means);
        errorSquares += (s - o) * (s - o);
        originProducts += o * s;
        originSquares += o * o;
    }));
    double determination = 0.0;
    if (pearson == 1.0) {
        double correlation = 0.0;
        RETURN_IF_FAILED(correlation_detail::CorrelationOf(sums, &correlation, &result->cause));
        determination = correlation * correlation;
    } else {
        if (sums.observedSquares == 0.0)
            return Fail(E_UNEXPECTED, &result->cause, causes::constantObserved);
        determination = 1.0 - errorSquares / sums.observedSquares;
    }
    if (originSquares == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, causes::zeroObserved);
    const double slope = originProducts / originSquares;
    const bool below = useAbs == 1.0 ? std::fabs(slope) <= 1.0 : slope <= 1.0;
    return FinishMeasure(result, below ? std::fabs(slope) * determination : determination / std::fabs(slope));
}
