// The bias of the slope of the flow duration curve's middle segment over the pairs
// (analysis/pair_kernels.h), as hydroGOF's pbiasfdc bounds it (Yilmaz et al. 2008's %BiasFMS):
//   DurationCurveSlopeBias  (So - Ss) / So x 100, S = log Q(hq_thr) - log Q(lq_thr)
// where Q(p) is the flow exceeded with probability p, the (1 - p) quantile of the series' pairs
// (R's type 7), and the thresholds are gof()'s, hq_thr = 0.2 and lq_thr = 0.7. Positive: the
// simulated curve is too flat, the sign of this component's fms (hydroGOF's pbiasfdc has the
// opposite one). Collects both series and selects their quantiles; two pairs or more. A flow at a
// threshold that is not positive leaves its logarithm undefined, E_INVALIDARG (leave such pairs out
// with remove_zero and remove_negative); a flat observed segment gives E_UNEXPECTED; thresholds
// that are not numbers from 0 to 1 with hq_thr below lq_thr give E_INVALIDARG.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "analysis/pair_kernels.h"

namespace duration_slope_causes {
inline constexpr const char* badThresholds =
    "the thresholds must be numbers from 0 to 1, hq_thr below lq_thr";
inline constexpr const char* logarithmUndefined =
    "a flow at a threshold of the duration curve is not positive, so its logarithm is undefined: leave such pairs "
    "out with remove_zero and remove_negative";
inline constexpr const char* flatObserved = "the observed duration curve is flat between the thresholds";
}  // namespace duration_slope_causes

// Options: lq_thr, hq_thr.
inline HRESULT DurationCurveSlopeBias(const MeasureInput& input, MeasureResult* result)
{
    namespace causes = duration_slope_causes;
    const double lowThreshold = input.option(0);
    const double highThreshold = input.option(1);
    if (!(highThreshold >= 0.0 && highThreshold < lowThreshold && lowThreshold <= 1.0))
        return Fail(E_INVALIDARG, &result->cause, causes::badThresholds);
    CollectBuffers pairs(input);
    RETURN_IF_FAILED(CollectPairsOf(input, result, &pairs.first, &pairs.second, 2));
    double slopes[2] = {};
    std::vector<double>* series[2] = {&pairs.first, &pairs.second};
    for (int k = 0; k < 2; ++k) {
        // The lower quantile, then the higher among the values from the lower's rank on, where the
        // selection left every higher rank.
        std::vector<double>& values = *series[k];
        const double count = double(values.size());
        const double lowPosition = (count - 1.0) * (1.0 - lowThreshold);
        const double low = InterpolatedRank(values.begin(), values.end(), lowPosition);
        const size_t lowRank = size_t(lowPosition);
        const double high = InterpolatedRank(values.begin() + std::ptrdiff_t(lowRank), values.end(),
                                             (count - 1.0) * (1.0 - highThreshold) - double(lowRank));
        if (!(high > 0.0 && low > 0.0))
            return Fail(E_INVALIDARG, &result->cause, causes::logarithmUndefined);
        slopes[k] = std::log(high) - std::log(low);
    }
    if (slopes[0] == 0.0)
        return Fail(E_UNEXPECTED, &result->cause, causes::flatObserved);
    return FinishMeasure(result, (slopes[0] - slopes[1]) / slopes[0] * 100.0);
}
