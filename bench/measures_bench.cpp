// CoefficientOfEfficiency and FitMeasureForTimeToCentroid through the tsstore container, each
// beside a plain loop over double arrays that computes the same formula with the same passes.
//
// Every measure benchmark reports, besides its own time, the counter "ratio": its time per call
// over the plain loop's time per call, both taken in the same process on the same data right
// after each other. The plain loops' own benchmarks give their medians separately.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "component/oskelan.h"
#include "platform/atl.h"
#include "platform/comptr.h"
#include "tsaccess/records.h"
#include "tsstore/container.h"
#include "tests/support/variants.h"

// The module object of this program, as a server DLL has its own.
CComModule _Module;

namespace {

// A hydrograph-like series: a base flow with a flood wave, and a simulation that is late and low.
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
        const double x = double(i) / double(steps);
        series.times[size_t(i)] = double(i) * 0.25;
        series.observed[size_t(i)] = 2.0 + 30.0 * std::exp(-80.0 * (x - 0.4) * (x - 0.4)) + std::sin(double(i));
        series.simulated[size_t(i)] = 2.5 + 26.0 * std::exp(-70.0 * (x - 0.45) * (x - 0.45));
    }
    return series;
}

SAFEARRAY* DoubleArray(const std::vector<double>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
    return array;
}

HRESULT AddItem(ITSObject* container, const OLECHAR* name, const std::vector<double>& values)
{
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_R8;
    array.parray = DoubleArray(values);
    BSTR itemName = SysAllocString(name);
    LONG index = 0;
    const HRESULT hr = container->AddItem(itemName, array, 2, &index);
    SysFreeString(itemName);
    VariantClear(&array);
    return hr;
}

// The series of one size, in plain arrays and in a container that an analysis object holds.
struct Fixture {
    long steps = 0;
    Series series;
    ComPtr<ITSObject> container;
    ComPtr<Ioskelan> object;
};

const OLECHAR observedName[] = {'o', 0};
const OLECHAR simulatedName[] = {'s', 0};

// One fixture at a time: the largest holds some 500 MB.
Fixture& FixtureOf(long steps)
{
    static std::unique_ptr<Fixture> fixture;
    if (fixture && fixture->steps == steps)
        return *fixture;
    fixture.reset();
    fixture = std::make_unique<Fixture>();
    fixture->steps = steps;
    fixture->series = MakeSeries(steps);
    CreateTSContainer(fixture->container.put());
    VARIANT times;
    VariantInit(&times);
    times.vt = VT_ARRAY | VT_R8;
    times.parray = DoubleArray(fixture->series.times);
    fixture->container->SetTimeAxis(times, 0);
    VariantClear(&times);
    AddItem(fixture->container.get(), observedName, fixture->series.observed);
    AddItem(fixture->container.get(), simulatedName, fixture->series.simulated);
    CreateOskelan(fixture->object.put());
    fixture->object->put_TSObject(fixture->container.get());
    fixture->object->put_indexOfObservedTSItem(Index(1));
    fixture->object->put_indexOfSimulatedTSItem(Index(2));
    return *fixture;
}

// ---- the plain loops: the same passes over arrays ----------------------------------------------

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

double PlainCentroidTime(const double* times, const double* values, long steps)
{
    double minimum = values[0];
    for (long i = 1; i < steps; ++i)
        if (values[i] < minimum)
            minimum = values[i];
    double area = 0.0;
    double timeMoment = 0.0;
    double valueMoment = 0.0;
    const double minimumSquared = minimum * minimum;
    for (long i = 1; i < steps; ++i) {
        const double width = times[i] - times[i - 1];
        area += width * (values[i] - minimum);
        timeMoment += (values[i] - minimum) * times[i] * width;
        valueMoment += (values[i] * values[i] - minimumSquared) * width;
    }
    benchmark::DoNotOptimize(valueMoment);
    return timeMoment / area;
}

double PlainTimeToCentroid(const Series& series, long steps)
{
    const double simulatedTime = PlainCentroidTime(series.times.data(), series.simulated.data(), steps);
    const double observedTime = PlainCentroidTime(series.times.data(), series.observed.data(), steps);
    return (observedTime - simulatedTime) / (observedTime - series.times[0]) * 100.0;
}

double PlainCall(const Fixture& fixture, bool centroid)
{
    const Series& series = fixture.series;
    return centroid ? PlainTimeToCentroid(series, fixture.steps)
                    : PlainEfficiency(series.observed.data(), series.simulated.data(), fixture.steps);
}

// Seconds per call of the plain loop, over as many calls as the measure made.
double PlainSecondsPerCall(const Fixture& fixture, bool centroid, benchmark::IterationCount calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < calls; ++i) {
        double result = PlainCall(fixture, centroid);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(calls);
}

// ---- benchmarks --------------------------------------------------------------------------------

using Measure = HRESULT (STDMETHODCALLTYPE Ioskelan::*)(double*);

void RunMeasure(benchmark::State& state, Measure measure, bool centroid)
{
    Fixture& fixture = FixtureOf(long(state.range(0)));
    double result = 0.0;
    if (FAILED((fixture.object.get()->*measure)(&result))) {
        state.SkipWithError("the measure failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        (fixture.object.get()->*measure)(&result);
        benchmark::DoNotOptimize(result);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ratio"] = seconds / PlainSecondsPerCall(fixture, centroid, state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RunPlain(benchmark::State& state, bool centroid)
{
    Fixture& fixture = FixtureOf(long(state.range(0)));
    for (auto _ : state) {
        double result = PlainCall(fixture, centroid);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor that the read path sets: one GetValue per step of the observed item and nothing else
// but the sum of the decoded values. CoefficientOfEfficiency makes three reads per step (two
// passes over the observed item, one over the simulated), FitMeasureForTimeToCentroid six (per
// item, a GetValue in each pass and a GetTime in the second).
void LibraryReadsOnly(benchmark::State& state)
{
    Fixture& fixture = FixtureOf(long(state.range(0)));
    ComPtr<ITSItem> item;
    VARIANT selector = Index(1);
    if (FAILED(fixture.container->GetItem(selector, item.put()))) {
        state.SkipWithError("no item");
        return;
    }
    for (auto _ : state) {
        VARIANT record;
        VariantInit(&record);
        double sum = 0.0;
        for (LONG step = 1; SUCCEEDED(item->GetValue(step, &record)); ++step)
            sum += ValueAsDouble(record, TSValueDouble);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void CoefficientOfEfficiency(benchmark::State& state)
{
    RunMeasure(state, &Ioskelan::CoefficientOfEfficiency, false);
}
void PlainEfficiencyLoop(benchmark::State& state) { RunPlain(state, false); }
void FitMeasureForTimeToCentroid(benchmark::State& state)
{
    RunMeasure(state, &Ioskelan::FitMeasureForTimeToCentroid, true);
}
void PlainTimeToCentroidLoop(benchmark::State& state) { RunPlain(state, true); }

// Grouped by size, so that each fixture is built once.
void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->RangeMultiplier(10)->Range(1000, 10'000'000)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(CoefficientOfEfficiency)->Apply(Sizes);
BENCHMARK(PlainEfficiencyLoop)->Apply(Sizes);
BENCHMARK(LibraryReadsOnly)->Apply(Sizes);
BENCHMARK(FitMeasureForTimeToCentroid)->Apply(Sizes);
BENCHMARK(PlainTimeToCentroidLoop)->Apply(Sizes);

BENCHMARK_MAIN();
