// The kernels on plain arrays against the component reading the same series through the library:
// on the worked examples and on random series (NaN, a simulated series shorter or longer than the
// observed one, one-step series, date axes), the same codes and the same doubles, bit for bit. The
// component side reads as this run of the unit tests reads (value by value, blocks or views).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/efficiency.h"
#include "analysis/series_source.h"
#include "component/oskelan.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/variants.h"

namespace {

using scripted::ScriptedLibrary;

struct Fixture {
    std::vector<double> times;
    LONG timeType = 0;
    std::vector<double> observed;
    std::vector<double> simulated;
    double observedTime = 0.0;  // each item's own time
    double simulatedTime = 0.0;
    double minThreshold = 2.0;
    double maxThreshold = 5.0;
    bool mainIsSimulated = false;
};

// A measure's code and every double it gives (empty unless S_OK).
struct Outcome {
    HRESULT hr = E_NOTIMPL;
    std::vector<double> figures;
};

struct Sources {
    ArraySeries observed;
    ArraySeries simulated;
};

Sources ArraysOf(const Fixture& f)
{
    const ArraySpan times(f.times.data(), LONG(f.times.size()));
    return {ArraySeries{ArraySpan(f.observed.data(), LONG(f.observed.size())), times, f.timeType, f.observedTime},
            ArraySeries{ArraySpan(f.simulated.data(), LONG(f.simulated.size())), times, f.timeType, f.simulatedTime}};
}

using ComMeasure = HRESULT (*)(Ioskelan* object, Outcome* outcome);
using ArrayMeasure = HRESULT (*)(const Sources& sources, const Fixture& fixture, Outcome* outcome);

// A measure that gives one double.
template <HRESULT (STDMETHODCALLTYPE Ioskelan::*method)(double*)>
HRESULT OneNumber(Ioskelan* object, Outcome* outcome)
{
    double result = 0.0;
    const HRESULT hr = (object->*method)(&result);
    if (SUCCEEDED(hr))
        outcome->figures.push_back(result);
    return hr;
}

template <HRESULT (*kernel)(const ArraySeries&, const ArraySeries&, double*)>
HRESULT OneArrayNumber(const Sources& sources, const Fixture&, Outcome* outcome)
{
    double result = 0.0;
    const HRESULT hr = kernel(sources.observed, sources.simulated, &result);
    if (SUCCEEDED(hr))
        outcome->figures.push_back(result);
    return hr;
}

struct Measure {
    const char* name;
    ComMeasure com;
    ArrayMeasure array;
};

const Measure measures[] = {
    {"CoefficientOfEfficiency", OneNumber<&Ioskelan::CoefficientOfEfficiency>,
     OneArrayNumber<NashSutcliffeEfficiency<ArraySeries>>},
    {"CoefficientOfDetermination", OneNumber<&Ioskelan::CoefficientOfDetermination>,
     OneArrayNumber<DeterminationCoefficient<ArraySeries>>},
    {"FitMeasureForVolume", OneNumber<&Ioskelan::FitMeasureForVolume>, OneArrayNumber<VolumeError<ArraySeries>>},
};

std::uint64_t Bits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every measure through a Coskelan object over the scripted library, and on the arrays.
void ExpectSameOnBothPaths(const Fixture& fixture)
{
    ScriptedLibrary library;
    library.setTimeAxis(fixture.times, fixture.timeType);
    library.addItem("observed", fixture.observed);
    library.addItem("simulated", fixture.simulated);
    const VARTYPE timeTag = IsDateTimeType(fixture.timeType) ? VT_DATE : VT_R8;
    library.setItemTime("observed", TimeRecord(fixture.observedTime, timeTag));
    library.setItemTime("simulated", TimeRecord(fixture.simulatedTime, timeTag));
    ComPtr<Ioskelan> object = NewObject(library);
    ASSERT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
    ASSERT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
    ASSERT_HR(S_OK, object->put_minThreshold(fixture.minThreshold));
    ASSERT_HR(S_OK, object->put_maxThreshold(fixture.maxThreshold));
    ASSERT_HR(S_OK, object->put_indexOfMainTSItem(Index(fixture.mainIsSimulated ? 2 : 1)));
    const Sources sources = ArraysOf(fixture);

    for (const Measure& measure : measures) {
        SCOPED_TRACE(measure.name);
        Outcome viaLibrary;
        viaLibrary.hr = measure.com(object.get(), &viaLibrary);
        Outcome onArrays;
        onArrays.hr = measure.array(sources, fixture, &onArrays);
        EXPECT_HR(viaLibrary.hr, onArrays.hr);
        ASSERT_EQ(viaLibrary.figures.size(), onArrays.figures.size());
        for (size_t i = 0; i < viaLibrary.figures.size(); ++i)
            EXPECT_EQ(Bits(viaLibrary.figures[i]), Bits(onArrays.figures[i]))
                << "figure " << i << ": " << viaLibrary.figures[i] << " through the library, " << onArrays.figures[i]
                << " on arrays";
    }
}

TEST(ArraySource, StepRules)
{
    const double values[] = {1.5, 2.5, 3.5, 4.5};
    const ArraySpan strided(values, 2, 2);
    double value = -1.0;
    EXPECT_HR(S_OK, strided.read(2, &value));
    EXPECT_EQ(3.5, value);
    const LONG outside[] = {0, -1, 3, lastSeriesStep, LONG(0x80000000u)};
    for (LONG step : outside) {
        SCOPED_TRACE(step);
        value = -1.0;
        EXPECT_HR(DISP_E_BADINDEX, strided.read(step, &value));
        EXPECT_EQ(-1.0, value);
    }
    // An axis of a type that does not decode reads as 0.0, as the library's records decode.
    ArraySeries series{ArraySpan(values, 4), ArraySpan(values, 4), 7, 9.0};
    ArraySeries::Record record;
    ArraySeries::TimeReader times(series, record);
    EXPECT_HR(S_OK, times.read(3, &value));
    EXPECT_EQ(0.0, value);
    EXPECT_HR(DISP_E_BADINDEX, times.read(5, &value));
    EXPECT_HR(S_OK, series.itemTime(record, 7, &value));
    EXPECT_EQ(0.0, value);
}

TEST(ArraySource, WorkedExamplesAsThroughTheLibrary)
{
    const double nan = std::nan("");
    const Fixture fixtures[] = {
        {{0, 1, 2, 3}, 0, {2, 4, 1}, {1, 3, 3}},
        {{0, 1, 2, 3}, 0, {1, 2, 3}, {3, 2}},
        {{0, 1, 2, 3}, 0, {1, 2, 3}, {3, 2, 1, 99}},
        {{0, 1, 2, 3}, 0, {1, nan, 3}, {1, 2, 3}},
        {{0, 1, 2, 3}, 0, {4, 4, 4}, {1, 2, 3}},
        {{0, 1, 2, 3}, 0, {5}, {5}, 2.5, 1.5},
        {{0, 1, 2, 3}, 0, {}, {1}},
        {{0, 1}, 0, {1, 2, 3}, {3, 2, 1}},
        {{45000.0, 45000.25, 45000.5, 45001.0}, 3, {1, 6, 3, 1}, {1, 3, 7, 2}, 45000.0, 45000.5},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 3, 6, 4, 1, 3, 7, 3, 1}, {1, 2, 7, 5, 1, 2, 6, 4, 1}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 3, 6, 4, 1, 3, 7, 3, 1}, {1, 2, 7, 5, 1, 2, 6, 4, 1}, 0, 0, 2, 5, true},
        {{3, 2, 1, 0}, 0, {1, 6, 3, 1}, {1, 3, 7, 2}},
        {{0, 1, 2, 3}, 9, {1, 6, 3, 1}, {1, 3, 7, 2}},
    };
    for (size_t i = 0; i < std::size(fixtures); ++i) {
        SCOPED_TRACE("fixture " + std::to_string(i));
        ExpectSameOnBothPaths(fixtures[i]);
    }
}

// Hydrograph-like random series with floods, missing values and odd lengths.
Fixture RandomFixture(std::mt19937& random)
{
    std::uniform_int_distribution<int> lengthOf(1, 80);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Fixture f;
    const int steps = lengthOf(random);
    f.timeType = unit(random) < 0.3 ? ArrayTimeDate : ArrayTimeNumber;
    double time = f.timeType == ArrayTimeDate ? 45000.0 : -3.0;
    for (int i = 0; i < steps; ++i) {
        f.times.push_back(time);
        time += unit(random) < 0.1 ? 0.0 : 0.25 + unit(random);
    }
    auto series = [&](int length) {
        std::vector<double> values;
        double level = 1.0;
        for (int i = 0; i < length; ++i) {
            level = unit(random) < 0.15 ? 1.0 + 8.0 * unit(random) : std::max(0.5, level + 2.0 * unit(random) - 1.2);
            values.push_back(unit(random) < 0.03 ? std::nan("") : level);
        }
        return values;
    };
    const int observedLength = unit(random) < 0.2 ? std::max(1, steps - 3) : steps;
    const int simulatedLength = unit(random) < 0.2 ? std::max(0, observedLength - 2) : observedLength + int(unit(random) < 0.1);
    f.observed = series(observedLength);
    f.simulated = series(simulatedLength);
    f.observedTime = f.times.front() + unit(random);
    f.simulatedTime = f.times.front() - unit(random);
    f.minThreshold = 1.0 + unit(random);
    f.maxThreshold = f.minThreshold + 1.0 + 3.0 * unit(random);
    f.mainIsSimulated = unit(random) < 0.3;
    return f;
}

TEST(ArraySource, RandomSeriesAsThroughTheLibrary)
{
    std::mt19937 random(20261224);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("random series " + std::to_string(i));
        ExpectSameOnBothPaths(RandomFixture(random));
        if (testing::Test::HasFailure())
            return;
    }
}

}  // namespace
