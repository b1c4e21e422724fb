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

#include "analysis/array_outputs.h"
#include "analysis/centroid.h"
#include "analysis/centroid_fit.h"
#include "analysis/efficiency.h"
#include "analysis/limb_slopes.h"
#include "analysis/peak_fits.h"
#include "analysis/peak_values.h"
#include "analysis/series_source.h"
#include "component/oskelan.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/result_arrays.h"
#include "tests/support/variants.h"

namespace {

using scripted::ScriptedLibrary;

// The worked examples fill this by position, so the order of the members matters: a row ending in
// 0, 0, 2, 5, true sets both item times, the two thresholds and mainIsSimulated. One time axis
// serves both series, whatever their lengths.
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

// The spans are built from pointers into the fixture's vectors, so the fixture has to stay alive
// and unchanged while the sources are in use. Both series get the whole axis, even where they hold
// fewer values than it has times.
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
    // The number counts only on success. After a failure figures stays empty on both paths, and
    // the codes alone are compared.
    if (SUCCEEDED(hr))
        outcome->figures.push_back(result);
    return hr;
}

// The kernel is a template argument, so each instantiation is a plain function that fits
// ArrayMeasure and can stand in the table. The null last argument means no cause is asked for;
// only the code and the number are compared.
template <HRESULT (*kernel)(const ArraySeries&, const ArraySeries&, double*, MeasureCause*)>
HRESULT OneArrayNumber(const Sources& sources, const Fixture&, Outcome* outcome)
{
    double result = 0.0;
    const HRESULT hr = kernel(sources.observed, sources.simulated, &result, nullptr);
    if (SUCCEEDED(hr))
        outcome->figures.push_back(result);
    return hr;
}

// The doubles of a result array that the component made (none when it made none), and those of a
// time-record array.
void AppendNumbers(const VARIANT& result, std::vector<double>* figures)
{
    // A result with another tag adds nothing. If the other path did give numbers, the difference
    // shows up as a mismatch in the count of figures.
    if (result.vt == (VT_ARRAY | VT_R8))
        for (double number : Numbers(result))
            figures->push_back(number);
}
void AppendTimes(const VARIANT& result, std::vector<double>* figures)
{
    // An empty record has no number to read and counts as 0.0, which is also what the array reader
    // gives for an axis whose type does not decode. A VT_DATE record can be read through dblVal as
    // well, since a DATE is a double in the same storage.
    if (result.vt == (VT_ARRAY | VT_VARIANT))
        for (const VARIANT& record : Records(result))
            figures->push_back(record.vt == VT_EMPTY ? 0.0 : record.dblVal);
}
void Append(const std::vector<double>& numbers, std::vector<double>* figures)
{
    figures->insert(figures->end(), numbers.begin(), numbers.end());
}

// The count comes from the axis, not from the values, so a series shorter than the axis is asked
// for steps that it does not have.
LONG StepCount(const Fixture& f) { return LONG(f.times.size()); }
PeakLevels Levels(const Fixture& f) { return PeakLevels{f.minThreshold, f.maxThreshold}; }

// The centroid of item 1 (observed) or 2 (simulated); the time as the number it holds.
template <LONG item>
HRESULT ComCentroid(Ioskelan* object, Outcome* outcome)
{
    VariantOwner time;
    double value = 0.0;
    const HRESULT hr = object->CentroidCoordinatesForTS(Index(item), time.get(), &value);
    // The time comes first and the value second, as in ArrayCentroid; the figures are matched by
    // position. An empty time counts as 0.0, as in AppendTimes.
    if (SUCCEEDED(hr))
        outcome->figures = {time->vt == VT_EMPTY ? 0.0 : time->dblVal, value};
    return hr;
}
template <LONG item>
HRESULT ArrayCentroid(const Sources& sources, const Fixture&, Outcome* outcome)
{
    double time = 0.0;
    double value = 0.0;
    const HRESULT hr = CentroidOfItem(item == 1 ? sources.observed : sources.simulated, &time, &value);
    if (SUCCEEDED(hr))
        outcome->figures = {time, value};
    return hr;
}

// The peak fits: their elements on success. A failing fit leaves the component's result empty, so
// the kernel's elements computed before a failure are not compared.
template <HRESULT (STDMETHODCALLTYPE Ioskelan::*method)(VARIANT*)>
HRESULT ComFit(Ioskelan* object, Outcome* outcome)
{
    VariantOwner result;
    const HRESULT hr = (object->*method)(result.get());
    AppendNumbers(*result.get(), &outcome->figures);
    return hr;
}
template <bool magnitude>
HRESULT ArrayFit(const Sources& sources, const Fixture& f, Outcome* outcome)
{
    FitVector output;
    // The flag is the reverse of mainIsSimulated: it is true when the observed series is the main
    // one, which on the component's side is main selector 1.
    const HRESULT hr = magnitude ? PeakMagnitudeErrors(sources.observed, sources.simulated, StepCount(f), Levels(f),
                                                       !f.mainIsSimulated, output)
                                 : PeakTimeErrors(sources.observed, sources.simulated, StepCount(f), Levels(f),
                                                  !f.mainIsSimulated, output);
    if (SUCCEEDED(hr))
        outcome->figures = output.elements;
    return hr;
}

template <LONG item, bool rising>
HRESULT ComSlopes(Ioskelan* object, Outcome* outcome)
{
    double first = 0.0;
    double second = 0.0;
    // Only the item is passed here. The component has its thresholds from the put calls in
    // ExpectSameOnBothPaths, while ArraySlopes hands the same two numbers to the kernel as Levels.
    const HRESULT hr = rising ? object->SlopeOfTSRisingLimb(Index(item), &first, &second)
                              : object->SlopeOfTSFallingLimb(Index(item), &first, &second);
    if (SUCCEEDED(hr))
        outcome->figures = {first, second};
    return hr;
}
template <LONG item, bool rising>
HRESULT ArraySlopes(const Sources& sources, const Fixture& f, Outcome* outcome)
{
    const ArraySeries& series = item == 1 ? sources.observed : sources.simulated;
    LimbSlopes slopes;
    const HRESULT hr = rising ? RisingLimbSlopes(series, StepCount(f), Levels(f), &slopes)
                              : FallingLimbSlopes(series, StepCount(f), Levels(f), &slopes);
    if (SUCCEEDED(hr))
        outcome->figures = {slopes.first, slopes.second};
    return hr;
}

// Values, then times, of every peak read before a failure.
template <LONG item>
HRESULT ComPeakValues(Ioskelan* object, Outcome* outcome)
{
    VariantOwner values;
    VariantOwner times;
    const HRESULT hr = object->PeakValues(Index(item), values.get(), times.get());
    // The code is not looked at before appending, so whatever the arrays hold after a failure is
    // compared too: both paths must stop at the same peak with the same numbers before it.
    AppendNumbers(*values.get(), &outcome->figures);
    AppendTimes(*times.get(), &outcome->figures);
    return hr;
}
template <LONG item>
HRESULT ArrayPeakValues(const Sources& sources, const Fixture& f, Outcome* outcome)
{
    const ArraySeries& series = item == 1 ? sources.observed : sources.simulated;
    PeakVectors output(series);
    const HRESULT hr = PeakValuesAt(series, StepCount(f), Levels(f), output);
    Append(output.values, &outcome->figures);
    Append(output.times, &outcome->figures);
    return hr;
}

HRESULT ComPeakPairs(Ioskelan* object, Outcome* outcome)
{
    VariantOwner mainValues;
    VariantOwner secondValues;
    VariantOwner mainTimes;
    // The component chooses the main series by its main selector, so no item is passed. The three
    // arrays are appended as main values, second values, main times, the order that ArrayPeakPairs
    // must keep.
    const HRESULT hr = object->PeakValuePairs(mainValues.get(), secondValues.get(), mainTimes.get());
    AppendNumbers(*mainValues.get(), &outcome->figures);
    AppendNumbers(*secondValues.get(), &outcome->figures);
    AppendTimes(*mainTimes.get(), &outcome->figures);
    return hr;
}
HRESULT ArrayPeakPairs(const Sources& sources, const Fixture& f, Outcome* outcome)
{
    // The kernel takes the main series first, so the choice that the component makes from its
    // selector is made here by swapping the two series.
    const ArraySeries& main = f.mainIsSimulated ? sources.simulated : sources.observed;
    const ArraySeries& second = f.mainIsSimulated ? sources.observed : sources.simulated;
    PeakVectors output(main);
    const HRESULT hr = PeakValuePairsAt(main, second, StepCount(f), Levels(f), output);
    Append(output.values, &outcome->figures);
    Append(output.secondValues, &outcome->figures);
    Append(output.times, &outcome->figures);
    return hr;
}

// One measure on both paths. The two functions must append the same figures in the same order,
// because they are compared index by index; the name only labels a failure.
struct Measure {
    const char* name;
    ComMeasure com;
    ArrayMeasure array;
};

// A new measure needs only a row here to run on every worked example and every random series. The
// number in a template argument is the item, 1 for observed and 2 for simulated.
const Measure measures[] = {
    {"CoefficientOfEfficiency", OneNumber<&Ioskelan::CoefficientOfEfficiency>,
     OneArrayNumber<NashSutcliffeEfficiency<ArraySeries>>},
    {"CoefficientOfDetermination", OneNumber<&Ioskelan::CoefficientOfDetermination>,
     OneArrayNumber<DeterminationCoefficient<ArraySeries>>},
    {"FitMeasureForVolume", OneNumber<&Ioskelan::FitMeasureForVolume>, OneArrayNumber<VolumeError<ArraySeries>>},
    {"FitMeasureForTimeToCentroid", OneNumber<&Ioskelan::FitMeasureForTimeToCentroid>,
     OneArrayNumber<TimeToCentroidError<ArraySeries>>},
    {"CentroidCoordinatesForTS observed", ComCentroid<1>, ArrayCentroid<1>},
    {"CentroidCoordinatesForTS simulated", ComCentroid<2>, ArrayCentroid<2>},
    {"FitMeasureForMagnitudeOfPeak", ComFit<&Ioskelan::FitMeasureForMagnitudeOfPeak>, ArrayFit<true>},
    {"FitMeasureForTimeToPeak", ComFit<&Ioskelan::FitMeasureForTimeToPeak>, ArrayFit<false>},
    {"SlopeOfTSRisingLimb observed", ComSlopes<1, true>, ArraySlopes<1, true>},
    {"SlopeOfTSFallingLimb observed", ComSlopes<1, false>, ArraySlopes<1, false>},
    {"SlopeOfTSRisingLimb simulated", ComSlopes<2, true>, ArraySlopes<2, true>},
    {"SlopeOfTSFallingLimb simulated", ComSlopes<2, false>, ArraySlopes<2, false>},
    {"PeakValues observed", ComPeakValues<1>, ArrayPeakValues<1>},
    {"PeakValues simulated", ComPeakValues<2>, ArrayPeakValues<2>},
    {"PeakValuePairs", ComPeakPairs, ArrayPeakPairs},
};

// Comparing bit patterns is stricter than == for zeros, where 0.0 equals -0.0, and lets a NaN
// match a NaN with the same bits, which == never does. The memcpy reads the bits without breaking
// the aliasing rules.
std::uint64_t Bits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every measure through a Coskelan object over the scripted library, and on the arrays.
void ExpectSameOnBothPaths(const Fixture& fixture)
{
    // Declared before the object, so it is destroyed after the object's reference is released.
    ScriptedLibrary library;
    library.setTimeAxis(fixture.times, fixture.timeType);
    // The order of these two calls fixes the item indexes: observed becomes 1 and simulated 2, as
    // the selectors below and the item template arguments expect.
    library.addItem("observed", fixture.observed);
    library.addItem("simulated", fixture.simulated);
    // The items' own times get the tag that fits the axis type, so the library presents a date as
    // a date; the array side holds the same number untagged.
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

    // One object serves all the measures in table order, so anything that one call left behind in
    // it would show as a difference in a later one.
    for (const Measure& measure : measures) {
        SCOPED_TRACE(measure.name);
        Outcome viaLibrary;
        viaLibrary.hr = measure.com(object.get(), &viaLibrary);
        Outcome onArrays;
        onArrays.hr = measure.array(sources, fixture, &onArrays);
        EXPECT_HR(viaLibrary.hr, onArrays.hr);
        // This has to be an ASSERT, since the loop below indexes both vectors by the length of the
        // first. A mismatch leaves the function, and the remaining measures are not run for this
        // fixture.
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
    // Two steps with a stride of 2: step 1 reads values[0], which is 1.5, and step 2 reads
    // values[2], which is 3.5. Steps count from 1.
    const ArraySpan strided(values, 2, 2);
    double value = -1.0;
    EXPECT_HR(S_OK, strided.read(2, &value));
    EXPECT_EQ(3.5, value);
    // 0 and 3 lie just outside the two steps. The last entry is the smallest LONG, from which 1
    // cannot be subtracted without overflow, so the range has to be checked before an index is
    // computed.
    const LONG outside[] = {0, -1, 3, lastSeriesStep, LONG(0x80000000u)};
    for (LONG step : outside) {
        SCOPED_TRACE(step);
        // Set again before each read, so that a failing read that wrote to its output would be
        // noticed.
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
    // The range still counts for a type that does not decode: step 5 of a four-step axis fails and
    // does not read as 0.0.
    EXPECT_HR(DISP_E_BADINDEX, times.read(5, &value));
    // The item's own time follows the same rule: the series holds 9.0, but with type 7 it reads as
    // 0.0.
    EXPECT_HR(S_OK, series.itemTime(record, 7, &value));
    EXPECT_EQ(0.0, value);
}

TEST(ArraySource, WorkedExamplesAsThroughTheLibrary)
{
    const double nan = std::nan("");
    // The rows bring, among others, series shorter than the axis, a missing value, a constant
    // observed series, an empty one, an axis shorter than the values, dates, falling times and a
    // time type of 9. Rows count from 0 in the trace: fixture 10 repeats the data of fixture 9
    // with the simulated series as the main one.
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
    // At least one step, because the items' own times are taken from times.front() below.
    std::uniform_int_distribution<int> lengthOf(1, 80);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Fixture f;
    const int steps = lengthOf(random);
    f.timeType = unit(random) < 0.3 ? ArrayTimeDate : ArrayTimeNumber;
    double time = f.timeType == ArrayTimeDate ? 45000.0 : -3.0;
    for (int i = 0; i < steps; ++i) {
        f.times.push_back(time);
        // About one step in ten repeats the time before it, giving an interval of zero width; the
        // others advance by 0.25 to 1.25. Times therefore never fall here; the falling axis is
        // among the worked examples.
        time += unit(random) < 0.1 ? 0.0 : 0.25 + unit(random);
    }
    auto series = [&](int length) {
        std::vector<double> values;
        double level = 1.0;
        for (int i = 0; i < length; ++i) {
            // About 15 in 100 values jump to a level between 1 and 9. The others move by -1.2 to
            // 0.8, falling by 0.2 on average, so that a flood recedes: from 3.0, a draw of 0.5
            // gives 2.8. The floor is 0.5: from 1.0, a draw of 0.1 would give 0.0 and is raised to
            // it.
            level = unit(random) < 0.15 ? 1.0 + 8.0 * unit(random) : std::max(0.5, level + 2.0 * unit(random) - 1.2);
            // NaN replaces the stored value only. The level itself stays a number, so the next
            // value is derived from it and one gap does not turn the rest of the series into NaN.
            values.push_back(unit(random) < 0.03 ? std::nan("") : level);
        }
        return values;
    };
    // One time in five the observed series ends three steps before the axis, but it keeps at least
    // one value: 2 steps would give -1 and are held at 1.
    const int observedLength = unit(random) < 0.2 ? std::max(1, steps - 3) : steps;
    // One time in five the simulated series is two values shorter than the observed one, down to
    // none when that has 1 or 2. Otherwise it has one value more about one time in ten; with 10
    // steps and 10 observed values that makes 11, one past the axis.
    const int simulatedLength = unit(random) < 0.2 ? std::max(0, observedLength - 2) : observedLength + int(unit(random) < 0.1);
    f.observed = series(observedLength);
    f.simulated = series(simulatedLength);
    // The two own times lie on either side of the first step, observed up to 1 after it and
    // simulated up to 1 before, so mixing up the items would seldom go unnoticed.
    f.observedTime = f.times.front() + unit(random);
    f.simulatedTime = f.times.front() - unit(random);
    f.minThreshold = 1.0 + unit(random);
    // The maximum is always at least 1 above the minimum: draws of 0.5 and 0.5 give 1.5 and 4.0.
    // Both lie within the range of the flood levels, so peaks can occur.
    f.maxThreshold = f.minThreshold + 1.0 + 3.0 * unit(random);
    f.mainIsSimulated = unit(random) < 0.3;
    return f;
}

TEST(ArraySource, RandomSeriesAsThroughTheLibrary)
{
    // The fixed seed repeats the same series from run to run. The standard fixes the generator's
    // output but not how the distributions use it, so another standard library may give other
    // series.
    std::mt19937 random(20261224);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("random series " + std::to_string(i));
        // All the series draw from the one generator, so a given series can be had again only by
        // making those before it first.
        ExpectSameOnBothPaths(RandomFixture(random));
        // An ASSERT in the helper leaves only the helper, so the loop has to look for failures
        // itself; it stops after the first series that differs.
        if (testing::Test::HasFailure())
            return;
    }
}

}  // namespace
