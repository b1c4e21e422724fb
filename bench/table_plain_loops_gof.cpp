// Plain loops of hydroGOF's gof() measures that read the pairs once or twice: the references of
// bench/table_bench.cpp for them. Each is written as anyone would write it: the pairs' means in a
// first loop where the measure needs them, its sums in a second.
#include <cmath>

#include "bench/table_plain_loops.h"

namespace {

double PlainMeanError(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            sum += s[k] - o[k];
            count += 1;
        }
    return sum / count;
}

double PlainMeanSquareError(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            sum += (s[k] - o[k]) * (s[k] - o[k]);
            count += 1;
        }
    return sum / count;
}

double PlainUnbiasedRootMeanSquare(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    const double bias = means.simulated - means.observed;
    double sum = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k]))
            sum += (s[k] - o[k] - bias) * (s[k] - o[k] - bias);
    return std::sqrt(sum / means.count);
}

double PlainNormalisedRootMeanSquare(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double errors = 0, spread = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += (s[k] - o[k]) * (s[k] - o[k]);
            spread += (o[k] - means.observed) * (o[k] - means.observed);
        }
    return 100 * std::sqrt(errors / means.count) / std::sqrt(spread / (means.count - 1));
}

double PlainRmseDeviationRatio(const double* o, const double* s, size_t n)
{
    return PlainNormalisedRootMeanSquare(o, s, n) / 100;
}

double PlainDeviationRatio(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double observed = 0, simulated = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            observed += (o[k] - means.observed) * (o[k] - means.observed);
            simulated += (s[k] - means.simulated) * (s[k] - means.simulated);
        }
    return std::sqrt(simulated / observed);
}

double PlainModifiedEfficiency(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double errors = 0, benchmark = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += std::fabs(s[k] - o[k]);
            benchmark += std::fabs(o[k] - means.observed);
        }
    return 1 - errors / benchmark;
}

double PlainRelativeEfficiency(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double errors = 0, benchmark = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += ((s[k] - o[k]) / o[k]) * ((s[k] - o[k]) / o[k]);
            benchmark += (o[k] - means.observed) * (o[k] - means.observed);
        }
    return 1 - errors / (benchmark / (means.observed * means.observed));
}

double PlainWeightedEfficiency(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double errors = 0, benchmark = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += o[k] * (s[k] - o[k]) * (s[k] - o[k]);
            benchmark += o[k] * (o[k] - means.observed) * (o[k] - means.observed);
        }
    return 1 - errors / benchmark;
}

double PlainRefinedAgreement(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double a = 0, b = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            a += std::fabs(s[k] - o[k]);
            b += std::fabs(o[k] - means.observed);
        }
    b *= 2;
    return a <= b ? 1 - a / b : b / a - 1;
}

double PlainModifiedAgreement(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double errors = 0, potential = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += std::fabs(s[k] - o[k]);
            potential += std::fabs(s[k] - means.observed) + std::fabs(o[k] - means.observed);
        }
    return 1 - errors / potential;
}

double PlainRelativeAgreement(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double errors = 0, potential = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            const double reach = std::fabs(s[k] - means.observed) + std::fabs(o[k] - means.observed);
            errors += ((s[k] - o[k]) / o[k]) * ((s[k] - o[k]) / o[k]);
            potential += reach * reach;
        }
    return 1 - errors / (potential / (means.observed * means.observed));
}

double PlainPersistence(const double* o, const double* s, size_t n)
{
    double errors = 0, changes = 0, previous = 0;
    bool first = true;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            if (!first) {
                errors += (s[k] - o[k]) * (s[k] - o[k]);
                changes += (o[k] - previous) * (o[k] - previous);
            }
            first = false;
            previous = o[k];
        }
    return 1 - errors / changes;
}

double PlainPearson(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double oo = 0, ss = 0, os = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            oo += (o[k] - means.observed) * (o[k] - means.observed);
            ss += (s[k] - means.simulated) * (s[k] - means.simulated);
            os += (o[k] - means.observed) * (s[k] - means.simulated);
        }
    return os / std::sqrt(oo * ss);
}

double PlainWeightedDetermination(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double oo = 0, errors = 0, products = 0, squares = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            oo += (o[k] - means.observed) * (o[k] - means.observed);
            errors += (s[k] - o[k]) * (s[k] - o[k]);
            products += o[k] * s[k];
            squares += o[k] * o[k];
        }
    const double r2 = 1 - errors / oo;
    const double b = products / squares;
    return b <= 1 ? std::fabs(b) * r2 : r2 / std::fabs(b);
}

double PlainVolumetricEfficiency(const double* o, const double* s, size_t n)
{
    double errors = 0, volume = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            errors += std::fabs(s[k] - o[k]);
            volume += o[k];
        }
    return 1 - errors / volume;
}

double PlainLiuMean(const double* o, const double* s, size_t n)
{
    double squares = 0, sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            squares += (s[k] - o[k]) * (s[k] - o[k]);
            sum += o[k];
            count += 1;
        }
    return 1 - (squares / count) / ((sum / count) * (sum / count));
}

double PlainLeeChoi(const double* o, const double* s, size_t n)
{
    const Means means = PlainMeans(o, s, n);
    double oo = 0, ss = 0, os = 0;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            oo += (o[k] - means.observed) * (o[k] - means.observed);
            ss += (s[k] - means.simulated) * (s[k] - means.simulated);
            os += (o[k] - means.observed) * (s[k] - means.simulated);
        }
    const double r = os / std::sqrt(oo * ss);
    const double alpha = std::sqrt(ss / oo);
    const double beta = means.simulated / means.observed;
    return 1 - std::sqrt((r * alpha - 1) * (r * alpha - 1) + (r / alpha - 1) * (r / alpha - 1) +
                         (beta - 1) * (beta - 1));
}

const PlainLoops gofLoops({
    {"me", PlainMeanError},
    {"mse", PlainMeanSquareError},
    {"ubrmse", PlainUnbiasedRootMeanSquare},
    {"nrmse", PlainNormalisedRootMeanSquare},
    {"rsr", PlainRmseDeviationRatio},
    {"rsd", PlainDeviationRatio},
    {"nse_mod", PlainModifiedEfficiency},
    {"nse_rel", PlainRelativeEfficiency},
    {"wnse", PlainWeightedEfficiency},
    {"dr", PlainRefinedAgreement},
    {"dmod", PlainModifiedAgreement},
    {"drel", PlainRelativeAgreement},
    {"cp", PlainPersistence},
    {"pearson_r", PlainPearson},
    {"br2", PlainWeightedDetermination},
    {"ve", PlainVolumetricEfficiency},
    {"lme", PlainLiuMean},
    {"lce", PlainLeeChoi},
});

}  // namespace
