// Ioskelan3 through a Coskelan object over the scripted library: every entry of the table of
// measures by its name gives what its kernel gives on the same arrays, bit for bit, on every path
// the run reads by (values, blocks, views, arrays); the component's own methods agree with it; the
// names, the table of every scalar measure, the options and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/measure_table.h"
#include "component/oskelan.h"
#include "platform/linear_days.h"
#include "platform/text.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/error_info.h"
#include "tests/support/hresult.h"
#include "tests/support/tsstore_helpers.h"
#include "tests/support/variants.h"

namespace {

constexpr const char* kSource = "Rivurorudo.oskelan";
constexpr double kMin = 2.0, kMax = 6.0;

using scripted::ScriptedLibrary;
using tsstore_test::Bool;
using tsstore_test::Text;

// Hourly dates from 2024-03-01 (automation dates), a hydrograph of three floods and a simulation
// of it, late and low, with ties and a zero flow.
struct Fixture {
    std::vector<double> times, observed, simulated;
    Fixture()
    {
        for (int k = 0; k < 120; ++k) {
            times.push_back(45352.0 + k / 24.0);
            const double flood = 8.0 * std::exp(-std::pow((k % 40 - 15) / 5.0, 2.0));
            observed.push_back(std::round((1.0 + flood) * 100.0) / 100.0);
            simulated.push_back(0.9 + 0.85 * 8.0 * std::exp(-std::pow((k % 40 - 17) / 5.5, 2.0)));
        }
        observed[3] = observed[4];
        simulated[70] = 0.0;
    }
};

struct Connected {
    ScriptedLibrary library;
    ComPtr<Ioskelan3> object;
};

void Connect(Connected& c, const Fixture& f)
{
    c.library.setTimeAxis(f.times, TSTimeDate);
    c.library.addItem("observed", f.observed);
    c.library.addItem("simulated", f.simulated);
    ComPtr<Ioskelan> object = NewObject(c.library);
    ASSERT_HR(S_OK, object->QueryInterface(IID_Ioskelan3, c.object.put_void()));
    ASSERT_HR(S_OK, c.object->put_indexOfObservedTSItem(Index(1)));
    ASSERT_HR(S_OK, c.object->put_indexOfSimulatedTSItem(Index(2)));
    ASSERT_HR(S_OK, c.object->put_indexOfMainTSItem(Index(1)));
    ASSERT_HR(S_OK, c.object->put_minThreshold(kMin));
    ASSERT_HR(S_OK, c.object->put_maxThreshold(kMax));
}

BSTR NewText(const char* text)
{
    OleString converted;
    Utf8ToOle(text, &converted);
    return SysAllocStringLen(converted.data(), UINT(converted.size()));
}

// Measure(name, options...) with the options left out after those given.
HRESULT CallMeasure(Ioskelan3* object, const char* name, VARIANT* result, std::vector<VARIANT> options = {})
{
    VARIANT o[8];
    for (size_t k = 0; k < 8; ++k)
        o[k] = k < options.size() ? options[k] : Scalar<LONG>(VT_ERROR, DISP_E_PARAMNOTFOUND);
    BstrOwner text(NewText(name));
    return object->Measure(text.get(), o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], result);
}

double NumberOf(const VARIANT& element)
{
    return element.vt == VT_DATE ? LinearDaysFromAutomationDate(element.date) : element.dblVal;
}

std::vector<VARIANT> ElementsOf(const VARIANT& array)
{
    std::vector<VARIANT> elements;
    EXPECT_EQ(VARTYPE(VT_ARRAY | VT_VARIANT), array.vt);
    if (array.vt != VARTYPE(VT_ARRAY | VT_VARIANT))
        return elements;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array.parray, 1, &lower);
    SafeArrayGetUBound(array.parray, 1, &upper);
    EXPECT_EQ(0, lower);
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        SafeArrayGetElement(array.parray, &i, &element);
        elements.push_back(element);
    }
    return elements;
}

// What the kernel gives on the fixture's arrays, with the dates as linear days.
HRESULT OnArrays(const MeasureEntry& entry, const Fixture& f, MeasureResult* result,
                 const std::vector<double>& options = {}, PairCleaning cleaning = {})
{
    std::vector<double> days;
    for (double time : f.times)
        days.push_back(LinearDaysFromAutomationDate(time));
    const std::vector<double>& first = entry.reads == MeasureReads::series ? f.simulated : f.observed;
    MeasureInput input;
    input.observed = ArraySeries{ArraySpan(first.data(), LONG(first.size())), ArraySpan(days.data(), LONG(days.size())),
                                 ArrayTimeDate, days.front()};
    input.simulated = ArraySeries{ArraySpan(f.simulated.data(), LONG(f.simulated.size())),
                                  ArraySpan(days.data(), LONG(days.size())), ArrayTimeDate, days.front()};
    // The options given in their order, the defaults of those after them.
    std::vector<double> values = DefaultOptions(entry);
    std::copy(options.begin(), options.begin() + std::min(options.size(), values.size()), values.begin());
    input.options = values.data();
    input.cleaning = cleaning;
    input.levels = PeakLevels{kMin, kMax};
    input.levelsGiven = true;
    return RunMeasure(entry, input, result);
}

// Measure's VARIANT against the kernel's result, element by element, bit for bit.
void ExpectSame(const MeasureEntry& entry, MeasureResult& expected, const VARIANT& got)
{
    if (entry.scalar()) {
        ASSERT_TRUE(got.vt == VT_R8 || got.vt == VT_DATE) << got.vt;
        EXPECT_EQ(expected.values[0], NumberOf(got));
        return;
    }
    const std::vector<VARIANT> elements = ElementsOf(got);
    if (entry.lists.empty()) {
        const size_t count = entry.results.size() + (entry.steps == StepRule::pairs ? 1 : 0);
        ASSERT_EQ(count, elements.size());
        for (size_t k = 0; k < entry.results.size(); ++k)
            EXPECT_EQ(expected.values[k], NumberOf(elements[k])) << entry.results[k].name;
        if (entry.steps == StepRule::pairs) {
            EXPECT_EQ(double(expected.pairs), NumberOf(elements.back()));
        }
        return;
    }
    auto compareList = [&](const std::vector<double>& list, const VARIANT& array) {
        const std::vector<VARIANT> items = ElementsOf(array);
        ASSERT_EQ(list.size(), items.size());
        for (size_t k = 0; k < list.size(); ++k)
            EXPECT_EQ(list[k], NumberOf(items[k]));
    };
    if (entry.lists.size() == 1) {
        compareList(expected.lists[0], got);
        return;
    }
    ASSERT_EQ(entry.lists.size(), elements.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        compareList(expected.lists[k], elements[k]);
        VariantClear(const_cast<VARIANT*>(&elements[k]));
    }
}

class MeasureByName : public ::testing::Test {
protected:
    void SetUp() override { Connect(c, fixture); }
    Fixture fixture;
    Connected c;
};

TEST_F(MeasureByName, EveryEntryGivesItsKernelsResult)
{
    for (const MeasureEntry& entry : Measures()) {
        SCOPED_TRACE(entry.name);
        MeasureResult expected;
        const HRESULT code = OnArrays(entry, fixture, &expected);
        for (const char* name : {entry.name, entry.columnName()}) {
            VariantOwner result;
            const HRESULT hr = CallMeasure(c.object.get(), name, result.get());
            const std::string description = TakeErrorDescription(kSource);
            EXPECT_HR(code, hr);
            if (FAILED(code)) {
                if (expected.cause.text) {
                    EXPECT_NE(std::string::npos, description.find(expected.cause.text)) << description;
                }
                EXPECT_EQ(VT_EMPTY, result->vt);
                continue;
            }
            EXPECT_EQ("", description);
            ExpectSame(entry, expected, *result.get());
        }
    }
}

TEST_F(MeasureByName, TheComponentsOwnMethodsGiveTheSameDoubles)
{
    struct Row {
        const char* name;
        HRESULT (STDMETHODCALLTYPE Ioskelan2::*method)(double*);
    };
    const Row rows[] = {{"nse", &Ioskelan::CoefficientOfEfficiency},
                        {"r2", &Ioskelan::CoefficientOfDetermination},
                        {"volume_error", &Ioskelan::FitMeasureForVolume},
                        {"centroid_time_error", &Ioskelan::FitMeasureForTimeToCentroid},
                        {"rmse", &Ioskelan2::RootMeanSquareError},
                        {"mae", &Ioskelan2::MeanAbsoluteError},
                        {"pbias", &Ioskelan2::PercentBias},
                        {"d", &Ioskelan2::IndexOfAgreement},
                        {"fhv", &Ioskelan2::FitMeasureForHighFlowVolume},
                        {"fms", &Ioskelan2::FitMeasureForMidSegmentSlope}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double named = 0.0;
        const HRESULT namedCode = (c.object.get()->*row.method)(&named);
        TakeErrorDescription(kSource);
        VariantOwner byName;
        const HRESULT code = CallMeasure(c.object.get(), row.name, byName.get());
        TakeErrorDescription(kSource);
        EXPECT_HR(namedCode, code);
        if (SUCCEEDED(code)) {
            EXPECT_EQ(named, byName->dblVal);
        }
    }
    double kge = 0.0;
    ASSERT_HR(S_OK, c.object->KlingGuptaEfficiency(2012, Empty(), Empty(), Empty(), &kge));
    VariantOwner components;
    ASSERT_HR(S_OK, CallMeasure(c.object.get(), "kge", components.get()));
    EXPECT_EQ(kge, ElementsOf(*components.get()).front().dblVal);
}

TEST_F(MeasureByName, OptionsInOrderOrByName)
{
    const MeasureEntry& kge = *FindMeasure("kge_2009");
    MeasureResult weighted;
    ASSERT_HR(S_OK, OnArrays(kge, fixture, &weighted, {2.0, 1.0, 0.5}));
    MeasureResult cleaned;
    ASSERT_HR(S_OK, OnArrays(kge, fixture, &cleaned, {}, PairCleaning{true, false}));
    struct Case {
        const char* what;
        std::vector<VARIANT> options;
        const MeasureResult* expected;
    };
    BstrOwner sr(NewText("sr")), sb(NewText("sb")), removeZero(NewText("remove_zero"));
    const Case cases[] = {
        {"in order", {R8(2.0), I4(1), R8(0.5)}, &weighted},
        {"by name", {Text(sb.get()), R8(0.5), Text(sr.get()), I2(2)}, &weighted},
        {"a weight left out", {R8(2.0), Empty(), R8(0.5)}, &weighted},
        {"the cleaning after the weights and ddof", {Empty(), Empty(), Empty(), Empty(), Bool(true)}, &cleaned},
        {"the cleaning by name", {Text(removeZero.get()), Bool(true)}, &cleaned},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        VariantOwner result;
        ASSERT_HR(S_OK, CallMeasure(c.object.get(), "kge_2009", result.get(), test.options));
        const std::vector<VARIANT> elements = ElementsOf(*result.get());
        ASSERT_EQ(5u, elements.size());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(test.expected->values[k], elements[size_t(k)].dblVal);
        EXPECT_EQ(double(test.expected->pairs), elements[4].dblVal);
    }
}

TEST_F(MeasureByName, RefusalsSayWhatIsWrong)
{
    BstrOwner unknown(NewText("sr2")), words(NewText("many"));
    struct Case {
        const char* what;
        const char* name;
        std::vector<VARIANT> options;
        const char* sentence;
    };
    const Case cases[] = {
        {"an unknown measure", "nash", {}, "there is no measure called 'nash'; the names are nse, r2,"},
        {"an empty name", "", {}, "the name of the measure is empty"},
        {"an unknown option name", "kge_2009", {Text(unknown.get()), R8(1)}, "an option name is none of"},
        {"a name without its value", "kge_2009", {Text(unknown.get())}, "a name followed by its value"},
        {"text for a number", "kge_2009", {R8(1), Text(words.get())}, "a number (or True or False)"},
        {"too many options", "rmse", {R8(1), R8(1), R8(1)}, "more options are given than the measure takes"},
        {"an option past the last after a gap", "kge_2009",
         {Empty(), Empty(), R8(1), Empty(), Empty(), Empty(), R8(2)}, "more options are given than the measure takes"},
        {"a negative weight", "kge_2009", {R8(-1)}, "each weight must be a finite number, zero or more"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        VariantOwner result;
        EXPECT_HR(E_INVALIDARG, CallMeasure(c.object.get(), test.name, result.get(), test.options));
        EXPECT_NE(std::string::npos, TakeErrorDescription(kSource).find(test.sentence));
        EXPECT_EQ(VT_EMPTY, result->vt);
    }
    EXPECT_HR(E_POINTER, CallMeasure(c.object.get(), "nse", nullptr));
    TakeErrorDescription(kSource);
    // The peak measures need both thresholds, as the named methods do.
    ComPtr<Ioskelan> fresh = NewObject(c.library);
    ComPtr<Ioskelan3> unset;
    ASSERT_HR(S_OK, fresh->QueryInterface(IID_Ioskelan3, unset.put_void()));
    ASSERT_HR(S_OK, unset->put_indexOfObservedTSItem(Index(1)));
    ASSERT_HR(S_OK, unset->put_indexOfSimulatedTSItem(Index(2)));
    VariantOwner result;
    EXPECT_HR(E_INVALIDARG, CallMeasure(unset.get(), "peak_values", result.get()));
    EXPECT_EQ("minThreshold is not set", TakeErrorDescription(kSource));
}

TEST_F(MeasureByName, NamesAndTheTableOfEveryScalarMeasure)
{
    VariantOwner names;
    ASSERT_HR(S_OK, c.object->MeasureNames(names.get()));
    const std::vector<VARIANT> elements = ElementsOf(*names.get());
    ASSERT_EQ(Measures().size(), elements.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        ASSERT_EQ(VT_BSTR, elements[k].vt);
        EXPECT_EQ(Measures()[k].name, Utf8Of(elements[k].bstrVal));
        VariantClear(const_cast<VARIANT*>(&elements[k]));
    }

    VariantOwner table;
    ASSERT_HR(S_OK, c.object->GoodnessOfFit(table.get()));
    ASSERT_EQ(VARTYPE(VT_ARRAY | VT_VARIANT), table->vt);
    ASSERT_EQ(2u, SafeArrayGetDim(table->parray));
    LONG rows = -1, columns = -1;
    SafeArrayGetUBound(table->parray, 1, &rows);
    SafeArrayGetUBound(table->parray, 2, &columns);
    EXPECT_EQ(1, columns);
    size_t expectedRows = 0;
    for (const MeasureEntry& entry : Measures()) {
        if (entry.reads != MeasureReads::pair || entry.results.empty() || !entry.lists.empty() || entry.needsLevels)
            continue;
        SCOPED_TRACE(entry.name);
        LONG nameIndex[2] = {LONG(expectedRows), 0};
        LONG valueIndex[2] = {LONG(expectedRows), 1};
        VariantOwner name, value;
        ASSERT_HR(S_OK, SafeArrayGetElement(table->parray, nameIndex, name.get()));
        ASSERT_HR(S_OK, SafeArrayGetElement(table->parray, valueIndex, value.get()));
        EXPECT_EQ(entry.name, Utf8Of(name->bstrVal));
        MeasureResult expected;
        if (FAILED(OnArrays(entry, fixture, &expected))) {
            EXPECT_EQ(VT_NULL, value->vt);
        } else {
            EXPECT_EQ(expected.values[0], NumberOf(*value.get()));
        }
        ++expectedRows;
    }
    EXPECT_EQ(LONG(expectedRows) - 1, rows);
}

}  // namespace
