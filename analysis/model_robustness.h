// The proxy for model robustness (Royer-Gaspard et al. 2021; hydroGOF's PMR) over the pairs
// (analysis/pair_kernels.h), on a date axis:
//   ModelRobustnessProxy  PMR = 2 mean over the windows of |(ms(w) - mo(w)) - (ms - mo)| / mo
// where the windows are every run of k consecutive steps of the observed series (N - k + 1 of them
// for N steps), taken before the pairs are: ms(w) and mo(w) are the means of the pairs within a
// window, ms and mo those of all the pairs, so that a missing value shortens the windows it lies in
// rather than shifting them, as hydroGOF's PMR chooses them. A window without a pair is left out.
// k counts steps: by default the steps within five years of 365 days from the first time, as
// hydroGOF's k = min.years x days.per.year counts them on a daily axis. Reads the pairs twice (the
// means, then the windows, with the sums of a window carried from the one before it under
// compensation, so that a long series keeps each window's sum to the last digits); a zero observed
// mean gives E_UNEXPECTED, a window longer than the series E_INVALIDARG.
#pragma once

#include <cmath>

#include "analysis/pair_kernels.h"

namespace robustness_causes {
inline constexpr const char* badWindow = "the window k must be a whole number of steps, 1 or more";
inline constexpr const char* windowTooLong = "the window k is longer than the series";
inline constexpr const char* zeroObservedMean = "the observed mean over the pairs is zero";
inline constexpr const char* badTime = "a time of the date axis is missing or is not a number";
}  // namespace robustness_causes

namespace robustness_detail {

// A sum that takes values in and out with Neumaier's compensation: the rounding of each addition
// is carried beside it.
struct CompensatedSum {
    double sum = 0.0;
    double carry = 0.0;

    void add(double value)
    {
        const double total = sum + value;
        carry += std::fabs(sum) >= std::fabs(value) ? (sum - total) + value : (value - total) + sum;
        sum = total;
    }
    double value() const { return sum + carry; }
};

// The steps of the five years of 365 days from the axis's first time.
inline HRESULT DefaultWindow(const ArraySpan& times, LONG steps, LONG* window, MeasureCause* cause)
{
    constexpr double fiveYears = 5.0 * 365.0;
    double first = 0.0;
    if (FAILED(times.read(1, &first)) || !std::isfinite(first))
        return Fail(E_INVALIDARG, cause, robustness_causes::badTime, 1);
    LONG count = 0;
    for (LONG step = 1; step <= steps; ++step) {
        double time = 0.0;
        if (FAILED(times.read(step, &time)) || !std::isfinite(time))
            return Fail(E_INVALIDARG, cause, robustness_causes::badTime, step);
        if (time - first < fiveYears)
            ++count;
    }
    *window = count;
    return S_OK;
}

}  // namespace robustness_detail

// Options: k (NaN: five years of steps).
inline HRESULT ModelRobustnessProxy(const MeasureInput& input, MeasureResult* result)
{
    namespace causes = robustness_causes;
    using robustness_detail::CompensatedSum;
    MeasureCause* cause = &result->cause;
    const double givenWindow = input.option(0);
    if (!std::isnan(givenWindow) && !(givenWindow >= 1.0 && givenWindow <= double(lastSeriesStep)))
        return Fail(E_INVALIDARG, cause, causes::badWindow);
    return OverPairs(input, [&](auto& observed, auto& simulated) -> HRESULT {
        PairMeans means;
        RETURN_IF_FAILED(MeanOfPairs(observed, simulated, 1, &means, cause));
        result->pairs = means.pairs;
        if (means.observed == 0.0)
            return Fail(E_UNEXPECTED, cause, causes::zeroObservedMean);
        LONG window = 0;
        if (std::isnan(givenWindow))
            RETURN_IF_FAILED(robustness_detail::DefaultWindow(input.observed.times, means.steps, &window, cause));
        else
            window = LONG(givenWindow);
        if (window > means.steps)
            return Fail(E_INVALIDARG, cause, causes::windowTooLong);

        // Each step's pair, or none: the values read as the pairs' scan reads them.
        const auto pairAt = [&](LONG step, double* o, double* s) {
            return SUCCEEDED(observed.read(step, o)) && SUCCEEDED(simulated.read(step, s)) && std::isfinite(*o) &&
                   std::isfinite(*s);
        };
        const double overallBias = means.simulated - means.observed;
        CompensatedSum observedSum;
        CompensatedSum simulatedSum;
        LONG inWindow = 0;
        double deviations = 0.0;
        LONG windows = 0;
        for (LONG last = 1; last <= means.steps; ++last) {
            double o = 0.0;
            double s = 0.0;
            if (pairAt(last, &o, &s)) {
                observedSum.add(o);
                simulatedSum.add(s);
                ++inWindow;
            }
            const LONG leaving = last - window;
            if (leaving >= 1 && pairAt(leaving, &o, &s)) {
                observedSum.add(-o);
                simulatedSum.add(-s);
                --inWindow;
            }
            if (last < window || inWindow == 0)
                continue;
            const double bias = simulatedSum.value() / inWindow - observedSum.value() / inWindow;
            deviations += std::fabs(bias - overallBias);
            ++windows;
        }
        return FinishMeasure(result, 2.0 * (deviations / windows) / means.observed);
    });
}
