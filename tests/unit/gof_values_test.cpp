// hydroGOF's gof() measures through the table (RunMeasure on the entries, as every surface runs
// them): the peers' published values, each cited where it is published, their options, the
// cleaning of the pairs, the date axis of the measures that split by year, and the refusals with
// their causes. The formulas on random series are the Python suite's (test_measure_formulas.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis/calendar_years.h"
#include "analysis/measure_table.h"
#include "tests/support/hresult.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double january2000 = 36526.0;  // 2000-01-01 as a linear day count

// How a measure is run: options by name (the others at their defaults), the pairs' cleaning, and
// the times (the step numbers when empty), on a date axis or not.
struct Spec {
    std::vector<std::pair<const char*, double>> options;
    PairCleaning cleaning;
    std::vector<double> times;
    bool dates = false;
};

Spec With(std::initializer_list<std::pair<const char*, double>> options)
{
    Spec spec;
    spec.options = options;
    return spec;
}

Spec Dated(std::vector<double> times, std::initializer_list<std::pair<const char*, double>> options = {})
{
    Spec spec = With(options);
    spec.times = std::move(times);
    spec.dates = true;
    return spec;
}

Spec Cleaned()
{
    Spec spec;
    spec.cleaning = PairCleaning{true, true};
    return spec;
}

struct Outcome {
    HRESULT code = E_FAIL;
    MeasureResult result;
};

Outcome Score(const char* name, const std::vector<double>& observed, const std::vector<double>& simulated,
            const Spec& spec = {})
{
    Outcome outcome;
    const MeasureEntry* entry = FindMeasure(name);
    EXPECT_NE(nullptr, entry) << name;
    if (!entry)
        return outcome;
    std::vector<double> options = DefaultOptions(*entry);
    for (const auto& [option, value] : spec.options) {
        size_t index = 0;
        while (index < entry->options.size() && std::strcmp(entry->options[index].name, option) != 0)
            ++index;
        EXPECT_LT(index, entry->options.size()) << name << " has no option " << option;
        if (index < options.size())
            options[index] = value;
    }
    std::vector<double> times = spec.times;
    for (size_t k = times.size(); k < observed.size(); ++k)
        times.push_back(double(k));
    const LONG timeType = spec.dates ? ArrayTimeDate : ArrayTimeNumber;
    MeasureInput input;
    input.observed = ArraySeries{ArraySpan(observed.data(), LONG(observed.size())),
                                 ArraySpan(times.data(), LONG(times.size())), timeType};
    input.simulated = ArraySeries{ArraySpan(simulated.data(), LONG(simulated.size())),
                                  ArraySpan(times.data(), LONG(times.size())), timeType};
    input.options = options.data();
    input.cleaning = spec.cleaning;
    outcome.code = RunMeasure(*entry, input, &outcome.result);
    return outcome;
}

// Daily times from a linear day count.
std::vector<double> Days(double first, size_t count)
{
    std::vector<double> times;
    for (size_t k = 0; k < count; ++k)
        times.push_back(first + double(k));
    return times;
}

std::vector<double> Scaled(const std::vector<double>& values, double factor)
{
    std::vector<double> scaled;
    for (const double v : values)
        scaled.push_back(v * factor);
    return scaled;
}

// hydroGOF's test arrays (tests/testthat/test-core-metrics.R): obs and sim.
const std::vector<double> gofObserved = {1, 2, 3, 4};
const std::vector<double> gofSimulated = {1, 2, 2, 5};
// HydroErr's test arrays (HydroErr/tests/tests.py, setUp) and its bad data, which remove_neg and
// remove_zero clean down to the same pairs.
const std::vector<double> errObserved = {4.7, 6, 10, 2.5, 4, 6.8};
const std::vector<double> errSimulated = {5, 7, 9, 2, 4.5, 6.7};
const std::vector<double> errBadObserved = {nan, 100, inf, 200, -inf, 300, 0, 400, -0.1, 500, 4.7, 6, 10, 2.5, 4, 6.8};
const std::vector<double> errBadSimulated = {6, nan, 100, inf, 200, -inf, 300, 0, 400, -0.1, 5, 7, 9, 2, 4.5, 6.7};
// The arrays of HydroErr's docstring examples: the observed series ends in 7.
const std::vector<double> docObserved = {4.7, 6, 10, 2.5, 4, 7};
const std::vector<double> docSimulated = {5, 7, 9, 2, 4.5, 6.7};

struct Published {
    const char* source;
    const char* measure;
    const std::vector<double>& observed;
    const std::vector<double>& simulated;
    double expected;
    double tolerance;  // absolute, at the digits the value is published with
    Spec spec = {};
};

void ExpectPublished(const Published& c)
{
    const Outcome outcome = Score(c.measure, c.observed, c.simulated, c.spec);
    ASSERT_HR(S_OK, outcome.code) << c.source << ": " << (outcome.result.cause.text ? outcome.result.cause.text : "");
    EXPECT_NEAR(c.expected, outcome.result.values[0], c.tolerance) << c.source;
}

TEST(GofValues, MatchHydroGofsTests)
{
    // hydroGOF tests/testthat/test-core-metrics.R, "error and agreement metrics match hand-computed
    // values" and "correlation and efficiency decomposition metrics behave as expected", sim
    // 1, 2, 2, 5 against obs 1, 2, 3, 4.
    const Published cases[] = {
        {"hydroGOF me(sim, obs) = 0", "me", gofObserved, gofSimulated, 0.0, 1e-15},
        {"hydroGOF mse(sim, obs) = 0.5", "mse", gofObserved, gofSimulated, 0.5, 1e-15},
        {"hydroGOF ubRMSE(sim, obs) = sqrt(0.5)", "ubrmse", gofObserved, gofSimulated, std::sqrt(0.5), 1e-7},
        // Published rounded to one decimal, as hydroGOF's nrmse rounds.
        {"hydroGOF nrmse(sim, obs) = 54.8", "nrmse", gofObserved, gofSimulated, 54.8, 0.05},
        {"hydroGOF rsr(sim, obs) = 0.5477226", "rsr", gofObserved, gofSimulated, 0.5477226, 1e-7},
        {"hydroGOF rSD(sim, obs) = 1.3416408", "rsd", gofObserved, gofSimulated, 1.3416408, 1e-7},
        {"hydroGOF mNSE(sim, obs) = 0.5", "mnse", gofObserved, gofSimulated, 0.5, 1e-15},
        {"hydroGOF rNSE(sim, obs) = 0.7829861", "rnse", gofObserved, gofSimulated, 0.7829861, 1e-7},
        {"hydroGOF wNSE(sim, obs) = 0.44", "wnse", gofObserved, gofSimulated, 0.44, 1e-12},
        {"hydroGOF md(sim, obs) = 0.7777778", "md", gofObserved, gofSimulated, 0.7777778, 1e-7},
        {"hydroGOF rd(sim, obs) = 0.9598122", "rd", gofObserved, gofSimulated, 0.9598122, 1e-7},
        {"hydroGOF cp(sim, obs) = 0.3333333", "cp", gofObserved, gofSimulated, 0.3333333, 1e-7},
        {"hydroGOF rPearson(sim, obs) = 0.8944272", "pearson_r", gofObserved, gofSimulated, 0.8944272, 1e-7},
        {"hydroGOF VE(sim, obs) = 0.8", "ve", gofObserved, gofSimulated, 0.8, 1e-12},
        // br2 = R2 / b with its R2(sim, obs) = 0.6 of the same test and b = 31 / 30.
        {"hydroGOF br2(sim, obs) = 0.5806452", "br2", gofObserved, gofSimulated, 0.5806452, 1e-7},
        // "d and dr match hand-computed values".
        {"hydroGOF dr(sim, obs) = 0.75", "dr", gofObserved, gofSimulated, 0.75, 1e-12},
        // "KGEkm matches the expected 2012 components and score".
        {"hydroGOF KGEkm(sim, obs) = 0.8915774", "kgekm", gofObserved, gofSimulated, 0.8915774, 1e-7},
        // With j = 2 the modified forms are the originals: hydroGOF's NSE(sim, obs) = 0.6 and
        // d(sim, obs) = 0.9259259 in the same tests.
        {"hydroGOF NSE(sim, obs) = 0.6, as mNSE with j = 2", "nse_mod", gofObserved, gofSimulated, 0.6, 1e-12,
         With({{"j", 2.0}})},
        {"hydroGOF d(sim, obs) = 0.9259259, as md with j = 2", "dmod", gofObserved, gofSimulated, 0.9259259, 1e-7,
         With({{"j", 2.0}})},
    };
    for (const Published& c : cases)
        ExpectPublished(c);

    // KGEkm's components: r 0.8944272, Beta 1, Gamma 1.0246951.
    const Outcome km = Score("kgekm", gofObserved, gofSimulated);
    EXPECT_NEAR(0.8944272, km.result.values[1], 1e-7);
    EXPECT_NEAR(1.0246951, km.result.values[2], 1e-7);
    EXPECT_NEAR(1.0, km.result.values[3], 1e-12);
}

TEST(GofValues, MatchHydroGofsOtherPublishedValues)
{
    // hydroGOF man/br2.Rd, Example 1: br2(2 obs + 5, obs) = 0.3684211 and br2(2 obs + 25, obs) =
    // 0.1794872 for obs 1:10.
    std::vector<double> oneToTen;
    for (int k = 1; k <= 10; ++k)
        oneToTen.push_back(k);
    std::vector<double> plusFive;
    std::vector<double> plusTwentyFive;
    for (const double o : oneToTen) {
        plusFive.push_back(2 * o + 5);
        plusTwentyFive.push_back(2 * o + 25);
    }
    // hydroGOF tests/testthat/test-lce.R, "LCE matches the published component formula".
    const std::vector<double> lceObserved = {1, 2, 4, 8, 16};
    const std::vector<double> lceSimulated = {1.1, 1.8, 5, 7, 18};
    const Published cases[] = {
        // Its examples take R2 as the squared correlation: pearson = 1.
        {"hydroGOF br2.Rd: br2(sim1, obs) = 0.3684211", "br2", oneToTen, plusFive, 0.3684211, 1e-7,
         With({{"pearson", 1.0}})},
        {"hydroGOF br2.Rd: br2(sim2, obs) = 0.1794872", "br2", oneToTen, plusTwentyFive, 0.1794872, 1e-7,
         With({{"pearson", 1.0}})},
        {"hydroGOF test-lce.R: 1 - sqrt((r alpha - 1)^2 + (r / alpha - 1)^2 + (beta - 1)^2)", "lce", lceObserved,
         lceSimulated, 0.8318997751185819, 1e-13},
    };
    for (const Published& c : cases)
        ExpectPublished(c);

    // hydroGOF tests/testthat/test-gof-new-metrics.R, "gof includes JDKGE, LME, and LCE rows": 1 for
    // sim = obs = 1:10; and, for perfect agreement, the ideal values of the other rows.
    for (const char* name : {"jdkge", "lme", "lce", "nse_mod", "nse_rel", "wnse", "wsnse", "dmod", "drel", "dr",
                             "cp", "pearson_r", "spearman_r", "ve", "kgelf", "kgekm", "rsd", "br2"}) {
        const Outcome outcome = Score(name, oneToTen, oneToTen);
        ASSERT_HR(S_OK, outcome.code) << name;
        EXPECT_DOUBLE_EQ(1.0, outcome.result.values[0]) << name;
    }
    for (const char* name : {"me", "mse", "ubrmse", "nrmse", "rsr", "pbiasfdc"}) {
        const Outcome outcome = Score(name, oneToTen, oneToTen);
        ASSERT_HR(S_OK, outcome.code) << name;
        EXPECT_EQ(0.0, outcome.result.values[0]) << name;
    }
}

TEST(GofValues, MatchHydroErrsTestsAndDocstrings)
{
    const Published cases[] = {
        // HydroErr/tests/tests.py: the expected values on its setUp arrays.
        {"HydroErr test_me", "me", errObserved, errSimulated, 0.03333333333333336, 1e-15},
        {"HydroErr test_mse", "mse", errObserved, errSimulated, 0.4333333333333333, 1e-15},
        {"HydroErr test_dr", "dr", errObserved, errSimulated, 0.853448275862069, 1e-15},
        {"HydroErr test_d1", "d1", errObserved, errSimulated, 0.8508771929824561, 1e-15},
        {"HydroErr test_dmod", "dmod", errObserved, errSimulated, 0.8508771929824561, 1e-15},
        {"HydroErr test_drel", "drel", errObserved, errSimulated, 0.9746276298212023, 1e-15},
        {"HydroErr test_nse_mod", "nse_mod", errObserved, errSimulated, 0.706896551724138, 1e-15},
        {"HydroErr test_nse_rel", "nse_rel", errObserved, errSimulated, 0.9074983335293921, 1e-15},
        {"HydroErr test_ve", "ve", errObserved, errSimulated, 0.9, 1e-15},
        {"HydroErr test_pearson_r", "pearson_r", errObserved, errSimulated, 0.9615951377405804, 1e-15},
        {"HydroErr test_spearman_r", "spearman_r", errObserved, errSimulated, 0.942857142857143, 1e-15},
        // HydroErr's docstring examples (obs ending in 7).
        {"HydroErr dmod docstring", "dmod", docObserved, docSimulated, 0.8434782608695652, 1e-15},
        {"HydroErr dmod docstring, j = 1.5", "dmod", docObserved, docSimulated, 0.9413310986805733, 1e-15,
         With({{"j", 1.5}})},
        {"HydroErr d1 docstring", "d1", docObserved, docSimulated, 0.8434782608695652, 1e-15},
        {"HydroErr dr docstring", "dr", docObserved, docSimulated, 0.847457627118644, 1e-15},
        {"HydroErr drel docstring", "drel", docObserved, docSimulated, 0.9740868625579597, 1e-15},
        {"HydroErr nse_mod docstring", "nse_mod", docObserved, docSimulated, 0.6949152542372882, 1e-15},
        {"HydroErr nse_rel docstring", "nse_rel", docObserved, docSimulated, 0.9062004687708474, 1e-15},
        {"HydroErr ve docstring", "ve", docObserved, docSimulated, 0.8947368421052632, 1e-15},
        {"HydroErr pearson_r docstring", "pearson_r", docObserved, docSimulated, 0.9610793632835262, 1e-15},
        {"HydroErr spearman_r docstring", "spearman_r", docObserved, docSimulated, 0.942857142857143, 1e-15},
    };
    for (const Published& c : cases)
        ExpectPublished(c);

    // HydroErr test_dr, "the case when a > b": B / A - 1.
    const std::vector<double> simulated = {6.46798627, 7.29596011, 8.84220973, 4.29514505, 0.28713612,
                                           6.72170644, 0.73659359, 0.88821022, 8.54288031, 8.46199717};
    const std::vector<double> observed = {6.61975021, 0.66489119, 5.54279687, 8.66670447, 5.79587539,
                                          5.52870883, 7.83817005, 9.03424271, 5.87438289, 0.40828201};
    // The arrays are printed to eight decimals, and HydroErr compares with np.isclose.
    ExpectPublished({"HydroErr test_dr, a > b", "dr", observed, simulated, -0.13041791707510286, 1e-9});
}

TEST(GofValues, CleaningLeavesOutWhatHydroErrsBadDataTestsRemove)
{
    // HydroErr's tests call each measure on its bad data with remove_neg=True, remove_zero=True and
    // expect the value of the clean arrays: NaN and infinities are missing, zeros and negative
    // values are left out by the cleaning.
    const Spec cleaned = Cleaned();
    for (const char* name : {"me", "mse", "dr", "dmod", "drel", "nse_mod", "nse_rel", "ve", "pearson_r",
                             "spearman_r", "ubrmse", "nrmse", "rsr", "rsd", "wnse", "wsnse", "cp", "br2", "kgelf",
                             "kgekm", "jdkge", "lme", "lce", "pbiasfdc"}) {
        const Outcome clean = Score(name, errObserved, errSimulated);
        const Outcome bad = Score(name, errBadObserved, errBadSimulated, cleaned);
        ASSERT_HR(S_OK, bad.code) << name << ": " << (bad.result.cause.text ? bad.result.cause.text : "");
        EXPECT_EQ(6, bad.result.pairs) << name;
        EXPECT_EQ(clean.result.values[0], bad.result.values[0]) << name;
    }
}

TEST(GofValues, OptionsTakeThePeersOtherConventions)
{
    // norm 2: hydroGOF's "maxmin", 100 RMSE / (max o - min o).
    ExpectPublished({"nrmse norm maxmin", "nrmse", gofObserved, gofSimulated, 100 * std::sqrt(0.5) / 3, 1e-12,
                     With({{"norm", 2.0}})});
    // wsNSE with lambda 0.5 weighs every pair alike: with j = 2 it is the NSE, hydroGOF's 0.6.
    ExpectPublished({"wsNSE, lambda 0.5", "wsnse", gofObserved, gofSimulated, 0.6, 1e-12, With({{"lambda", 0.5}})});
    // KGE 2021: ddof 1 divides beta_n by the sample deviation, as hydroGOF does. Over the HydroErr
    // arrays, beta_n = (mean s - mean o) / sd o.
    double mean = 0.0;
    for (const double o : errObserved)
        mean += o / 6.0;
    double squares = 0.0;
    for (const double o : errObserved)
        squares += (o - mean) * (o - mean);
    const double shift = (34.2 - 34.0) / 6.0;
    const Outcome population = Score("kge_2021", errObserved, errSimulated);
    const Outcome sample = Score("kge_2021", errObserved, errSimulated, With({{"ddof", 1.0}}));
    EXPECT_NEAR(shift / std::sqrt(squares / 6.0), population.result.values[3], 1e-13);
    EXPECT_NEAR(shift / std::sqrt(squares / 5.0), sample.result.values[3], 1e-13);
    EXPECT_EQ(population.result.values[1], sample.result.values[1]);
    EXPECT_EQ(population.result.values[2], sample.result.values[2]);
    // br2 with r^2 = 1: the slope of 0.5 obs is below 1 either way; of -2 obs, |b| > 1 only with use_abs.
    const std::vector<double> half = Scaled(gofObserved, 0.5);
    const std::vector<double> negative = Scaled(gofObserved, -2.0);
    ExpectPublished({"br2, b = 0.5", "br2", gofObserved, half, 0.5, 1e-15, With({{"pearson", 1.0}})});
    ExpectPublished({"br2, b = -2, b <= 1", "br2", gofObserved, negative, 2.0, 1e-15, With({{"pearson", 1.0}})});
    Spec absolute = With({{"pearson", 1.0}, {"use_abs", 1.0}});
    ExpectPublished({"br2, b = -2, |b| <= 1", "br2", gofObserved, negative, 0.5, 1e-15, absolute});
    // KGEkm in its 2009 form: alpha is the ratio of the dispersions, sqrt(42 / 40).
    const Outcome km2009 = Score("kgekm", gofObserved, gofSimulated, With({{"form", 2009.0}}));
    EXPECT_NEAR(std::sqrt(42.0 / 40.0), km2009.result.values[2], 1e-15);
    // JDKGE's default epsilon is min(1e-6, a tenth of the smallest positive flow): hydroGOF
    // test-jdkge.R, "JDKGE default epsilon is the article epsilon through otherValue".
    const std::vector<double> jdObserved = {0, 0, 1, 2, 3, 5};
    const std::vector<double> jdSimulated = {0, 1, 1, 2, 4, 5};
    const Outcome byDefault = Score("jdkge", jdObserved, jdSimulated);
    const Outcome given = Score("jdkge", jdObserved, jdSimulated, With({{"epsilon", 1e-6}}));
    ASSERT_HR(S_OK, byDefault.code);
    EXPECT_EQ(given.result.values[0], byDefault.result.values[0]);
    // One bin holds both series whole: delta is 1, below it with Sturges' 4 bins.
    EXPECT_GT(1.0, byDefault.result.values[4]);
    EXPECT_EQ(1.0, Score("jdkge", jdObserved, jdSimulated, With({{"bins", 1.0}})).result.values[4]);
    // hydroGOF test-jdkge.R, "perfect agreement returns one": delta is 1.
    const std::vector<double> powers = {0, 1, 2, 4, 8, 16};
    EXPECT_EQ(1.0, Score("jdkge", powers, powers).result.values[4]);
}

TEST(GofValues, YearlyMeasuresSplitTheDateAxis)
{
    // hydroGOF test-core-metrics.R, "zoo-only flow diagnostics": three years of daily flows from
    // 2000-01-01, base = 10 + sin(k / 20) + (k mod 30) / 30; APFB(2 obs, obs) = 1, APFB(obs, 2 obs) =
    // 0.5, and 0 for HFB and pbiasfdc and 1 for wsNSE with sim = obs.
    std::vector<double> base;
    for (int k = 1; k <= 365 * 3; ++k)
        base.push_back(10 + std::sin(k / 20.0) + (k % 30) / 30.0);
    const std::vector<double> doubled = Scaled(base, 2.0);
    const Spec daily = Dated(Days(january2000, base.size()));
    ExpectPublished({"hydroGOF APFB(sim_high, obs) = 1", "apfb", base, doubled, 1.0, 1e-15, daily});
    ExpectPublished({"hydroGOF APFB(obs, sim_high) = 0.5", "apfb", doubled, base, 0.5, 1e-15, daily});
    ExpectPublished({"hydroGOF HFB(sim, obs) = 0", "hfb", base, base, 0.0, 0.0, daily});
    ExpectPublished({"hydroGOF wsNSE(sim, obs) = 1", "wsnse", base, base, 1.0, 0.0, daily});
    ExpectPublished({"hydroGOF pbiasfdc(sim, obs) = 0", "pbiasfdc", base, base, 0.0, 0.0, daily});
    // Doubling the high flows gives each of them |2 - 1| = 1: HFB is 1.
    ExpectPublished({"HFB of doubled flows", "hfb", base, doubled, 1.0, 1e-15, daily});

    // sKGE is the mean of the years' efficiencies (hydroGOF test "sKGE returns internally
    // consistent yearly output"): each year scored on its own by kge_2009, the leap year 2000 with
    // its 366 days.
    std::vector<double> simulated;
    for (size_t k = 0; k < base.size(); ++k)
        simulated.push_back(base[k] * (k < 366 ? 1.1 : k < 731 ? 0.8 : 1.0) + std::cos(double(k)));
    double sum = 0.0;
    for (const auto& [first, count] : {std::pair{0, 366}, std::pair{366, 365}, std::pair{731, 364}}) {
        const std::vector<double> o(base.begin() + first, base.begin() + first + count);
        const std::vector<double> s(simulated.begin() + first, simulated.begin() + first + count);
        sum += Score("kge_2009", o, s).result.values[0];
    }
    ExpectPublished({"sKGE = mean of the yearly KGE", "skge", base, simulated, sum / 3.0, 1e-14, daily});
    // A year from July: the years 1999 (from 2000-01-01), 2000, 2001 and 2002 (to 2002-12-30).
    double julySum = 0.0;
    for (const auto& [first, count] : {std::pair{0, 182}, std::pair{182, 365}, std::pair{547, 365},
                                       std::pair{912, 183}}) {
        const std::vector<double> o(base.begin() + first, base.begin() + first + count);
        const std::vector<double> s(simulated.begin() + first, simulated.begin() + first + count);
        julySum += Score("kge_2009", o, s).result.values[0];
    }
    Spec fromJuly = daily;
    fromJuly.options = {{"start_month", 7.0}};
    ExpectPublished({"sKGE from July", "skge", base, simulated, julySum / 4.0, 1e-14, fromJuly});
}

TEST(GofValues, RobustnessTakesItsWindowsBeforeThePairs)
{
    // hydroGOF tests/testthat/test-pmr.R, "PMR selects fixed windows before removing invalid
    // pairs": obs 1, 2, NA, 4, 5, 6 and sim 1, 4, 10, 8, NA, 6 from 2000-01-01, k = 3. Its expected
    // value, 2 mean |moving bias - mean bias| / mean obs, is 2 x 1.25 / 3.25.
    const std::vector<double> observed = {1, 2, nan, 4, 5, 6};
    const std::vector<double> simulated = {1, 4, 10, 8, nan, 6};
    const Spec windows = Dated(Days(january2000, 6), {{"k", 3.0}});
    ExpectPublished({"hydroGOF test-pmr.R", "pmr", observed, simulated, 2 * 1.25 / 3.25, 1e-15, windows});
    // hydroGOF test-gof-new-metrics.R, "gof computes PMR for zoo inputs": 20 days, sim = obs + 2 on
    // the first ten, k = 5; the windows' biases are 2 (six of them), 1.6, 1.2, 0.8, 0.4 and 0 (six).
    std::vector<double> ramp;
    std::vector<double> shifted;
    for (int k = 1; k <= 20; ++k) {
        ramp.push_back(k);
        shifted.push_back(k <= 10 ? k + 2 : k);
    }
    const Spec five = Dated(Days(january2000, 20), {{"k", 5.0}});
    ExpectPublished({"PMR of the gof() fixture", "pmr", ramp, shifted, 2 * (13.6 / 16) / 10.5, 1e-15, five});
    // The default window holds five years of days: a series of twenty days is one window, whose bias
    // is the mean bias.
    const Spec daily = Dated(Days(january2000, 20));
    ExpectPublished({"PMR, one window", "pmr", ramp, shifted, 0.0, 1e-15, daily});
}

TEST(GofValues, RefusalsSayWhy)
{
    struct Refusal {
        const char* measure;
        std::vector<double> observed;
        std::vector<double> simulated;
        Spec spec;
        HRESULT code;
        const char* cause;  // a part of the sentence
    };
    const std::vector<double> flows = {1, 2, 3, 4, 5, 6};
    const std::vector<double> withZero = {0, 2, 3, 4, 5, 6};
    const std::vector<double> withNegative = {-1, 2, 3, 4, 5, 6};
    const Spec dates = Dated(Days(january2000, 6));
    const Refusal refusals[] = {
        // No date axis for the measures that split by year or window.
        {"skge", flows, flows, {}, E_INVALIDARG, "needs a date axis"},
        {"apfb", flows, flows, {}, E_INVALIDARG, "needs a date axis"},
        {"hfb", flows, flows, {}, E_INVALIDARG, "needs a date axis"},
        {"pmr", flows, flows, {}, E_INVALIDARG, "needs a date axis"},
        // A logarithm of a flow that is not positive, without remove_zero and remove_negative or an
        // epsilon that lifts it.
        {"jdkge", withNegative, flows, {}, E_INVALIDARG, "logarithm is undefined"},
        {"jdkge", flows, withNegative, With({{"epsilon", 0.5}}), E_INVALIDARG, "logarithm is undefined"},
        {"jdkge", withZero, flows, With({{"epsilon", 0.0}}), E_INVALIDARG, "logarithm is undefined"},
        {"jdkge", {-1, -2, 0}, {-3, 0, -1}, {}, E_INVALIDARG, "no flow is positive"},
        {"pbiasfdc", {0, 0, 0, 0, 0, 6}, flows, {}, E_INVALIDARG, "logarithm is undefined"},
        {"kgelf", withNegative, {-2, 2, 3, 4, 5, 6}, {}, E_INVALIDARG, "inverse is undefined"},
        {"kgelf", {-5, -4, 1, 2}, flows, {}, E_INVALIDARG, "no default epsilon"},
        // Relative errors of a zero observed value.
        {"nse_rel", withZero, flows, {}, E_UNEXPECTED, "remove_zero"},
        {"drel", withZero, flows, {}, E_UNEXPECTED, "remove_zero"},
        // Zero denominators.
        {"rsr", {2, 2, 2}, flows, {}, E_UNEXPECTED, "constant"},
        {"nrmse", {2, 2, 2}, flows, With({{"norm", 2.0}}), E_UNEXPECTED, "range is zero"},
        {"dr", {2, 2, 2}, {2, 2, 2}, {}, E_UNEXPECTED, "equals the observed mean"},
        {"cp", {2, 2, 2}, flows, {}, E_UNEXPECTED, "persistence"},
        {"ve", {-1, 1}, {1, 2}, {}, E_UNEXPECTED, "sum to zero"},
        {"lme", {-1, 1}, {1, 2}, {}, E_UNEXPECTED, "mean over the pairs is zero"},
        {"pearson_r", flows, {3, 3, 3, 3, 3, 3}, {}, E_UNEXPECTED, "simulated series is constant"},
        {"spearman_r", {3, 3, 3}, flows, {}, E_UNEXPECTED, "observed series is constant"},
        {"hfb", {0, 0, 0, 0, 0, 0}, flows, dates, E_UNEXPECTED, "high flow is zero"},
        {"pmr", {-1, 1, 0}, {1, 2, 3}, dates, E_UNEXPECTED, "mean over the pairs is zero"},
        {"pmr", flows, flows, Dated(Days(january2000, 6), {{"k", 7.0}}), E_INVALIDARG, "longer than the series"},
        // Too few pairs.
        {"me", {nan}, {1}, {}, E_FAIL, "no step has both"},
        {"rsd", {1, nan}, {1, 2}, {}, E_FAIL, "fewer than two"},
        {"skge", {1, 2, 3}, {1, 2, 3}, Dated({january2000, january2000 + 1, january2000 + 400}), E_FAIL,
         "fewer than two"},
        // Options the measures do not take.
        {"nrmse", flows, flows, With({{"norm", 3.0}}), E_INVALIDARG, "norm"},
        {"nse_mod", flows, flows, With({{"j", 0.0}}), E_INVALIDARG, "exponent"},
        {"wsnse", flows, flows, With({{"lambda", 1.5}}), E_INVALIDARG, "lambda"},
        {"wsnse", flows, flows, With({{"hq_thr", 0.7}}), E_INVALIDARG, "thresholds"},
        {"kgelf", flows, flows, With({{"form", 2010.0}}), E_INVALIDARG, "2009, 2012 or 2021"},
        {"kgekm", flows, flows, With({{"sb", -1.0}}), E_INVALIDARG, "weight"},
        {"jdkge", flows, flows, With({{"bins", 0.0}}), E_INVALIDARG, "bins"},
        {"skge", flows, flows, Dated(Days(january2000, 6), {{"start_month", 13.0}}), E_INVALIDARG,
         "start_month"},
        {"hfb", flows, flows, Dated(Days(january2000, 6), {{"prob", 1.5}}), E_INVALIDARG, "prob"},
        {"kge_2021", flows, flows, With({{"ddof", 2.0}}), E_INVALIDARG, "ddof"},
        {"br2", flows, flows, With({{"use_abs", 2.0}}), E_INVALIDARG, "use_abs"},
        {"br2", flows, flows, With({{"pearson", 0.5}}), E_INVALIDARG, "whole number"},
        {"pbiasfdc", flows, flows, With({{"hq_thr", 0.8}}), E_INVALIDARG, "thresholds"},
        {"pmr", flows, flows, Dated(Days(january2000, 6), {{"k", 2.5}}), E_INVALIDARG, "whole number"},
        // A time on the date axis that is no day.
        {"apfb", flows, flows, Dated({january2000, nan, january2000 + 2, january2000 + 3, 5e9, january2000 + 5}),
         E_INVALIDARG, "not a day of the calendar"},
    };
    for (const Refusal& r : refusals) {
        const Outcome outcome = Score(r.measure, r.observed, r.simulated, r.spec);
        EXPECT_HR(r.code, outcome.code) << r.measure << ": " << r.cause;
        const std::string cause = outcome.result.cause.text ? outcome.result.cause.text : "";
        EXPECT_NE(std::string::npos, cause.find(r.cause)) << r.measure << ": " << cause;
    }
    // The cleaning lifts the refusals of zero and negative flows.
    const Spec cleaned = Cleaned();
    for (const char* name : {"jdkge", "pbiasfdc", "kgelf", "nse_rel", "drel"})
        EXPECT_HR(S_OK, Score(name, withNegative, withZero, cleaned).code) << name;
}

TEST(GofValues, CalendarYearsOfLinearDays)
{
    struct Day {
        double days;
        std::int64_t year;
        int month;
        int day;
    };
    const Day days[] = {
        {0, 1899, 12, 30},          {-1, 1899, 12, 29},     {-0.25, 1899, 12, 29}, {2, 1900, 1, 1},
        {61, 1900, 3, 1},           {36526, 2000, 1, 1},    {36585, 2000, 2, 29},  {36586, 2000, 3, 1},
        {2958465, 9999, 12, 31},    {-657434, 100, 1, 1},   {-693899, 0, 3, 1},    {-693900, 0, 2, 29},
        {-693960, -1, 12, 31},      {36891.99, 2000, 12, 31},
    };
    for (const Day& d : days) {
        const CivilDate date = CivilDateOfDay(std::int64_t(std::floor(d.days)));
        EXPECT_EQ(d.year, date.year) << d.days;
        EXPECT_EQ(d.month, date.month) << d.days;
        EXPECT_EQ(d.day, date.day) << d.days;
    }
    // A hydrological year from October is named by the year it starts in.
    EXPECT_EQ(2001, HydrologicalYearOf(37165, 10));  // 2001-10-01
    EXPECT_EQ(2001, HydrologicalYearOf(37529, 10));  // 2002-09-30
    EXPECT_EQ(2002, HydrologicalYearOf(37530, 10));  // 2002-10-01
    EXPECT_EQ(2002, HydrologicalYearOf(37529, 1));
}

}  // namespace
