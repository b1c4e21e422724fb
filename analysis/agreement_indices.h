// Willmott's index of agreement reformulated, over the pairs (analysis/pair_kernels.h), with mo the
// observed mean (the original d is in error_measures.h):
//   RefinedIndexOfAgreement   dr = 1 - A / B where A <= B, else B / A - 1, with A = sum |s - o| and
//                             B = 2 sum |o - mo|: from -1 to 1 (Willmott et al. 2012; HydroErr's dr)
//   ModifiedIndexOfAgreement  md = 1 - sum |s - o|^j / sum (|s - mo| + |o - mo|)^j, j = 1 by default:
//                             HydroErr's d1 and dmod, hydroGOF's md (Willmott et al. 1985)
//   RelativeIndexOfAgreement  rd = 1 - sum ((s - o) / o)² / sum ((|s - mo| + |o - mo|) / mo)²
//                             (Krause et al. 2005): HydroErr's drel, hydroGOF's rd
// Two pairs or more, two passes (the means, then the sums). A zero denominator gives E_UNEXPECTED
// with its cause (for dr only when A and B are both zero: a constant observed series that the
// simulation matches exactly), as does a zero observed value for rd (leave such pairs out with
// remove_zero); an exponent that is not a positive number gives E_INVALIDARG.
#pragma once

#include <cmath>

#include "analysis/efficiency_variants.h"
#include "analysis/pair_kernels.h"

namespace agreement_causes {
inline constexpr const char* noSpread =
    "every observed and simulated value equals the observed mean, so the index of agreement is undefined";
}  // namespace agreement_causes

inline HRESULT RefinedIndexOfAgreement(const MeasureInput& input, MeasureResult* result)
{
    double errors = 0.0;  // A
    double spread = 0.0;  // B / 2
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        errors += std::fabs(s - o);
        spread += std::fabs(o - means.observed);
    }));
    const double bound = 2.0 * spread;
    if (errors == 0.0 && bound == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, agreement_causes::noSpread);
    return FinishMeasure(result, errors <= bound ? 1.0 - errors / bound : bound / errors - 1.0);
}

inline HRESULT ModifiedIndexOfAgreement(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    const double j = input.option(0);
    if (!IsExponent(j))
        return Fail(E_INVALIDARG, &result->cause, efficiency_variant_causes::badExponent);
    double errors = 0.0;
    double potential = 0.0;  // the potential errors
    if (j == 1.0) {
        RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
            errors += std::fabs(s - o);
            potential += std::fabs(s - means.observed) + std::fabs(o - means.observed);
        }));
    } else {
        RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
            errors += AbsolutePower(s - o, j);
            potential += AbsolutePower(std::fabs(s - means.observed) + std::fabs(o - means.observed), j);
        }));
    }
    return FinishRatio(result, errors, potential, agreement_causes::noSpread);
}

inline HRESULT RelativeIndexOfAgreement(const MeasureInput& input, MeasureResult* result)
{
    using namespace efficiency_variant_detail;
    double errors = 0.0;
    double squares = 0.0;
    bool zeroObserved = false;
    double observedMean = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 2, [&](double o, double s, const PairMeans& means) {
        zeroObserved = zeroObserved || o == 0.0;
        const double relative = (s - o) / o;
        const double reach = std::fabs(s - means.observed) + std::fabs(o - means.observed);
        errors += relative * relative;
        squares += reach * reach;
        observedMean = means.observed;
    }));
    return FinishRelative(result, RelativeSums{errors, squares, zeroObserved, observedMean}, agreement_causes::noSpread);
}
