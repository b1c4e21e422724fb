// The measures' computations as plain loops over double arrays: the same formulas, the same passes
// and scans, no library calls. They are the floor that the benchmarks measure the component against,
// and each is checked against the component's answer before it is timed.
#pragma once

#include <optional>
#include <vector>

// A series of n steps: times[i] and values[i] are the time and value of step i + 1.
struct PlainSeries {
    const double* times;
    const double* values;
    long steps;
};

double PlainEfficiency(const double* observed, const double* simulated, long steps);
double PlainTimeToCentroid(const PlainSeries& observed, const PlainSeries& simulated);

// Crossing searches and peak detection over arrays, with 1-based step indices as the component
// reports them. A failed search gives nothing.
struct PlainCrossing {
    double time;
    double value;
    long index;
};
std::optional<PlainCrossing> PlainRisingCrossing(const PlainSeries& series, double level);
std::optional<PlainCrossing> PlainFallingCrossing(const PlainSeries& series, double level);
std::optional<double> PlainLevelTime(const PlainSeries& series, double level, long start, bool forward);
std::vector<long> PlainPeaks(const PlainSeries& series, double maxThreshold, double minThreshold,
                             bool preferLaterPeak);

struct PlainSlopes {
    double first;
    double second;
};
std::optional<PlainSlopes> PlainRisingSlopes(const PlainSeries& series, double minThreshold, double maxThreshold);
std::optional<PlainSlopes> PlainFallingSlopes(const PlainSeries& series, double minThreshold, double maxThreshold);

// The index in otherPeaks nearest in time to peak (0 for none), as NearestPeak finds it.
long PlainNearestPeak(const PlainSeries& series, long peak, const std::vector<long>& otherPeaks);

// The peak fits, observed leading, one element per observed peak.
std::vector<double> PlainMagnitudeOfPeak(const PlainSeries& observed, const PlainSeries& simulated,
                                         double minThreshold, double maxThreshold);
std::vector<double> PlainTimeToPeak(const PlainSeries& observed, const PlainSeries& simulated, double minThreshold,
                                    double maxThreshold);
// PeakValuePairs, main leading: the main values, then the second values, then the main times.
std::vector<double> PlainPeakValuePairs(const PlainSeries& main, const PlainSeries& second, double minThreshold,
                                        double maxThreshold);

// r² as Pearson's correlation squared, in two passes; the volume error of trapezoidal volumes.
double PlainDetermination(const double* observed, const double* simulated, long steps);
double PlainVolumeError(const PlainSeries& observed, const PlainSeries& simulated);
