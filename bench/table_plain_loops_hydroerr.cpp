// Plain loops of HydroErr's further measures that take one or two passes: the references of
// bench/table_bench.cpp for them, each the measure's formula over two arrays as anyone would write
// it (the pairs with a NaN or an infinity left out). The medians, the interquartile error and
// Mielke and Berry's R select or sort and have none.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "bench/table_plain_loops.h"

namespace {

// ---- The average of a term of each pair: the log errors, the percentage errors, the H family ----

enum Average { mean, meanAbsolute, meanSquare, rootMeanSquare };

template <class Term, Average kind>
double PlainAverage(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            const double term = Term::of(o[k], s[k]);
            sum += kind == mean ? term : kind == meanAbsolute ? std::fabs(term) : term * term;
            count += 1;
        }
    return kind == rootMeanSquare ? std::sqrt(sum / count) : sum / count;
}

struct LogDifference {
    static double of(double o, double s) { return std::log1p(s) - std::log1p(o); }
};
struct Percentage {
    static double of(double o, double s) { return (s - o) / o; }
};
struct Arctangent {
    static double of(double o, double s) { return std::atan(std::fabs((s - o) / o)); }
};
struct Symmetric1 {
    static double of(double o, double s) { return std::fabs(s - o) / (std::fabs(s) + std::fabs(o)); }
};
struct Symmetric2 {
    static double of(double o, double s) { return (s - o) / ((s + o) / 2); }
};
struct H2 {
    static double of(double o, double s) { return (s - o) / s; }
};
struct H3 {
    static double of(double o, double s) { return (s - o) / (0.5 * (s + o)); }
};
struct H4 {
    static double of(double o, double s) { return (s - o) / std::sqrt(s * o); }
};
struct H5 {
    static double of(double o, double s) { return (s - o) / (1 / (0.5 * (1 / o + 1 / s))); }
};
struct H6 {
    static double of(double o, double s)
    {
        const double r = s / o;  // k = 1
        return (r - 1) / (0.5 * (1 + r));
    }
};

template <class Term, Average kind>
double PlainPercentAverage(const double* o, const double* s, size_t n)
{
    return 100 * PlainAverage<Term, kind>(o, s, n);
}

// H7 and H8: (s / o - 1) over the smallest or largest ratio of the series.
template <bool smallest, Average kind>
double PlainExtremeRatio(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    double extreme = smallest ? INFINITY : -INFINITY;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            const double r = s[k] / o[k];
            sum += kind == mean ? r - 1 : kind == meanAbsolute ? std::fabs(r - 1) : (r - 1) * (r - 1);
            extreme = smallest ? std::min(extreme, r) : std::max(extreme, r);
            count += 1;
        }
    return kind == rootMeanSquare ? std::sqrt(sum / count) / std::fabs(extreme)
                                  : sum / count / (kind == mean ? extreme : std::fabs(extreme));
}

// ---- One pass ---------------------------------------------------------------------------------------

double PlainEuclidean(const double* o, const double* s, size_t n)
{
    double sum = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k]))
            sum += (s[k] - o[k]) * (s[k] - o[k]);
    return std::sqrt(sum);
}

double PlainRangeNormalized(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0, low = INFINITY, high = -INFINITY;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            sum += (s[k] - o[k]) * (s[k] - o[k]);
            low = std::min(low, o[k]);
            high = std::max(high, o[k]);
            count += 1;
        }
    return std::sqrt(sum / count) / (high - low);
}

double PlainMeanNormalized(const double* o, const double* s, size_t n)
{
    double sum = 0, observed = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            sum += (s[k] - o[k]) * (s[k] - o[k]);
            observed += o[k];
            count += 1;
        }
    return std::sqrt(sum / count) / (observed / count);
}

double PlainScaled(const double* o, const double* s, size_t n)
{
    double errors = 0, naive = 0, count = 0, previous = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += std::fabs(s[k] - o[k]);
            if (count > 0)
                naive += std::fabs(o[k] - previous);
            previous = o[k];
            count += 1;
        }
    return (errors / count) / (naive / (count - 1));
}

double PlainDeviation(const double* o, const double* s, size_t n)
{
    double errors = 0, observed = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += std::fabs(s[k] - o[k]);
            observed += std::fabs(o[k]);
        }
    return errors / observed;
}

double PlainSpectralAngle(const double* o, const double* s, size_t n)
{
    double product = 0, ss = 0, oo = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            product += s[k] * o[k];
            ss += s[k] * s[k];
            oo += o[k] * o[k];
        }
    return std::acos(product / (std::sqrt(ss) * std::sqrt(oo)));
}

double PlainGradientAngle(const double* o, const double* s, size_t n)
{
    double product = 0, ss = 0, oo = 0, previousO = 0, previousS = 0;
    bool first = true;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            if (!first) {
                const double dO = o[k] - previousO, dS = s[k] - previousS;
                product += dO * dS;
                oo += dO * dO;
                ss += dS * dS;
            }
            first = false;
            previousO = o[k];
            previousS = s[k];
        }
    return std::acos(product / (std::sqrt(oo) * std::sqrt(ss)));
}

double PlainGeometricMeanDifference(const double* o, const double* s, size_t n)
{
    double simulated = 0, observed = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            simulated += std::log(std::log1p(s[k]));
            observed += std::log(std::log1p(o[k]));
            count += 1;
        }
    return std::exp(std::exp(simulated / count) - std::exp(observed / count));
}

// ---- Two passes: the means first --------------------------------------------------------------------

double PlainNormalizedEuclidean(const double* o, const double* s, size_t n)
{
    const Means m = PlainMeans(o, s, n);
    double sum = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            const double d = o[k] / m.observed - s[k] / m.simulated;
            sum += d * d;
        }
    return std::sqrt(sum);
}

double PlainInertial(const double* o, const double* s, size_t n)
{
    double sum = 0, differences = 0, count = 0, previous = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            sum += (s[k] - o[k]) * (s[k] - o[k]);
            if (count > 0)
                differences += o[k] - previous;
            previous = o[k];
            count += 1;
        }
    const double meanDifference = differences / (count - 1);
    double deviations = 0;
    bool first = true;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            if (!first)
                deviations += (o[k] - previous - meanDifference) * (o[k] - previous - meanDifference);
            first = false;
            previous = o[k];
        }
    return std::sqrt(sum / count) / std::sqrt(deviations / (count - 2));
}

double PlainAnomalyCorrelation(const double* o, const double* s, size_t n)
{
    const Means m = PlainMeans(o, s, n);
    double product = 0, ss = 0, oo = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            product += (s[k] - m.simulated) * (o[k] - m.observed);
            ss += (s[k] - m.simulated) * (s[k] - m.simulated);
            oo += (o[k] - m.observed) * (o[k] - m.observed);
        }
    return product / (m.count * std::sqrt(ss / (m.count - 1)) * std::sqrt(oo / (m.count - 1)));
}

double PlainWatterson(const double* o, const double* s, size_t n)
{
    const Means m = PlainMeans(o, s, n);
    double errors = 0, ss = 0, oo = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += (s[k] - o[k]) * (s[k] - o[k]);
            ss += (s[k] - m.simulated) * (s[k] - m.simulated);
            oo += (o[k] - m.observed) * (o[k] - m.observed);
        }
    const double spread =
        oo / (m.count - 1) + ss / (m.count - 1) + (m.simulated - m.observed) * (m.simulated - m.observed);
    return 2 / std::numbers::pi * std::asin(1 - errors / m.count / spread);
}

template <bool agreement>
double PlainLegatesMcCabe(const double* o, const double* s, size_t n)
{
    const Means m = PlainMeans(o, s, n);
    double errors = 0, deviations = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += std::fabs(s[k] - o[k]);
            deviations += std::fabs(o[k] - m.observed) + (agreement ? std::fabs(s[k] - m.observed) : 0.0);
        }
    return 1 - errors / deviations;
}

double PlainSpectralCorrelation(const double* o, const double* s, size_t n)
{
    const Means m = PlainMeans(o, s, n);
    double product = 0, ss = 0, oo = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            product += (o[k] - m.observed) * (s[k] - m.simulated);
            ss += (s[k] - m.simulated) * (s[k] - m.simulated);
            oo += (o[k] - m.observed) * (o[k] - m.observed);
        }
    return std::acos(product / (std::sqrt(oo) * std::sqrt(ss)));
}

double PlainInformationDivergence(const double* o, const double* s, size_t n)
{
    const Means m = PlainMeans(o, s, n);
    double sum = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k]))
            sum += (o[k] / m.observed - s[k] / m.simulated) *
                   ((std::log10(o[k]) - std::log10(m.observed)) - (std::log10(s[k]) - std::log10(m.simulated)));
    return sum;
}

double PlainMeanVariance(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            sum += std::log1p(o[k]) - std::log1p(s[k]);
            count += 1;
        }
    const double mean = sum / count;
    double squares = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            const double d = std::log1p(o[k]) - std::log1p(s[k]) - mean;
            squares += d * d;
        }
    return squares / count;
}

const PlainLoops loops({
    {"mle", PlainAverage<LogDifference, mean>},
    {"male", PlainAverage<LogDifference, meanAbsolute>},
    {"msle", PlainAverage<LogDifference, meanSquare>},
    {"rmsle", PlainAverage<LogDifference, rootMeanSquare>},
    {"ed", PlainEuclidean},
    {"ned", PlainNormalizedEuclidean},
    {"nrmse_range", PlainRangeNormalized},
    {"nrmse_mean", PlainMeanNormalized},
    {"irmse", PlainInertial},
    {"mase", PlainScaled},
    {"acc", PlainAnomalyCorrelation},
    {"mape", PlainPercentAverage<Percentage, meanAbsolute>},
    {"mapd", PlainDeviation},
    {"maape", PlainAverage<Arctangent, mean>},
    {"smape1", PlainPercentAverage<Symmetric1, mean>},
    {"smape2", PlainPercentAverage<Symmetric2, meanAbsolute>},
    {"watt_m", PlainWatterson},
    {"lm_index", PlainLegatesMcCabe<false>},
    {"d1_p", PlainLegatesMcCabe<true>},
    {"sa", PlainSpectralAngle},
    {"sc", PlainSpectralCorrelation},
    {"sid", PlainInformationDivergence},
    {"sga", PlainGradientAngle},
    {"h1_mhe", PlainAverage<Percentage, mean>},
    {"h1_mahe", PlainAverage<Percentage, meanAbsolute>},
    {"h1_rmshe", PlainAverage<Percentage, rootMeanSquare>},
    {"h2_mhe", PlainAverage<H2, mean>},
    {"h2_mahe", PlainAverage<H2, meanAbsolute>},
    {"h2_rmshe", PlainAverage<H2, rootMeanSquare>},
    {"h3_mhe", PlainAverage<H3, mean>},
    {"h3_mahe", PlainAverage<H3, meanAbsolute>},
    {"h3_rmshe", PlainAverage<H3, rootMeanSquare>},
    {"h4_mhe", PlainAverage<H4, mean>},
    {"h4_mahe", PlainAverage<H4, meanAbsolute>},
    {"h4_rmshe", PlainAverage<H4, rootMeanSquare>},
    {"h5_mhe", PlainAverage<H5, mean>},
    {"h5_mahe", PlainAverage<H5, meanAbsolute>},
    {"h5_rmshe", PlainAverage<H5, rootMeanSquare>},
    {"h6_mhe", PlainAverage<H6, mean>},
    {"h6_mahe", PlainAverage<H6, meanAbsolute>},
    {"h6_rmshe", PlainAverage<H6, rootMeanSquare>},
    {"h7_mhe", PlainExtremeRatio<true, mean>},
    {"h7_mahe", PlainExtremeRatio<true, meanAbsolute>},
    {"h7_rmshe", PlainExtremeRatio<true, rootMeanSquare>},
    {"h8_mhe", PlainExtremeRatio<false, mean>},
    {"h8_mahe", PlainExtremeRatio<false, meanAbsolute>},
    {"h8_rmshe", PlainExtremeRatio<false, rootMeanSquare>},
    {"h10_mhe", PlainAverage<LogDifference, mean>},
    {"h10_mahe", PlainAverage<LogDifference, meanAbsolute>},
    {"h10_rmshe", PlainAverage<LogDifference, rootMeanSquare>},
    {"g_mean_diff", PlainGeometricMeanDifference},
    {"mean_var", PlainMeanVariance},
});

}  // namespace
