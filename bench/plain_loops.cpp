/*
 * Scores a simulated series against an observed one, with errors, correlation, peak matches and
 * limb slopes computed directly from raw arrays. The whole-series measures are single functions
 * over all steps. The peak measures form a chain: a rising and a falling crossing bound the range
 * to search, PlainPeaks scans that range, and the slopes or the peak matching then work from the
 * indices it returns. Those indices are 1-based, so 0 is free to mean "none yet" inside the scans,
 * and V and T turn them back into array positions. Nothing is stored between calls, and the series
 * are only read.
 */
#include "bench/plain_loops.h"

#include <algorithm>
#include <cmath>

namespace {

double V(const PlainSeries& series, long step) { return series.values[step - 1]; }
double T(const PlainSeries& series, long step) { return series.times[step - 1]; }

// Values are taken above the series minimum, so a constant base flow does not pull the centroid.
// Each interval counts as a rectangle with the height and time of its right end, so the first step
// matters only through the minimum and the first width. At least one step is needed, and a flat
// series gives 0/0, a NaN.
double CentroidTime(const PlainSeries& series)
{
    const double* values = series.values;
    const double* times = series.times;
    double minimum = values[0];
    for (long i = 1; i < series.steps; ++i)
        if (values[i] < minimum)
            minimum = values[i];
    double area = 0.0;
    double timeMoment = 0.0;
    for (long i = 1; i < series.steps; ++i) {
        const double width = times[i] - times[i - 1];
        area += width * (values[i] - minimum);
        timeMoment += (values[i] - minimum) * times[i] * width;
    }
    return timeMoment / area;
}


// Crossing searches and the level time, with 1-based step indices as the component reports them;
// a failed search gives nothing.
struct PlainCrossing {
    double time;
    // The level searched for, or, when the fallback scan answered, the series value at the foot of
    // the limb.
    double value;
    // The step on the higher side of the crossing: the one after it on a rise, the one before it
    // on a fall.
    long index;
};

std::optional<PlainCrossing> PlainRisingCrossing(const PlainSeries& s, double level)
{
    if (s.steps < 1)
        return std::nullopt;
    // The first upward crossing wins. With level 2, values 1 then 3 and times 0 then 10, the time
    // is 0 + 10 * (1 / 2) = 5 and the index is that of the 3. The strict test on current keeps the
    // divisor above zero.
    for (long i = 2; i <= s.steps; ++i) {
        const double previous = V(s, i - 1);
        const double current = V(s, i);
        if (previous <= level && level < current)
            return PlainCrossing{T(s, i - 1) + (T(s, i) - T(s, i - 1)) * ((level - previous) / (current - previous)),
                                 level, i};
    }
    // No step pair crosses the level upwards, for instance because the series starts above it, so
    // the step before the first rise serves as the foot.
    for (long i = 2; i <= s.steps; ++i)
        if (V(s, i) > V(s, i - 1))
            return PlainCrossing{T(s, i - 1), V(s, i - 1), i};
    return std::nullopt;
}

std::optional<PlainCrossing> PlainFallingCrossing(const PlainSeries& s, double level)
{
    if (s.steps < 1)
        return std::nullopt;
    // Scanning from the end finds the last fall through the level, so dips between peaks stay
    // inside the range.
    for (long j = s.steps - 1; j >= 1; --j) {
        const double next = V(s, j + 1);
        const double current = V(s, j);
        if (next <= level && level < current)
            return PlainCrossing{T(s, j) + (T(s, j + 1) - T(s, j)) * ((current - level) / (current - next)), level, j};
    }
    for (long j = s.steps - 1; j >= 1; --j)
        if (V(s, j) > V(s, j + 1))
            return PlainCrossing{T(s, j + 1), V(s, j + 1), j};
    return std::nullopt;
}

// Walks from start in one direction until the level is met or passed, so it finds the crossing
// closest to start on that side.
std::optional<double> PlainLevelTime(const PlainSeries& s, double level, long start, bool forward)
{
    long above = 0;
    long below = 0;
    for (long k = start; k >= 1 && k <= s.steps; k += forward ? 1 : -1) {
        const double x = V(s, k);
        if (x > level)
            above = k;
        else if (x == level)
            return T(s, k);
        else
            below = k;
        // The walk stops as soon as both sides have been seen, so above and below are neighbouring
        // steps here and the interpolation spans one interval. Their values differ, which keeps
        // the divisor nonzero.
        if (above && below)
            return T(s, below) + (T(s, above) - T(s, below)) * ((level - V(s, below)) / (V(s, above) - V(s, below)));
    }
    return std::nullopt;
}

// The index in otherPeaks nearest in time to peak (0 for none), as NearestPeak finds it.
long PlainNearestPeak(const PlainSeries& s, long peak, const std::vector<long>& otherPeaks)
{
    // Binary search, which needs otherPeaks in ascending order; PlainPeaks delivers them so.
    const auto above = std::lower_bound(otherPeaks.begin(), otherPeaks.end(), peak);
    if (above != otherPeaks.end() && *above == peak)
        return peak;
    const long lower = above == otherPeaks.begin() ? 0 : *(above - 1);
    const long higher = above == otherPeaks.end() ? 0 : *above;
    if (lower == 0 || higher == 0)
        return lower + higher;
    // Both distances use the times of s, so the indices of the two series must refer to the same
    // time steps. A tie goes to the earlier peak.
    return T(s, peak) - T(s, lower) <= T(s, higher) - T(s, peak) ? lower : higher;
}

// Element k for each observed peak and its nearest simulated peak.
template <class Element>
std::vector<double> PlainPeakFit(const PlainSeries& observed, const PlainSeries& simulated, double minThreshold,
                                 double maxThreshold, Element element)
{
    // PlainPeaks takes the maximum threshold first, the reverse of the order here. The observed
    // peaks set the length of the result, and one simulated peak may be matched to several of
    // them.
    const std::vector<long> observedPeaks = PlainPeaks(observed, maxThreshold, minThreshold, false);
    const std::vector<long> simulatedPeaks = PlainPeaks(simulated, maxThreshold, minThreshold, false);
    std::vector<double> errors(observedPeaks.size());
    for (size_t k = 0; k < observedPeaks.size(); ++k)
        errors[k] = element(observedPeaks[k], PlainNearestPeak(observed, observedPeaks[k], simulatedPeaks));
    return errors;
}

}  // namespace

// Observed 1, 2, 3 against simulated 1, 2, 4 gives squares of 2 about the mean and 1 of error,
// hence 1 - 1/2 = 0.5. A perfect match gives 1.
double PlainEfficiency(const double* observed, const double* simulated, long steps)
{
    double sum = 0.0;
    for (long i = 0; i < steps; ++i)
        sum += observed[i];
    const double mean = sum / double(steps);
    double totalSquares = 0.0;
    double errorSquares = 0.0;
    for (long i = 0; i < steps; ++i) {
        totalSquares += (observed[i] - mean) * (observed[i] - mean);
        errorSquares += (observed[i] - simulated[i]) * (observed[i] - simulated[i]);
    }
    return 1.0 - errorSquares / totalSquares;
}

double PlainTimeToCentroid(const PlainSeries& observed, const PlainSeries& simulated)
{
    const double simulatedTime = CentroidTime(simulated);
    const double observedTime = CentroidTime(observed);
    // The error is relative to the delay from the first observed time to the observed centroid,
    // and is positive when the simulated centroid comes early.
    return (observedTime - simulatedTime) / (observedTime - observed.times[0]) * 100.0;
}

// Each run of values above maxThreshold yields its highest step. With minThreshold 1, maxThreshold
// 5 and values 0, 6, 8, 7, 2, 9, 0, the 2 closes the first run and the last 0 the second, giving
// steps 3 and 6.
std::vector<long> PlainPeaks(const PlainSeries& s, double maxThreshold, double minThreshold, bool preferLaterPeak)
{
    std::vector<long> peaks;
    const auto rising = PlainRisingCrossing(s, minThreshold);
    const auto falling = rising ? PlainFallingCrossing(s, minThreshold) : std::nullopt;
    if (!falling)
        return peaks;
    // One step past the falling index takes in the low side of the crossing, whose value can close
    // the last run.
    const long last = std::min(falling->index + 1, s.steps);
    long candidate = 0;
    long confirmed = 0;
    double runMaximum = 0.0;
    double reference = rising->value;
    for (long i = rising->index; i <= last; ++i) {
        const double v = V(s, i);
        if (v > maxThreshold) {
            if (v > reference) {
                // A zero candidate marks a new run, so the maximum left over from the previous run
                // is overwritten here and needs no reset.
                if (candidate == 0 || v > runMaximum) {
                    runMaximum = v;
                    candidate = i;
                } else if (preferLaterPeak && runMaximum != 0.0 && v == runMaximum) {
                    candidate = i;
                }
            } else {
                reference = v;
            }
            if (v < runMaximum)
                confirmed = candidate;
        } else if (candidate != 0) {
            reference = v;
            peaks.push_back(candidate);
            candidate = 0;
            confirmed = 0;
        }
    }
    // The range ended while still above maxThreshold. Only a candidate that a lower value has
    // followed counts as a peak.
    if (confirmed != 0)
        peaks.push_back(confirmed);
    return peaks;
}

std::optional<PlainSlopes> PlainRisingSlopes(const PlainSeries& s, double minThreshold, double maxThreshold)
{
    const auto foot = PlainRisingCrossing(s, minThreshold);
    if (!foot)
        return std::nullopt;
    const std::vector<long> peaks = PlainPeaks(s, maxThreshold, minThreshold, false);
    if (peaks.empty() || T(s, peaks.front()) <= foot->time)
        return std::nullopt;
    const long p = peaks.front();
    // With a foot of 0 and a peak of 9 the levels are 3 and 6. The slopes cover the lowest and the
    // middle third of the rise; the third next to the peak is left out.
    const double third = (V(s, p) - foot->value) / 3;
    const double L1 = foot->value + third;
    const double L2 = foot->value + 2 * third;
    // Searching back from the peak picks the last passage through each level before it.
    const auto T1 = PlainLevelTime(s, L1, p, false);
    const auto T2 = PlainLevelTime(s, L2, p, false);
    if (!T1 || !T2 || *T1 - foot->time == 0.0 || *T2 - *T1 == 0.0)
        return std::nullopt;
    return PlainSlopes{(L1 - foot->value) / (*T1 - foot->time), (L2 - L1) / (*T2 - *T1)};
}

std::optional<PlainSlopes> PlainFallingSlopes(const PlainSeries& s, double minThreshold, double maxThreshold)
{
    const auto foot = PlainFallingCrossing(s, minThreshold);
    if (!foot)
        return std::nullopt;
    // Among equal maxima the later step is taken, so the limb starts where the fall does.
    const std::vector<long> peaks = PlainPeaks(s, maxThreshold, minThreshold, true);
    if (peaks.empty() || T(s, peaks.back()) >= foot->time)
        return std::nullopt;
    const long p = peaks.back();
    // Negative on a falling limb: from a peak of 9 to a foot of 0 it is -3, so L1 is 6 and L2 is
    // 3, and both slopes come out negative.
    const double third = (foot->value - V(s, p)) / 3;
    const double L1 = V(s, p) + third;
    const double L2 = V(s, p) + 2 * third;
    const auto T1 = PlainLevelTime(s, L1, p, true);
    const auto T2 = PlainLevelTime(s, L2, p, true);
    if (!T1 || !T2 || *T2 - *T1 == 0.0 || foot->time - *T2 == 0.0)
        return std::nullopt;
    return PlainSlopes{(L2 - L1) / (*T2 - *T1), (foot->value - L2) / (foot->time - *T2)};
}


std::vector<double> PlainMagnitudeOfPeak(const PlainSeries& observed, const PlainSeries& simulated,
                                         double minThreshold, double maxThreshold)
{
    return PlainPeakFit(observed, simulated, minThreshold, maxThreshold, [&](long o, long s) {
        // Positive when the simulated peak is lower: 10 against 8 gives 20.
        return (V(observed, o) - V(simulated, s)) / V(observed, o) * 100.0;
    });
}

std::vector<double> PlainTimeToPeak(const PlainSeries& observed, const PlainSeries& simulated, double minThreshold,
                                    double maxThreshold)
{
    return PlainPeakFit(observed, simulated, minThreshold, maxThreshold, [&](long o, long s) {
        // Relative to the time from the first observed step to the observed peak.
        return (T(observed, o) - T(simulated, s)) / (T(observed, o) - T(observed, 1)) * 100.0;
    });
}

std::vector<double> PlainPeakValuePairs(const PlainSeries& main, const PlainSeries& second, double minThreshold,
                                        double maxThreshold)
{
    const std::vector<long> mainPeaks = PlainPeaks(main, maxThreshold, minThreshold, false);
    const std::vector<long> secondPeaks = PlainPeaks(second, maxThreshold, minThreshold, false);
    const size_t n = mainPeaks.size();
    // Three blocks of n laid end to end: with two peaks, elements 0 and 1 are main values, 2 and 3
    // second values, 4 and 5 times.
    std::vector<double> result(3 * n);
    for (size_t k = 0; k < n; ++k) {
        result[k] = V(main, mainPeaks[k]);
        result[n + k] = V(second, PlainNearestPeak(main, mainPeaks[k], secondPeaks));
        result[2 * n + k] = T(main, mainPeaks[k]);
    }
    return result;
}

double PlainDetermination(const double* observed, const double* simulated, long steps)
{
    double observedSum = 0.0;
    double simulatedSum = 0.0;
    for (long i = 0; i < steps; ++i) {
        observedSum += observed[i];
        simulatedSum += simulated[i];
    }
    const double observedMean = observedSum / double(steps);
    const double simulatedMean = simulatedSum / double(steps);
    double observedSquares = 0.0;
    double simulatedSquares = 0.0;
    double crossProducts = 0.0;
    for (long i = 0; i < steps; ++i) {
        const double o = observed[i] - observedMean;
        const double s = simulated[i] - simulatedMean;
        observedSquares += o * o;
        simulatedSquares += s * s;
        crossProducts += o * s;
    }
    // Scale and offset cancel, so observed 1, 2, 3 against simulated 2, 4, 6 gives 4 / (√2 * √8) =
    // 1. Squaring also drops the sign, so an inverse relation scores as high as a direct one.
    const double correlation = crossProducts / (std::sqrt(observedSquares) * std::sqrt(simulatedSquares));
    return correlation * correlation;
}

double PlainVolumeError(const PlainSeries& observed, const PlainSeries& simulated)
{
    double observedVolume = 0.0;
    double simulatedVolume = 0.0;
    for (long i = 1; i < observed.steps; ++i) {
        // The observed times and step count serve both series, so simulated must hold at least as
        // many values on the same steps.
        const double width = observed.times[i] - observed.times[i - 1];
        observedVolume += width * (observed.values[i] + observed.values[i - 1]) / 2.0;
        simulatedVolume += width * (simulated.values[i] + simulated.values[i - 1]) / 2.0;
    }
    return (observedVolume - simulatedVolume) / observedVolume * 100.0;
}
