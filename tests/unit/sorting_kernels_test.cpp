// The sorting measures' machinery: the radix ranks (analysis/ranks.h) against a comparison sort, the
// non-parametric Kling-Gupta efficiency against the comparison sort it used to rank with, the pairs
// that a run finds once (analysis/pair_kernels.h, PairsOfRun), and measures that allocate nothing
// once a thread's scratch has grown.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analysis/kling_gupta.h"
#include "analysis/measure_scratch.h"
#include "analysis/measure_table.h"
#include "analysis/pair_kernels.h"
#include "analysis/ranks.h"
#include "analysis/series_description.h"
#include "tests/support/allocations.h"
#include "tests/support/hresult.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Values that a sort of doubles can get wrong: negative and positive, both zeros, denormals, the
// largest and smallest magnitudes, and ties (a share drawn from a few values).
std::vector<double> AwkwardValues(size_t count, unsigned seed, double tiedShare, bool huge = true)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 3.0);
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               2.5e-310,
                               -2.5e-310,
                               std::numeric_limits<double>::min(),
                               -std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               1e300,
                               -1e300,
                               1.0,
                               -1.0,
                               3.125};
    std::vector<double> values(count);
    for (double& value : values) {
        const double pick = unit(random);
        if (pick < tiedShare) {
            value = specials[size_t(unit(random) * std::size(specials))];
            if (!huge && std::fabs(value) > 1e10)
                value = 2.0;
        }
        else if (pick < tiedShare + 0.05)
            value = std::round(normal(random));  // small whole numbers: more ties
        else
            value = normal(random) * std::pow(10.0, std::round(normal(random)) * (huge ? 1.0 : 0.3));
    }
    return values;
}

// The ranks by a comparison sort, stable (equal values in step order) or not, in the form the radix
// ranks give them.
struct Ordered {
    std::vector<std::uint64_t> sortedBits;  // the values in ascending order, zeros as +0.0
    std::vector<std::uint32_t> order;  // the steps in that order
    std::vector<std::uint64_t> twiceRanks;  // by step
};

// A comparison sort of (value, step) pairs, stable (ties in step order, std::stable_sort) or not
// (std::sort's order), as the ranks were made before the radix ranks: sorts values in place and
// calls rank(step, averageRank) in the sort's order.
template <class Rank>
void ComparisonSortAndRank(std::vector<double>& values, bool stable, Rank&& rank)
{
    std::vector<std::pair<double, std::uint32_t>> order(values.size());
    for (size_t index = 0; index < values.size(); ++index)
        order[index] = {values[index], std::uint32_t(index)};
    const auto less = [](const auto& left, const auto& right) { return left.first < right.first; };
    if (stable)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::sort(order.begin(), order.end(), less);
    for (size_t first = 0; first < order.size();) {
        size_t last = first;
        while (last + 1 < order.size() && order[last + 1].first == order[first].first)
            ++last;
        const double averageRank = (double(first) + double(last)) / 2.0 + 1.0;
        for (size_t k = first; k <= last; ++k) {
            values[k] = order[k].first;
            rank(order[k].second, averageRank);
        }
        first = last + 1;
    }
}

Ordered ComparisonOrder(std::vector<double> values, bool stable)
{
    Ordered ordered;
    ordered.twiceRanks.resize(values.size());
    ComparisonSortAndRank(values, stable, [&](std::uint32_t index, double rank) {
        ordered.order.push_back(index);
        ordered.twiceRanks[index] = std::uint64_t(2.0 * rank);
    });
    for (const double value : values)
        ordered.sortedBits.push_back(std::bit_cast<std::uint64_t>(value + 0.0));
    return ordered;
}

// The radix ranks of values at every step but those left out; a series longer than wholeLimit is
// sorted in parts.
Ordered RadixOrder(const std::vector<double>& values, const std::vector<LONG>& leftOut, ScratchArena& arena,
                   size_t wholeLimit)
{
    const PairSide side(ArraySpan(values.data(), LONG(values.size())), LONG(values.size()), leftOut);
    std::vector<std::uint32_t> stepOfPlace(side.count());
    side.forEachStretch([&](LONG first, LONG end, size_t index) {
        for (LONG step = first; step < end; ++step)
            stepOfPlace[index++] = std::uint32_t(step);
    });
    Ordered ordered;
    ordered.twiceRanks.resize(side.count());
    size_t expectedPlace = 0;
    auto carry = [&](size_t index) { return stepOfPlace[index]; };
    auto visit = [&](size_t place, double value, std::uint32_t step, std::uint64_t twiceRank) {
        EXPECT_EQ(expectedPlace++, place);
        ordered.sortedBits.push_back(std::bit_cast<std::uint64_t>(value));
        ordered.order.push_back(step);
        ordered.twiceRanks[size_t(std::lower_bound(stepOfPlace.begin(), stepOfPlace.end(), step) -
                                  stepOfPlace.begin())] = twiceRank;
    };
    rank_detail::VisitInOrder(side, carry, arena, visit, wholeLimit);
    EXPECT_EQ(side.count(), expectedPlace);
    return ordered;
}

TEST(SortingKernels, RadixRanksAreTheComparisonSorts)
{
    struct Case {
        const char* what;
        std::vector<double> values;
        size_t leftOutEvery;  // every n-th step left out, 0: none
        size_t wholeLimit = rank_detail::wholeSeries;
    };
    // The long cases are sorted in parts from fewer values than a series needs for it, so that the
    // same code runs on a short fixture: sampled buckets, two parts, pieces.
    constexpr size_t inParts = 20000;
    std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one value", {-0.0}, 0},
        {"both zeros and denormals", {0.0, -0.0, 4.9e-324, -4.9e-324, 0.0, -0.0, 2.2e-308, -2.2e-308}, 0},
        {"all equal", std::vector<double>(300, 7.5), 0},
        {"short, awkward", AwkwardValues(1000, 1, 0.3), 0},
        {"short, awkward, with steps left out", AwkwardValues(5000, 2, 0.2), 7},
        // Longer than the cache's pieces: split by 8 bits first.
        {"whole, in pieces", AwkwardValues(100000, 3, 0.1), 0},
        // A tie that holds a large share (of the specials) and a spread of magnitudes.
        {"in parts", AwkwardValues(60001, 4, 0.4), 0, inParts},
        {"in parts, with steps left out", AwkwardValues(80001, 5, 0.02), 3, inParts},
    };
    {
        // Periodic, as a hydrograph's simulation: a few values, each a large share.
        std::vector<double> periodic(50001);
        for (size_t k = 0; k < periodic.size(); ++k)
            periodic[k] = 3.0 + std::floor(4.0 * std::sin(double(k) * 0.1256637));
        cases.push_back({"in parts, periodic", periodic, 0, inParts});
    }
    ScratchArena arena;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LONG> leftOut;
        std::vector<double> taken;
        std::vector<std::uint32_t> stepOfTaken;
        std::vector<double> withGaps = c.values;
        for (size_t k = 0; k < c.values.size(); ++k) {
            if (c.leftOutEvery && k % c.leftOutEvery == 1) {
                leftOut.push_back(LONG(k));
                withGaps[k] = nan;  // never read
            } else {
                taken.push_back(c.values[k]);
                stepOfTaken.push_back(std::uint32_t(k));
            }
        }
        const Ordered radix = RadixOrder(withGaps, leftOut, arena, c.wholeLimit);
        const Ordered stable = ComparisonOrder(taken, true);
        const Ordered unstable = ComparisonOrder(taken, false);
        // The same values in the same order, the same ranks, and ties in step order.
        EXPECT_TRUE(radix.sortedBits == stable.sortedBits);
        EXPECT_TRUE(radix.sortedBits == unstable.sortedBits);
        EXPECT_TRUE(radix.twiceRanks == stable.twiceRanks);
        EXPECT_TRUE(radix.twiceRanks == unstable.twiceRanks);
        std::vector<std::uint32_t> stableSteps;
        for (const std::uint32_t k : stable.order)
            stableSteps.push_back(stepOfTaken[k]);
        EXPECT_TRUE(radix.order == stableSteps);
    }
}

// The figures of the non-parametric efficiency, by their bits.
struct Figures {
    HRESULT code = S_OK;
    std::vector<std::uint64_t> bits;
    LONG pairs = 0;

    bool operator==(const Figures&) const = default;
};

// The non-parametric efficiency as it was computed before the radix ranks: the comparison sort's
// ranks, the simulated ones met with the observed ones in the sort's order.
Figures ComparisonSortEfficiency(std::vector<double> o, std::vector<double> s, bool stable)
{
    const size_t n = o.size();
    double observedSum = 0.0, simulatedSum = 0.0;
    for (size_t k = 0; k < n; ++k)
        simulatedSum += s[k];
    for (size_t k = 0; k < n; ++k)
        observedSum += o[k];
    const double mo = observedSum / double(n), ms = simulatedSum / double(n);
    const double meanRank = (double(n) + 1.0) / 2.0;
    std::vector<double> observedRanks(n);
    double observedSquares = 0.0, simulatedSquares = 0.0, products = 0.0;
    ComparisonSortAndRank(o, stable, [&](std::uint32_t index, double rank) {
        observedRanks[index] = rank;
        observedSquares += (rank - meanRank) * (rank - meanRank);
    });
    ComparisonSortAndRank(s, stable, [&](std::uint32_t index, double rank) {
        simulatedSquares += (rank - meanRank) * (rank - meanRank);
        products += (observedRanks[index] - meanRank) * (rank - meanRank);
    });
    const double r = products / (std::sqrt(observedSquares) * std::sqrt(simulatedSquares));
    double curve = 0.0;
    for (size_t k = 0; k < n; ++k)
        curve += std::fabs(s[k] / (double(n) * ms) - o[k] / (double(n) * mo));
    const double alpha = 1.0 - 0.5 * curve, beta = ms / mo;
    const double efficiency = 1.0 - std::sqrt((r - 1.0) * (r - 1.0) + (alpha - 1.0) * (alpha - 1.0) +
                                              (beta - 1.0) * (beta - 1.0));
    Figures figures{S_OK, {}, LONG(n)};
    for (const double value : {efficiency, r, alpha, beta})
        figures.bits.push_back(std::bit_cast<std::uint64_t>(value));
    return figures;
}

// The table's non-parametric efficiency on two arrays, with the thread's scratch (or none) and the
// observed side described (or not).
Figures TableEfficiency(const std::vector<double>& o, const std::vector<double>& s, MeasureScratch* scratch,
                        bool described)
{
    const MeasureEntry& entry = *FindMeasure("kgenp");
    const std::vector<double> options = DefaultOptions(entry);
    MeasureInput input;
    input.observed.values = ArraySpan(o.data(), LONG(o.size()));
    input.simulated.values = ArraySpan(s.data(), LONG(s.size()));
    input.options = options.data();
    input.scratch = scratch;
    SeriesDescription description;
    if (described) {
        Describe(input.observed, measure_blocks::ranks, nullptr, &description, scratch);
        input.observedDescription = &description;
    }
    if (scratch)
        scratch->startRun();
    MeasureResult result;
    Figures figures{RunMeasure(entry, input, &result), {}, result.pairs};
    for (size_t k = 0; k < 4; ++k)
        figures.bits.push_back(std::bit_cast<std::uint64_t>(result.values[k]));
    return figures;
}

// Flows as a hydrograph's: positive, rounded to a thousandth as files hold them (so with many ties).
TEST(SortingKernels, RadixSortOfValuesIsTheComparisonSort)
{
    struct Case {
        const char* what;
        std::vector<double> values;
    };
    std::vector<double> allEqual(5000, -2.5);
    std::vector<double> sortedAlready = AwkwardValues(3000, 9, 0.1);
    std::sort(sortedAlready.begin(), sortedAlready.end());
    std::vector<double> descending = sortedAlready;
    std::reverse(descending.begin(), descending.end());
    std::vector<double> bothZeros(2000);
    for (size_t k = 0; k < bothZeros.size(); ++k)
        bothZeros[k] = k % 3 == 0 ? -0.0 : k % 3 == 1 ? 0.0 : -1.0 / double(k);
    const Case cases[] = {
        {"empty", {}},
        {"short, by comparisons", AwkwardValues(1000, 6, 0.3)},
        {"awkward", AwkwardValues(100000, 7, 0.1)},
        {"mostly ties", AwkwardValues(50001, 8, 0.9)},
        {"all equal: every pass left out", allEqual},
        {"sorted already", sortedAlready},
        {"descending", descending},
        {"both zeros among negatives", bothZeros},
        {"infinities", {inf, -inf, 1.0, -inf, 0.0, inf, -0.0, 3.0}},
    };
    ScratchArena arena;
    for (const Case& c : cases) {
        std::vector<double> expected = c.values;
        std::sort(expected.begin(), expected.end());
        std::vector<double> sorted = c.values;
        SortValues(sorted.data(), sorted.size(), arena);
        ASSERT_EQ(expected.size(), sorted.size()) << c.what;
        for (size_t k = 0; k < sorted.size(); ++k)
            ASSERT_EQ(expected[k], sorted[k]) << c.what << ", place " << k;  // -0.0 == 0.0
        // The weighted sum of the knowable moments is the same double over either order.
        double expectedSum = 0.0;
        double sum = 0.0;
        for (size_t k = 0; k < sorted.size(); ++k) {
            expectedSum += 2.0 * double(k) * expected[k];
            sum += 2.0 * double(k) * sorted[k];
        }
        if (!std::isnan(expectedSum))
            EXPECT_EQ(std::bit_cast<std::uint64_t>(expectedSum), std::bit_cast<std::uint64_t>(sum)) << c.what;
    }
}

std::vector<double> Flows(size_t count, unsigned seed, double lag)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> flows(count);
    for (size_t k = 0; k < count; ++k) {
        const double wave = std::max(0.0, std::sin(double(k) * 0.01 - lag));
        flows[k] = std::round((3.0 + 20.0 * wave * wave * wave + noise(random)) * 1000.0) / 1000.0;
    }
    return flows;
}

TEST(SortingKernels, NonParametricEfficiencyIsTheComparisonSorts)
{
    struct Case {
        const char* what;
        std::vector<double> observed, simulated;
        bool anyTieOrder;  // short enough for every sum to be exact: any order of ties gives its bits
    };
    std::vector<Case> cases = {
        {"short flows", Flows(500, 1, 0.0), Flows(500, 2, 0.2), true},
        {"awkward values", AwkwardValues(20000, 6, 0.2, false), AwkwardValues(20000, 7, 0.3, false), true},
        {"flows with many ties", Flows(50000, 3, 0.0), Flows(50000, 4, 0.3), true},
        // Beyond the exact sums: ties summed in step order, as a stable sort leaves them.
        {"long flows with many ties", Flows(250000, 5, 0.0), Flows(250000, 6, 0.1), false},
    };
    MeasureScratch scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Figures expected = ComparisonSortEfficiency(c.observed, c.simulated, true);
        if (c.anyTieOrder) {
            EXPECT_TRUE(expected == ComparisonSortEfficiency(c.observed, c.simulated, false));
        }
        EXPECT_TRUE(expected == TableEfficiency(c.observed, c.simulated, nullptr, false));
        EXPECT_TRUE(expected == TableEfficiency(c.observed, c.simulated, &scratch, false));
        EXPECT_TRUE(expected == TableEfficiency(c.observed, c.simulated, &scratch, true));
    }
}

// The pairs of two series as a plain loop collects them: both values finite, and through the
// cleaning.
std::pair<std::vector<double>, std::vector<double>> PlainPairs(const std::vector<double>& o,
                                                                const std::vector<double>& s, PairCleaning cleaning)
{
    std::pair<std::vector<double>, std::vector<double>> pairs;
    const auto kept = [&](double value) {
        return std::isfinite(value) && !(cleaning.removeZero && value == 0.0) &&
               !(cleaning.removeNegative && value < 0.0);
    };
    for (size_t k = 0; k < o.size(); ++k)
        if (kept(o[k]) && kept(s[k])) {
            pairs.first.push_back(o[k]);
            pairs.second.push_back(s[k]);
        }
    return pairs;
}

MeasureInput PairInput(const std::vector<double>& o, const std::vector<double>& s, MeasureScratch* scratch,
                       PairCleaning cleaning = {})
{
    MeasureInput input;
    input.observed.values = ArraySpan(o.data(), LONG(o.size()));
    input.simulated.values = ArraySpan(s.data(), LONG(s.size()));
    input.cleaning = cleaning;
    input.scratch = scratch;
    return input;
}

// The pairs that CollectPairsOf gives, with the input's scratch or without.
std::pair<std::vector<double>, std::vector<double>> CollectedPairs(const MeasureInput& input)
{
    std::pair<std::vector<double>, std::vector<double>> pairs;
    MeasureResult result;
    EXPECT_HR(S_OK, CollectPairsOf(input, &result, &pairs.first, &pairs.second, 0));
    EXPECT_EQ(LONG(pairs.first.size()), result.pairs);
    return pairs;
}

TEST(SortingKernels, RunPairsAreTheStepsWithBothValues)
{
    struct Case {
        const char* what;
        std::vector<double> observed, simulated;
        PairCleaning cleaning;
    };
    const std::vector<Case> cases = {
        {"every step", {1, 2, 3, 4}, {2, 3, 4, 5}, {}},
        {"a longer simulated series", {1, 2, 3}, {2, 3, 4, 5, 6}, {}},
        {"missing first, middle and last", {nan, 2, 3, nan, 5, 6}, {1, 2, inf, 4, 5, nan}, {}},
        {"runs of missing steps", {1, nan, nan, nan, 5, 6, -inf, 8}, {1, 2, 3, 4, nan, 6, 7, 8}, {}},
        {"nothing but missing steps", {nan, 1, nan}, {1, nan, 2}, {}},
        {"zeros and negatives cleaned", {0, 1, -2, 3, 4, 0}, {1, 0, 2, -3, 4, 5}, {true, true}},
    };
    MeasureScratch scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = PlainPairs(c.observed, c.simulated, c.cleaning);
        EXPECT_EQ(expected, CollectedPairs(PairInput(c.observed, c.simulated, nullptr, c.cleaning)));
        scratch.startRun();
        EXPECT_EQ(expected, CollectedPairs(PairInput(c.observed, c.simulated, &scratch, c.cleaning)));
        // Found once in the run, then taken as they are.
        EXPECT_EQ(expected, CollectedPairs(PairInput(c.observed, c.simulated, &scratch, c.cleaning)));
    }
}

TEST(SortingKernels, RunPairsAreKeptOnlyForTheirSeriesWithinTheirRun)
{
    std::vector<double> o = {1, 2, nan, 4, 5};
    std::vector<double> s = {2, 3, 4, nan, 6};
    const std::vector<double> other = {9, 8, 7, 6, 5};
    MeasureScratch scratch;
    const auto pairsOf = [&](const std::vector<double>& observed, const std::vector<double>& simulated,
                             PairCleaning cleaning = {}) {
        return CollectedPairs(PairInput(observed, simulated, &scratch, cleaning));
    };
    // Outside a run the pairs are found by every call: a series changed in place is read again.
    EXPECT_EQ(PlainPairs(o, s, {}), pairsOf(o, s));
    s[0] = nan;
    EXPECT_EQ(PlainPairs(o, s, {}), pairsOf(o, s));
    // Within a run, another series, another cleaning, and then the first again each get their own.
    scratch.startRun();
    EXPECT_EQ(PlainPairs(o, s, {}), pairsOf(o, s));
    EXPECT_EQ(PlainPairs(o, other, {}), pairsOf(o, other));
    EXPECT_EQ(PlainPairs(other, s, {}), pairsOf(other, s));
    EXPECT_EQ(PlainPairs(o, s, {true, false}), pairsOf(o, s, {true, false}));
    EXPECT_EQ(PlainPairs(o, s, {}), pairsOf(o, s));
    // A new run reads the series as they are now.
    o[4] = nan;
    scratch.startRun();
    EXPECT_EQ(PlainPairs(o, s, {}), pairsOf(o, s));
    // A reading failure comes back, with its cause, to every measure of the run that asks.
    const std::vector<double> shorter = {1, 2};
    scratch.startRun();
    for (int call = 0; call < 2; ++call) {
        std::vector<double> collectedObserved, collectedSimulated;
        MeasureResult result;
        EXPECT_HR(DISP_E_BADINDEX, CollectPairsOf(PairInput(o, shorter, &scratch), &result, &collectedObserved,
                                                  &collectedSimulated));
        EXPECT_STREQ(paired_causes::simulatedShorter, result.cause.text);
        EXPECT_EQ(3, result.cause.step);
    }
}

// A series with missing steps and peaks between the thresholds, on a date axis.
struct Hydrograph {
    std::vector<double> times, observed, simulated;
};

Hydrograph MakeHydrograph(size_t steps)
{
    Hydrograph h;
    for (size_t k = 0; k < steps; ++k) {
        const double wave = std::max(0.0, std::sin(double(k) * 0.05));
        h.times.push_back(43000.0 + double(k) / 24.0);
        h.observed.push_back(k % 97 == 5 ? nan : 3.0 + 25.0 * wave * wave + 0.01 * double(k % 7));
        h.simulated.push_back(3.2 + 23.0 * std::pow(std::max(0.0, std::sin(double(k) * 0.05 - 0.1)), 2.0));
    }
    return h;
}

TEST(SortingKernels, NoMeasureAllocatesOnceItsScratchHasGrown)
{
    const Hydrograph h = MakeHydrograph(3000);
    const LONG steps = LONG(h.times.size());
    const ArraySeries observed{ArraySpan(h.observed.data(), steps), ArraySpan(h.times.data(), steps), ArrayTimeDate,
                               h.times[0]};
    const ArraySeries simulated{ArraySpan(h.simulated.data(), steps), ArraySpan(h.times.data(), steps),
                                ArrayTimeDate, h.times[0]};
    const PeakLevels levels{10.0, 20.0};
    unsigned blocks = 0;
    for (const MeasureEntry& entry : Measures())
        blocks |= entry.blocks;
    SeriesDescription observedDescription, simulatedDescription;
    Describe(observed, blocks, &levels, &observedDescription);
    Describe(simulated, blocks, &levels, &simulatedDescription);
    MeasureScratch scratch;
    for (const MeasureEntry& entry : Measures()) {
        if (!entry.lists.empty())
            continue;  // its lists are its result
        // Without descriptions too (a caller that scores one measure at a time), unless it takes
        // peaks, which only a description holds without a list of their own.
        using namespace measure_blocks;
        const bool findsPeaks = entry.blocks & (crossings | peaks | laterPeaks);
        for (const bool described : {true, false}) {
            if (!described && findsPeaks)
                continue;
            SCOPED_TRACE(std::string(entry.name) + (described ? ", described" : ", not described"));
            const std::vector<double> options = DefaultOptions(entry);
            MeasureInput input;
            input.observed = observed;
            input.simulated = simulated;
            input.options = options.data();
            input.levels = levels;
            input.levelsGiven = true;
            input.observedDescription = described ? &observedDescription : nullptr;
            input.simulatedDescription = described ? &simulatedDescription : nullptr;
            input.scratch = &scratch;
            scratch.startRun();
            MeasureResult first;
            const HRESULT code = RunMeasure(entry, input, &first);
            scratch.startRun();
            MeasureResult again;
            bool allocated = false;
            HRESULT codeAgain = E_FAIL;
            {
                FailingAllocation failing(1);
                try {
                    codeAgain = RunMeasure(entry, input, &again);
                } catch (const std::bad_alloc&) {
                }
                allocated = failing.failed();
            }
            EXPECT_FALSE(allocated);
            EXPECT_HR(code, codeAgain);
            EXPECT_EQ(0, std::memcmp(first.values, again.values, sizeof first.values));
        }
    }
}

}  // namespace
