// The reference loops of the benchmark's ratios: each measure as a plain loop over double arrays,
// with the same formulas, passes and scans as the component and no library calls. They are the
// floor that the benchmarks measure the component against, and each is checked against the
// component's answer before it is timed. Only the loops that a ratio uses are here; the crossing
// searches, level times and peak matching that they share are their own, inside plain_loops.cpp.
#pragma once

#include <optional>
#include <vector>

// A series of n steps: times[i] and values[i] are the time and value of step i + 1.
struct PlainSeries {
    const double* times;
    const double* values;
    long steps;
};

// The linear measures: the efficiency and r² (Pearson's correlation squared) in two passes, the
// volume error of trapezoidal volumes, the time-to-centroid error from the centroid times.
double PlainEfficiency(const double* observed, const double* simulated, long steps);
double PlainDetermination(const double* observed, const double* simulated, long steps);
double PlainVolumeError(const PlainSeries& observed, const PlainSeries& simulated);
double PlainTimeToCentroid(const PlainSeries& observed, const PlainSeries& simulated);

// Peak detection, with 1-based step indices as the component reports them.
std::vector<long> PlainPeaks(const PlainSeries& series, double maxThreshold, double minThreshold,
                             bool preferLaterPeak);

// The limb slopes; nothing when the limb cannot be measured.
struct PlainSlopes {
    double first;
    double second;
};
std::optional<PlainSlopes> PlainRisingSlopes(const PlainSeries& series, double minThreshold, double maxThreshold);
std::optional<PlainSlopes> PlainFallingSlopes(const PlainSeries& series, double minThreshold, double maxThreshold);

// The peak fits, observed leading, one element per observed peak.
std::vector<double> PlainMagnitudeOfPeak(const PlainSeries& observed, const PlainSeries& simulated,
                                         double minThreshold, double maxThreshold);
std::vector<double> PlainTimeToPeak(const PlainSeries& observed, const PlainSeries& simulated, double minThreshold,
                                    double maxThreshold);
// PeakValuePairs, main leading: the main values, then the second values, then the main times.
std::vector<double> PlainPeakValuePairs(const PlainSeries& main, const PlainSeries& second, double minThreshold,
                                        double maxThreshold);
