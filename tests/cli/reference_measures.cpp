// The measures of simulated columns as the component gives them when a host calls it directly: the
// whole file loaded into one container by LoadCsv, the series chosen by name, every method called
// in turn. The program's own output is checked against these lines (tests/cli/cli_test.py).
//
//   reference_measures FILE.csv OBSERVED MIN MAX SIMULATED...
//
// One line per measure: column, measure, series ("-" when it compares the two), the HRESULT, then
// each result as "label=number,number,..." with every digit a double has.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/module_loader.h"
#include "component/ioskelan.h"
#include "platform/atl.h"
#include "platform/comptr.h"
#include "platform/text.h"
#include "tsstore/csv.h"

CComModule _Module;

namespace {

void NameSelector(const std::string& name, VariantOwner* selector)
{
    OleString text;
    Utf8ToOle(name, &text);
    selector->get()->vt = VT_BSTR;
    selector->get()->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
}

std::string Numbers(const VARIANT& value)
{
    char text[40];
    if (!(value.vt & VT_ARRAY)) {
        std::snprintf(text, sizeof text, "%.17g", value.vt == VT_EMPTY ? 0.0 : value.dblVal);
        return text;
    }
    std::string list;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        double number = 0;
        if ((value.vt & VT_TYPEMASK) == VT_VARIANT) {
            VariantOwner element;
            SafeArrayGetElement(value.parray, &i, element.get());
            number = element->dblVal;
        } else {
            SafeArrayGetElement(value.parray, &i, &number);
        }
        std::snprintf(text, sizeof text, "%.17g", number);
        list += (i > lower ? "," : "") + std::string(text);
    }
    return list;
}

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void Print(const std::string& column, const char* measure, const char* series, HRESULT hr,
           const std::vector<std::pair<const char*, std::string>>& results)
{
    std::printf("%s\t%s\t%s\t0x%08X", column.c_str(), measure, series, static_cast<unsigned>(hr));
    if (SUCCEEDED(hr))
        for (const auto& [label, numbers] : results)
            std::printf("\t%s=%s", label, numbers.c_str());
    std::printf("\n");
}

void SeriesMeasures(Ioskelan* analysis, const std::string& column, const char* series, const VARIANT& selector)
{
    VariantOwner time;
    double value = 0;
    HRESULT hr = analysis->CentroidCoordinatesForTS(selector, time.get(), &value);
    Print(column, "CentroidCoordinatesForTS", series, hr, {{"time", Numbers(*time.get())}, {"value", Number(value)}});
    double first = 0, second = 0;
    hr = analysis->SlopeOfTSRisingLimb(selector, &first, &second);
    Print(column, "SlopeOfTSRisingLimb", series, hr, {{"firstSlope", Number(first)}, {"secondSlope", Number(second)}});
    hr = analysis->SlopeOfTSFallingLimb(selector, &first, &second);
    Print(column, "SlopeOfTSFallingLimb", series, hr, {{"firstSlope", Number(first)}, {"secondSlope", Number(second)}});
    VariantOwner values, times;
    hr = analysis->PeakValues(selector, values.get(), times.get());
    Print(column, "PeakValues", series, hr, {{"values", Numbers(*values.get())}, {"times", Numbers(*times.get())}});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: reference_measures FILE.csv OBSERVED MIN MAX SIMULATED...\n");
        return 2;
    }
    const ComApartment apartment;
    ComPtr<ITSObject> container;
    std::string error;
    ComponentModule module;
    ComPtr<Ioskelan> analysis;
    if (FAILED(CreateTSContainerFromCsv(argv[1], container.put(), &error)) || !module.load("", &error) ||
        !module.create(analysis, &error)) {
        std::fprintf(stderr, "reference_measures: %s\n", error.c_str());
        return 1;
    }
    VariantOwner observed;
    NameSelector(argv[2], &observed);
    analysis->put_TSObject(container.get());
    analysis->put_indexOfObservedTSItem(*observed.get());
    analysis->put_indexOfMainTSItem(*observed.get());
    analysis->put_minThreshold(std::atof(argv[3]));
    analysis->put_maxThreshold(std::atof(argv[4]));
    for (int i = 5; i < argc; ++i) {
        const std::string column = argv[i];
        VariantOwner simulated;
        NameSelector(column, &simulated);
        analysis->put_indexOfSimulatedTSItem(*simulated.get());
        const struct {
            const char* name;
            const char* label;
            HRESULT (STDMETHODCALLTYPE Ioskelan::*method)(double*);
        } numbers[] = {{"CoefficientOfEfficiency", "value", &Ioskelan::CoefficientOfEfficiency},
                       {"CoefficientOfDetermination", "value", &Ioskelan::CoefficientOfDetermination},
                       {"FitMeasureForVolume", "percent", &Ioskelan::FitMeasureForVolume},
                       {"FitMeasureForTimeToCentroid", "percent", &Ioskelan::FitMeasureForTimeToCentroid}};
        for (const auto& measure : numbers) {
            double value = 0;
            const HRESULT hr = (analysis.get()->*measure.method)(&value);
            Print(column, measure.name, "-", hr, {{measure.label, Number(value)}});
        }
        VariantOwner magnitude, timing;
        HRESULT hr = analysis->FitMeasureForMagnitudeOfPeak(magnitude.get());
        Print(column, "FitMeasureForMagnitudeOfPeak", "-", hr, {{"percent", Numbers(*magnitude.get())}});
        hr = analysis->FitMeasureForTimeToPeak(timing.get());
        Print(column, "FitMeasureForTimeToPeak", "-", hr, {{"percent", Numbers(*timing.get())}});
        VariantOwner mainValues, secondValues, mainTimes;
        hr = analysis->PeakValuePairs(mainValues.get(), secondValues.get(), mainTimes.get());
        Print(column, "PeakValuePairs", "-", hr,
              {{"mainValues", Numbers(*mainValues.get())}, {"secondValues", Numbers(*secondValues.get())},
               {"mainTimes", Numbers(*mainTimes.get())}});
        SeriesMeasures(analysis.get(), column, "observed", *observed.get());
        SeriesMeasures(analysis.get(), column, "simulated", *simulated.get());
    }
    analysis.reset();
    container.reset();
    module.unload();
    return 0;
}
