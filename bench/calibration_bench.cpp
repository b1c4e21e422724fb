// The calibration kernels on the array path (analysis/series_source.h's ArraySpan as the value
// reader, as the Python package calls them), each beside
// a plain loop over the same double arrays that computes the same figure with the same passes:
// the pairs with a NaN left out, population deviations, the sorting measures on copies.
//
// Each benchmark <Kernel>/array/<steps> reports the counter "ratio": its time per call over the
// plain loop's, both taken in the same process on the same data, call after call in turn (the
// benchmark's own time is the kernel's alone). Before a
// kernel is timed its figure is compared with the plain loop's; a difference skips it with an
// error, so that a ratio is never reported for two computations that disagree. The one- and
// two-pass measures run at 10^7 steps, the sorting ones (non-parametric KGE, FHV, FLV, FMS) at
// 10^6 and 10^7. bench/calibration_numpy.py times the same formulas in numpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/error_measures.h"
#include "analysis/flow_duration.h"
#include "analysis/kling_gupta.h"
#include "analysis/series_source.h"
#include "analysis/transformed_efficiency.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Hydrograph-like flows with a flood every 50 steps, the simulation a little late and low, and a
// missing observed value every 997 steps.
struct Series {
    std::vector<double> times;
    std::vector<double> observed;
    std::vector<double> simulated;
};

Series MakeSeries(long steps)
{
    Series series;
    series.times.resize(size_t(steps));
    series.observed.resize(size_t(steps));
    series.simulated.resize(size_t(steps));
    for (long i = 0; i < steps; ++i) {
        const double phase = 2.0 * pi * double(i) / 50.0;
        series.times[size_t(i)] = double(i);
        series.observed[size_t(i)] = i % 997 == 500 ? nan : 4.0 - 3.5 * std::cos(phase) + 0.3 * std::sin(1.7 * double(i));
        series.simulated[size_t(i)] = 3.8 - 3.2 * std::cos(phase - 0.2);
    }
    return series;
}

const Series& SeriesOf(long steps)
{
    static std::map<long, std::unique_ptr<Series>> made;
    std::unique_ptr<Series>& series = made[steps];
    if (!series)
        series = std::make_unique<Series>(MakeSeries(steps));
    return *series;
}

// ---- the plain loops ------------------------------------------------------------------------------

bool Pair(double o, double s) { return !std::isnan(o) && !std::isnan(s); }

struct Moments {
    double n = 0, mo = 0, ms = 0, soo = 0, sss = 0, sos = 0;
};

Moments PlainMoments(const double* o, const double* s, size_t n)
{
    Moments m;
    double so = 0, ss = 0;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            so += o[k];
            ss += s[k];
            m.n += 1;
        }
    m.mo = so / m.n;
    m.ms = ss / m.n;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            const double a = o[k] - m.mo, b = s[k] - m.ms;
            m.soo += a * a;
            m.sss += b * b;
            m.sos += a * b;
        }
    return m;
}

double PlainKlingGupta2012(const double* o, const double* s, size_t n)
{
    const Moments m = PlainMoments(o, s, n);
    const double r = m.sos / (std::sqrt(m.soo) * std::sqrt(m.sss));
    const double so = std::sqrt(m.soo / m.n), ss = std::sqrt(m.sss / m.n);
    const double gamma = (ss / m.ms) / (so / m.mo), beta = m.ms / m.mo;
    return 1 - std::sqrt((r - 1) * (r - 1) + (gamma - 1) * (gamma - 1) + (beta - 1) * (beta - 1));
}

double PlainRootMeanSquare(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            sum += (o[k] - s[k]) * (o[k] - s[k]);
            count += 1;
        }
    return std::sqrt(sum / count);
}

double PlainPercentBias(const double* o, const double* s, size_t n)
{
    double observed = 0, difference = 0;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            observed += o[k];
            difference += o[k] - s[k];
        }
    return difference / observed * 100;
}

double PlainAgreement(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            sum += o[k];
            count += 1;
        }
    const double mo = sum / count;
    double errors = 0, potential = 0;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            const double p = std::fabs(s[k] - mo) + std::fabs(o[k] - mo);
            errors += (o[k] - s[k]) * (o[k] - s[k]);
            potential += p * p;
        }
    return 1 - errors / potential;
}

double PlainLogEfficiency(const double* o, const double* s, size_t n)
{
    double sum = 0, count = 0;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            sum += o[k];
            count += 1;
        }
    const double offset = sum / count / 100;
    double origin = 0, deviations = 0, squares = 0, errors = 0;
    bool first = true;
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            const double a = std::log(o[k] + offset), b = std::log(s[k] + offset);
            if (first) {
                origin = a;
                first = false;
            }
            deviations += a - origin;
            squares += (a - origin) * (a - origin);
            errors += (a - b) * (a - b);
        }
    return 1 - errors / (squares - deviations * deviations / count);
}

void PlainCollect(const double* o, const double* s, size_t n, std::vector<double>& po, std::vector<double>& ps)
{
    po.clear();
    ps.clear();
    for (size_t k = 0; k < n; ++k)
        if (Pair(o[k], s[k])) {
            po.push_back(o[k]);
            ps.push_back(s[k]);
        }
}

double PlainNonParametric(const double* o, const double* s, size_t n)
{
    std::vector<double> po, ps;
    PlainCollect(o, s, n, po, ps);
    const size_t count = po.size();
    auto ranks = [count](std::vector<double>& values, std::vector<double>& rank) {
        std::vector<std::pair<double, std::uint32_t>> order(count);
        for (size_t k = 0; k < count; ++k)
            order[k] = {values[k], std::uint32_t(k)};
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rank.resize(count);
        for (size_t first = 0; first < count;) {
            size_t last = first;
            while (last + 1 < count && order[last + 1].first == order[first].first)
                ++last;
            for (size_t k = first; k <= last; ++k) {
                rank[order[k].second] = (double(first) + double(last)) / 2 + 1;
                values[k] = order[k].first;
            }
            first = last + 1;
        }
    };
    const double mo = std::accumulate(po.begin(), po.end(), 0.0) / double(count);
    const double ms = std::accumulate(ps.begin(), ps.end(), 0.0) / double(count);
    std::vector<double> ro, rs;
    ranks(po, ro);
    ranks(ps, rs);
    const double meanRank = (double(count) + 1) / 2;
    double soo = 0, sss = 0, sos = 0, curve = 0;
    for (size_t k = 0; k < count; ++k) {
        soo += (ro[k] - meanRank) * (ro[k] - meanRank);
        sss += (rs[k] - meanRank) * (rs[k] - meanRank);
        sos += (ro[k] - meanRank) * (rs[k] - meanRank);
        curve += std::fabs(ps[k] / (double(count) * ms) - po[k] / (double(count) * mo));
    }
    const double r = sos / (std::sqrt(soo) * std::sqrt(sss)), alpha = 1 - curve / 2, beta = ms / mo;
    return 1 - std::sqrt((r - 1) * (r - 1) + (alpha - 1) * (alpha - 1) + (beta - 1) * (beta - 1));
}

double PlainHighFlows(const double* o, const double* s, size_t n)
{
    std::vector<double> po, ps;
    PlainCollect(o, s, n, po, ps);
    const size_t high = FlowDurationSegment(0.02, po.size());
    auto top = [high](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + (high - 1), v.end(), std::greater<double>());
        return std::accumulate(v.begin(), v.begin() + high, 0.0);
    };
    const double so = top(po), ss = top(ps);
    return (so - ss) / so * 100;
}

double PlainLowFlows(const double* o, const double* s, size_t n)
{
    std::vector<double> po, ps;
    PlainCollect(o, s, n, po, ps);
    const size_t low = FlowDurationSegment(0.3, po.size());
    auto spread = [low](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + (low - 1), v.end());
        const double least = std::log(*std::min_element(v.begin(), v.begin() + low));
        double sum = 0;
        for (size_t k = 0; k < low; ++k)
            sum += std::log(v[k]) - least;
        return sum;
    };
    const double so = spread(po), ss = spread(ps);
    return (so - ss) / so * 100;
}

double PlainMidSlope(const double* o, const double* s, size_t n)
{
    std::vector<double> po, ps;
    PlainCollect(o, s, n, po, ps);
    const size_t count = po.size();
    const size_t high = count - 1 - FlowDurationSegment(0.2, count), low = count - 1 - FlowDurationSegment(0.7, count);
    auto slope = [high, low](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + high, v.end());
        const double upper = v[high];
        std::nth_element(v.begin(), v.begin() + low, v.begin() + high);
        return std::log(upper) - std::log(v[low]);
    };
    const double so = slope(po), ss = slope(ps);
    return (so - ss) / so * 100;
}

// ---- the kernels and their loops ------------------------------------------------------------------

struct Subject {
    const char* name;
    std::function<double(const ArraySpan&, const ArraySpan&)> kernel;
    std::function<double(const double*, const double*, size_t)> plain;
};

template <class Kernel>
std::function<double(const ArraySpan&, const ArraySpan&)> Figure(Kernel kernel)
{
    return [kernel](const ArraySpan& o, const ArraySpan& s) {
        PairedFigure figure;
        return SUCCEEDED(kernel(o, s, &figure)) ? figure.value : nan;
    };
}

const Subject subjects[] = {
    {"KlingGuptaEfficiency2012",
     [](const ArraySpan& o, const ArraySpan& s) {
         KlingGuptaResult kge;
         return SUCCEEDED(KlingGuptaEfficiency(o, s, KlingGuptaForm::kling2012, KlingGuptaWeights{}, &kge)) ? kge.efficiency
                                                                                                             : nan;
     },
     PlainKlingGupta2012},
    {"RootMeanSquareError", Figure(&RootMeanSquareError<const ArraySpan, const ArraySpan>), PlainRootMeanSquare},
    {"PercentBias", Figure(&PercentBias<const ArraySpan, const ArraySpan>), PlainPercentBias},
    {"IndexOfAgreement", Figure(&IndexOfAgreement<const ArraySpan, const ArraySpan>), PlainAgreement},
    {"LogEfficiency",
     [](const ArraySpan& o, const ArraySpan& s) {
         TransformedEfficiencyResult result;
         return SUCCEEDED(TransformedEfficiency(o, s, FlowTransform::logarithm, std::nullopt, &result))
                    ? result.efficiency
                    : nan;
     },
     PlainLogEfficiency},
    {"NonParametricKlingGupta",
     [](const ArraySpan& o, const ArraySpan& s) {
         KlingGuptaResult kge;
         return SUCCEEDED(NonParametricKlingGuptaEfficiency(o, s, KlingGuptaWeights{}, &kge)) ? kge.efficiency : nan;
     },
     PlainNonParametric},
    {"HighFlowVolumeBias", Figure(&HighFlowVolumeBias<const ArraySpan, const ArraySpan>), PlainHighFlows},
    {"LowFlowVolumeBias", Figure(&LowFlowVolumeBias<const ArraySpan, const ArraySpan>), PlainLowFlows},
    {"MidSegmentSlopeBias", Figure(&MidSegmentSlopeBias<const ArraySpan, const ArraySpan>), PlainMidSlope},
};

void Run(benchmark::State& state, const Subject* subject)
{
    const long steps = long(state.range(0));
    const Series& series = SeriesOf(steps);
    const ArraySpan observed(series.observed.data(), LONG(steps));
    const ArraySpan simulated(series.simulated.data(), LONG(steps));
    const double expected = subject->plain(series.observed.data(), series.simulated.data(), size_t(steps));
    const double actual = subject->kernel(observed, simulated);
    if (!(std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)))) {
        state.SkipWithError(("the kernel gives " + std::to_string(actual) + ", the plain loop " +
                             std::to_string(expected))
                                .c_str());
        return;
    }
    // Kernel and plain loop alternate, call by call, so that the machine's other work weighs on
    // both alike.
    using Clock = std::chrono::steady_clock;
    double seconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(subject->kernel(observed, simulated));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(subject->plain(series.observed.data(), series.simulated.data(), size_t(steps)));
        const auto end = Clock::now();
        seconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["ratio"] = seconds / plainSeconds;
    state.counters["figure"] = actual;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

const bool registered = [] {
    for (const Subject& subject : subjects) {
        const bool sorting = std::string(subject.name).find("NonParametric") == 0 ||
                             std::string(subject.name).find("FlowVolume") != std::string::npos ||
                             std::string(subject.name).find("MidSegment") == 0;
        auto* b = benchmark::RegisterBenchmark((std::string(subject.name) + "/array").c_str(), Run, &subject);
        b->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.1)->UseManualTime();
        if (sorting)
            b->Arg(1000000);
        b->Arg(10000000);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
