// The Kling-Gupta efficiency's relatives in hydroGOF, over the pairs (analysis/pair_kernels.h),
// with r Pearson's correlation, mo and ms the means, and the terms of analysis/kling_gupta.h
// (alpha = ss / so, gamma = (ss / ms) / (so / mo), beta = ms / mo, beta_n = (ms - mo) / so; the
// weights sr, sa, sb scale each term inside the square):
//   LowFlowKlingGupta         KGElf = (KGE(o, s) + KGE(1 / (o + eps), 1 / (s + eps))) / 2, the mean of the
//                             efficiency of the flows and of their inverses (Garcia et al. 2017); eps by
//                             default a hundredth of the observed mean (Pushpalatha et al. 2012), added
//                             only where the flows are inverted
//   KnowableMomentKlingGupta  KGEkm: the efficiency with each standard deviation replaced by the
//                             knowable-moment dispersion sqrt(2 K2), K2 = sum over the sorted values of
//                             2 (i - 1) x(i) / (n (n - 1)) (Pizarro and Jorquera 2024); form 2012 by
//                             default, as hydroGOF's KGEkm
//   JointDivergenceKlingGupta JDKGE = 1 - sqrt(... + (sd (delta - 1))²), a fourth term delta = 1 - JSD, the
//                             Jensen-Shannon divergence (in bits, so from 0 to 1) of the histograms of
//                             log(o + eps) and log(s + eps) over common bins of equal width spanning both
//                             (Sturges' ceil(log2 n) + 1 of them by default); eps by default
//                             min(1e-6, a tenth of the smallest positive flow of either series), as
//                             hydroGOF's JDKGE takes it (Ficchi et al. 2026)
//   LeeChoiEfficiency         LCE = 1 - sqrt((r alpha - 1)² + (r / alpha - 1)² + (beta - 1)²) (Lee and Choi 2022)
// In the forms of 2021 the bias term beta_n divides by the sample standard deviation (n - 1), as
// hydroGOF does; alpha and gamma are ratios, which the divisor leaves alone. KGElf, KGEkm and JDKGE
// collect the pairs (two and three passes over them; KGEkm sorts them in place, JDKGE counts its
// histograms in the thread's sorting buffer, analysis/measure_scratch.h); LCE reads them twice.
// The failures of kling_gupta.h, with their causes; an inverse or a logarithm of a flow plus eps
// that is not positive gives E_INVALIDARG (give a larger eps, or leave such pairs out with
// remove_zero and remove_negative).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/kling_gupta.h"
#include "analysis/pair_kernels.h"
#include "analysis/ranks.h"

namespace kling_gupta_variant_causes {
inline constexpr const char* badEpsilon = "epsilon must be a finite number, zero or more";
inline constexpr const char* noDefaultEpsilon =
    "the observed mean over the pairs is not positive, so it gives no default epsilon: give one";
inline constexpr const char* inverseUndefined =
    "a flow plus epsilon is not positive, so its inverse is undefined: give a larger epsilon, or leave such pairs "
    "out with remove_zero and remove_negative";
inline constexpr const char* noPositiveFlow =
    "no flow is positive, so there is no default epsilon for the logarithms: give one";
inline constexpr const char* logarithmUndefined =
    "a flow plus epsilon is not positive, so its logarithm is undefined: give a larger epsilon, or leave such "
    "pairs out with remove_zero and remove_negative";
inline constexpr const char* badBins = "the number of bins must be a whole number, 1 or more";
inline constexpr const char* dispersionUndefined =
    "a knowable-moment dispersion is undefined: the second knowable moment of a series is negative";
}  // namespace kling_gupta_variant_causes

// The efficiency and its components: r, alpha (gamma for 2012), beta (beta_n for 2021).
struct KlingGuptaParts {
    double efficiency = 0.0;
    double correlation = 0.0;
    double variability = 0.0;
    double bias = 0.0;
};

namespace kling_gupta_variant_detail {

// The form an option names: 2009, 2012 or 2021.
inline HRESULT FormOf(double form, KlingGuptaForm* chosen, MeasureCause* cause)
{
    if (form != 2009.0 && form != 2012.0 && form != 2021.0)
        return Fail(E_INVALIDARG, cause, kling_gupta_causes::badForm);
    *chosen = KlingGuptaForm(LONG(form));
    return S_OK;
}

// The weights sr, sa, sb from three options from first on, checked.
inline HRESULT WeightsFrom(const MeasureInput& input, size_t first, KlingGuptaWeights* weights, MeasureCause* cause)
{
    *weights = KlingGuptaWeights{input.option(first), input.option(first + 1), input.option(first + 2)};
    return CheckKlingGuptaWeights(*weights, cause);
}

// The components of a form from the moments: r, the two dispersions (any common divisor: only
// their ratio is used) and the means; observedSpread is the observed standard deviation that
// beta_n divides by.
inline HRESULT PartsOf(KlingGuptaForm form, double correlation, double observedDispersion, double simulatedDispersion,
                       double observedSpread, double observedMean, double simulatedMean, KlingGuptaParts* parts,
                       MeasureCause* cause)
{
    namespace causes = kling_gupta_causes;
    double variability = simulatedDispersion / observedDispersion;
    double bias = 0.0;
    if (form == KlingGuptaForm::tang2021) {
        bias = (simulatedMean - observedMean) / observedSpread;
    } else {
        if (observedMean == 0.0)
            return Fail(E_UNEXPECTED, cause, causes::zeroObservedMean);
        bias = simulatedMean / observedMean;
        if (form == KlingGuptaForm::kling2012) {
            if (simulatedMean == 0.0)
                return Fail(E_UNEXPECTED, cause, causes::zeroSimulatedMean);
            variability = (simulatedDispersion / simulatedMean) / (observedDispersion / observedMean);
        }
    }
    *parts = KlingGuptaParts{0.0, correlation, variability, bias};
    return S_OK;
}

inline double BiasTerm(KlingGuptaForm form, double bias) { return form == KlingGuptaForm::tang2021 ? bias : bias - 1.0; }

// The efficiency of parts from their weighted distance, checked.
inline HRESULT Finish(KlingGuptaForm form, const KlingGuptaWeights& weights, KlingGuptaParts* parts, MeasureCause* cause)
{
    const double term = BiasTerm(form, parts->bias);
    parts->efficiency = KlingGuptaDistance(weights, parts->correlation, parts->variability, term);
    return CheckKlingGuptaEfficiency(parts->efficiency, parts->correlation, parts->variability, term, cause);
}

// Means, squares about them and the cross products of two arrays of one length.
struct Moments {
    double observedMean = 0.0;
    double simulatedMean = 0.0;
    double observedSquares = 0.0;
    double simulatedSquares = 0.0;
    double products = 0.0;
};

inline Moments MomentsOf(const double* observed, const double* simulated, size_t count)
{
    Moments moments;
    double observedSum = 0.0;
    double simulatedSum = 0.0;
    for (size_t k = 0; k < count; ++k) {
        observedSum += observed[k];
        simulatedSum += simulated[k];
    }
    moments.observedMean = observedSum / double(count);
    moments.simulatedMean = simulatedSum / double(count);
    for (size_t k = 0; k < count; ++k) {
        const double observedDeviation = observed[k] - moments.observedMean;
        const double simulatedDeviation = simulated[k] - moments.simulatedMean;
        moments.observedSquares += observedDeviation * observedDeviation;
        moments.simulatedSquares += simulatedDeviation * simulatedDeviation;
        moments.products += observedDeviation * simulatedDeviation;
    }
    return moments;
}

inline HRESULT CorrelationOf(const Moments& moments, double* correlation, MeasureCause* cause)
{
    if (moments.observedSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, kling_gupta_causes::constantObserved);
    if (moments.simulatedSquares == 0.0)
        return Fail(E_UNEXPECTED, cause, kling_gupta_causes::constantSimulated);
    *correlation = PearsonCorrelation(moments.products, moments.observedSquares, moments.simulatedSquares);
    return S_OK;
}

}  // namespace kling_gupta_variant_detail

// The efficiency of a form over two arrays of one length (two or more values), with the standard
// deviations, the one that beta_n divides by the sample one (n - 1) when sampleDeviation is set.
inline HRESULT KlingGuptaOfValues(const double* observed, const double* simulated, size_t count, KlingGuptaForm form,
                                  const KlingGuptaWeights& weights, bool sampleDeviation, KlingGuptaParts* parts,
                                  MeasureCause* cause)
{
    using namespace kling_gupta_variant_detail;
    if (count < 2)
        return Fail(E_FAIL, cause, paired_causes::fewerThanTwoPairs);
    const Moments moments = MomentsOf(observed, simulated, count);
    double correlation = 0.0;
    RETURN_IF_FAILED(CorrelationOf(moments, &correlation, cause));
    const double observedDeviation = std::sqrt(moments.observedSquares / double(count));
    const double simulatedDeviation = std::sqrt(moments.simulatedSquares / double(count));
    const double spread = sampleDeviation ? std::sqrt(moments.observedSquares / double(count - 1)) : observedDeviation;
    RETURN_IF_FAILED(PartsOf(form, correlation, observedDeviation, simulatedDeviation, spread, moments.observedMean,
                             moments.simulatedMean, parts, cause));
    return Finish(form, weights, parts, cause);
}

// Writes the parts as the entry's results: efficiency, r, alpha (or gamma), beta (or beta_n).
inline HRESULT WriteKlingGuptaParts(const KlingGuptaParts& parts, MeasureResult* result)
{
    result->values[0] = parts.efficiency;
    result->values[1] = parts.correlation;
    result->values[2] = parts.variability;
    result->values[3] = parts.bias;
    return S_OK;
}

namespace kling_gupta_variant_detail {

inline HRESULT CheckEpsilon(double epsilon, MeasureCause* cause)
{
    if (!std::isnan(epsilon) && !(std::isfinite(epsilon) && epsilon >= 0.0))
        return Fail(E_INVALIDARG, cause, kling_gupta_variant_causes::badEpsilon);
    return S_OK;
}

// The pairs collected, and their efficiency in the form: where the forms over transformed flows
// start.
inline HRESULT CollectAndScore(const MeasureInput& input, MeasureResult* result, KlingGuptaForm form,
                               const KlingGuptaWeights& weights, CollectBuffers* pairs, KlingGuptaParts* parts)
{
    RETURN_IF_FAILED(CollectPairsOf(input, result, &pairs->first, &pairs->second, 2));
    return KlingGuptaOfValues(pairs->first.data(), pairs->second.data(), pairs->first.size(), form,
                              weights, true, parts, &result->cause);
}

// Replaces each value v of both series by transform(v + epsilon), which needs v + epsilon > 0;
// E_INVALIDARG with undefined where it is not.
template <class Transform>
HRESULT ShiftAndTransform(CollectBuffers* pairs, double epsilon, Transform&& transform, const char* undefined,
                          MeasureCause* cause)
{
    for (std::vector<double>* values : {&pairs->first, &pairs->second})
        for (double& v : *values) {
            if (!(v + epsilon > 0.0))
                return Fail(E_INVALIDARG, cause, undefined);
            v = transform(v + epsilon);
        }
    return S_OK;
}

}  // namespace kling_gupta_variant_detail

// Options: sr, sa, sb, form, epsilon (NaN: the default).
inline HRESULT LowFlowKlingGupta(const MeasureInput& input, MeasureResult* result)
{
    namespace causes = kling_gupta_variant_causes;
    using namespace kling_gupta_variant_detail;
    MeasureCause* cause = &result->cause;
    KlingGuptaWeights weights;
    RETURN_IF_FAILED(WeightsFrom(input, 0, &weights, cause));
    KlingGuptaForm form{};
    RETURN_IF_FAILED(FormOf(input.option(3), &form, cause));
    double epsilon = input.option(4);
    RETURN_IF_FAILED(CheckEpsilon(epsilon, cause));
    CollectBuffers pairs(input);
    KlingGuptaParts flows;
    RETURN_IF_FAILED(CollectAndScore(input, result, form, weights, &pairs, &flows));
    const size_t count = pairs.first.size();
    if (std::isnan(epsilon)) {
        double observedSum = 0.0;
        for (const double o : pairs.first)
            observedSum += o;
        if (!(observedSum / double(count) > 0.0))
            return Fail(E_INVALIDARG, cause, causes::noDefaultEpsilon);
        epsilon = observedSum / double(count) / 100.0;
    }
    RETURN_IF_FAILED(
        ShiftAndTransform(&pairs, epsilon, [](double shifted) { return 1.0 / shifted; }, causes::inverseUndefined, cause));
    KlingGuptaParts inverses;
    RETURN_IF_FAILED(KlingGuptaOfValues(pairs.first.data(), pairs.second.data(), count, form, weights, true,
                                        &inverses, cause));
    return FinishMeasure(result, (flows.efficiency + inverses.efficiency) / 2.0);
}

namespace kling_gupta_variant_detail {

// sqrt(2 K2) of values, sorted here in place (through arena): the knowable-moment dispersion.
inline double KnowableDispersion(std::vector<double>& values, ScratchArena& arena)
{
    SortValues(values.data(), values.size(), arena);
    double weighted = 0.0;
    for (size_t k = 0; k < values.size(); ++k)
        weighted += 2.0 * double(k) * values[k];
    const double count = double(values.size());
    return std::sqrt(2.0 * (weighted / (count * (count - 1.0))));
}

}  // namespace kling_gupta_variant_detail

// Options: sr, sa, sb, form.
inline HRESULT KnowableMomentKlingGupta(const MeasureInput& input, MeasureResult* result)
{
    using namespace kling_gupta_variant_detail;
    MeasureCause* cause = &result->cause;
    KlingGuptaWeights weights;
    RETURN_IF_FAILED(WeightsFrom(input, 0, &weights, cause));
    KlingGuptaForm form{};
    RETURN_IF_FAILED(FormOf(input.option(3), &form, cause));
    CollectBuffers pairs(input);
    RETURN_IF_FAILED(CollectPairsOf(input, result, &pairs.first, &pairs.second, 2));
    const Moments moments = MomentsOf(pairs.first.data(), pairs.second.data(), pairs.first.size());
    double correlation = 0.0;
    RETURN_IF_FAILED(CorrelationOf(moments, &correlation, cause));
    ScratchOf scratch(input.scratch);
    const double observedDispersion = KnowableDispersion(pairs.first, scratch->sorting);
    const double simulatedDispersion = KnowableDispersion(pairs.second, scratch->sorting);
    if (std::isnan(observedDispersion) || std::isnan(simulatedDispersion))
        return Fail(E_UNEXPECTED, cause, kling_gupta_variant_causes::dispersionUndefined);
    if (observedDispersion == 0.0)
        return Fail(E_UNEXPECTED, cause, kling_gupta_causes::constantObserved);
    KlingGuptaParts parts;
    RETURN_IF_FAILED(PartsOf(form, correlation, observedDispersion, simulatedDispersion, observedDispersion,
                             moments.observedMean, moments.simulatedMean, &parts, cause));
    RETURN_IF_FAILED(Finish(form, weights, &parts, cause));
    return WriteKlingGuptaParts(parts, result);
}

namespace kling_gupta_variant_detail {

// 1 - the Jensen-Shannon divergence, in bits, of the histograms of two arrays over bins common bins
// of equal width from the smallest to the largest value of both; the largest value falls in the
// last bin. counts holds 2 bins doubles, the histograms' counts.
inline double DistributionSimilarity(const std::vector<double>& first, const std::vector<double>& second, size_t bins,
                                     double* counts)
{
    double lowest = first.front();
    double highest = first.front();
    for (const std::vector<double>* values : {&first, &second})
        for (const double v : *values) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    const double width = (highest - lowest) / double(bins);
    double* firstCounts = counts;
    double* secondCounts = counts + bins;
    std::fill(counts, counts + 2 * bins, 0.0);
    const auto binOf = [&](double v) {
        if (!(width > 0.0))
            return size_t(0);
        return std::min(bins - 1, size_t(std::floor((v - lowest) / width)));
    };
    for (const double v : first)
        firstCounts[binOf(v)] += 1.0;
    for (const double v : second)
        secondCounts[binOf(v)] += 1.0;
    double divergence = 0.0;
    for (size_t b = 0; b < bins; ++b) {
        const double p = firstCounts[b] / double(first.size());
        const double q = secondCounts[b] / double(second.size());
        const double middle = (p + q) / 2.0;
        if (p > 0.0)
            divergence += 0.5 * p * std::log2(p / middle);
        if (q > 0.0)
            divergence += 0.5 * q * std::log2(q / middle);
    }
    return 1.0 - divergence;
}

}  // namespace kling_gupta_variant_detail

// Options: sr, sa, sb, sd (the weight of delta), form, epsilon (NaN: the default), bins (NaN:
// Sturges'). Results: efficiency, r, alpha (gamma), beta (beta_n), delta.
inline HRESULT JointDivergenceKlingGupta(const MeasureInput& input, MeasureResult* result)
{
    namespace causes = kling_gupta_variant_causes;
    using namespace kling_gupta_variant_detail;
    MeasureCause* cause = &result->cause;
    KlingGuptaWeights weights;
    RETURN_IF_FAILED(WeightsFrom(input, 0, &weights, cause));
    const double divergenceWeight = input.option(3);
    if (!(std::isfinite(divergenceWeight) && divergenceWeight >= 0.0))
        return Fail(E_INVALIDARG, cause, kling_gupta_causes::badWeight);
    KlingGuptaForm form{};
    RETURN_IF_FAILED(FormOf(input.option(4), &form, cause));
    double epsilon = input.option(5);
    RETURN_IF_FAILED(CheckEpsilon(epsilon, cause));
    const double givenBins = input.option(6);
    if (!std::isnan(givenBins) && !(givenBins >= 1.0 && givenBins <= 1e6))
        return Fail(E_INVALIDARG, cause, causes::badBins);

    CollectBuffers pairs(input);
    KlingGuptaParts parts;
    RETURN_IF_FAILED(CollectAndScore(input, result, form, weights, &pairs, &parts));
    const size_t count = pairs.first.size();
    if (std::isnan(epsilon)) {
        double smallest = std::numeric_limits<double>::infinity();
        for (const std::vector<double>* values : {&pairs.first, &pairs.second})
            for (const double v : *values)
                if (v > 0.0)
                    smallest = std::min(smallest, v);
        if (!std::isfinite(smallest))
            return Fail(E_INVALIDARG, cause, causes::noPositiveFlow);
        epsilon = std::min(1e-6, 0.1 * smallest);
    }
    RETURN_IF_FAILED(ShiftAndTransform(&pairs, epsilon, [](double shifted) { return std::log(shifted); },
                                       causes::logarithmUndefined, cause));
    const size_t bins =
        std::isnan(givenBins) ? size_t(std::ceil(std::log2(double(count)) + 1.0)) : size_t(givenBins);
    ScratchOf scratch(input.scratch);
    double* counts = reinterpret_cast<double*>(scratch->sorting.storage(2 * bins * sizeof(double)));
    const double similarity = DistributionSimilarity(pairs.first, pairs.second, bins, counts);

    const double r = weights.correlation * (parts.correlation - 1.0);
    const double a = weights.variability * (parts.variability - 1.0);
    const double b = weights.bias * BiasTerm(form, parts.bias);
    const double d = divergenceWeight * (similarity - 1.0);
    const double efficiency = 1.0 - std::sqrt(r * r + a * a + b * b + d * d);
    RETURN_IF_FAILED(CheckFinite(efficiency, cause));
    parts.efficiency = efficiency;
    WriteKlingGuptaParts(parts, result);
    result->values[4] = similarity;
    return S_OK;
}

inline HRESULT LeeChoiEfficiency(const MeasureInput& input, MeasureResult* result)
{
    using namespace kling_gupta_variant_detail;
    Moments moments;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        const double observedDeviation = o - means.observed;
        const double simulatedDeviation = s - means.simulated;
        moments.observedSquares += observedDeviation * observedDeviation;
        moments.simulatedSquares += simulatedDeviation * simulatedDeviation;
        moments.products += observedDeviation * simulatedDeviation;
        moments.observedMean = means.observed;
        moments.simulatedMean = means.simulated;
    }));
    double correlation = 0.0;
    RETURN_IF_FAILED(CorrelationOf(moments, &correlation, &result->cause));
    if (moments.observedMean == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, kling_gupta_causes::zeroObservedMean);
    const double variability = std::sqrt(moments.simulatedSquares) / std::sqrt(moments.observedSquares);
    const double bias = moments.simulatedMean / moments.observedMean;
    const double timing = correlation * variability - 1.0;
    const double balance = correlation / variability - 1.0;
    const double efficiency = 1.0 - std::sqrt(timing * timing + balance * balance + (bias - 1.0) * (bias - 1.0));
    RETURN_IF_FAILED(CheckFinite(efficiency, &result->cause));
    return WriteKlingGuptaParts(KlingGuptaParts{efficiency, correlation, variability, bias}, result);
}
