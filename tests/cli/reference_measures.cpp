// The measures of simulated columns as the component gives them when a host calls it directly: the
// whole file loaded into one container by LoadCsv, the series chosen by name, every method called
// in turn. The program's own output is checked against these lines (tests/cli/cli_test.py).
//
//   reference_measures FILE.csv OBSERVED MIN MAX SIMULATED...
//
// One line per measure of the one table of measures (tests/support/measures.h): column, measure,
// series ("-" when it compares the two), the HRESULT, then each result as "label=number,..." with
// every digit a double has.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/module_loader.h"
#include "tests/support/measures.h"
#include "component/ioskelan.h"
#include "platform/atl.h"
#include "platform/comptr.h"
#include "platform/text.h"
#include "tsstore/container.h"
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
        if (i > lower)
            list += ',';
        list += text;
    }
    return list;
}

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One line for a measure's call with the results it wrote, each named as the table names it.
void Print(const std::string& column, const MeasureMethod& method, const char* series, HRESULT hr,
           const MeasureOuts& outs)
{
    std::printf("%s\t%s\t%s\t0x%08X", column.c_str(), method.name, series, static_cast<unsigned>(hr));
    if (SUCCEEDED(hr)) {
        size_t result = 0;
        for (size_t v = 0; v < method.variants.size(); ++v)
            std::printf("\t%s=%s", method.results[result++], Numbers(outs.variants[v]).c_str());
        for (int d = 0; d < method.doubles; ++d)
            std::printf("\t%s=%s", method.results[result++], Number(outs.doubles[d]).c_str());
    }
    std::printf("\n");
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
        // Every measure of the one table; one that reads an item, on each of the two.
        for (const MeasureMethod& method : EveryMeasureMethod()) {
            const std::pair<const char*, const VARIANT*> items[] = {{"observed", observed.get()},
                                                                    {"simulated", simulated.get()}};
            for (const auto& [series, item] : items) {
                MeasureOuts outs;
                const HRESULT hr = method.call(analysis.get(), *item, outs);
                Print(column, method, method.takesItem ? series : "-", hr, outs);
                if (!method.takesItem)
                    break;
            }
        }
        for (const MeasureMethod& method : CalibrationMeasureMethods()) {
            MeasureOuts outs;
            Print(column, method, "-", method.call(analysis.get(), *simulated.get(), outs), outs);
        }
    }
    analysis.reset();
    container.reset();
    module.unload();
    return 0;
}
