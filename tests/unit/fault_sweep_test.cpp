// The fault sweep: every measure of Ioskelan and Ioskelan2, on a container where it succeeds, is called once per
// library call that it makes, with that call (the k-th, for k = 1, 2, ... until none is left)
// failing with a code that no path of the component makes up. For each k the method must give
// what the table beside it says for that call (by default the library's code unchanged), write its
// out-parameters only as it may for that result, and give back every reference that the library
// handed out, all inside the component's module state. It prints one line of figures.
//
// The table names a call by the trace text of the scripted library ("GetValue(observed,3)") and by
// which occurrence of that text in the call's clean trace it is (#2: the second read of the same
// step). The first matching row decides; a call that no row names passes its code on. Set
// RIVURORUDO_SWEEP_TRACE=1 to print each method's clean trace with those occurrence numbers, for
// writing a new row when a method's calls change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "component/oskelan.h"
#include "platform/afx.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/measures.h"
#include "tests/support/variants.h"

namespace {

using scripted::ScriptedLibrary;

// ---- what a method may give for one failing call -------------------------------------------------

struct Outcome {
    enum Kind {
        PassedOn,  // the injected code, unchanged
        Gives,  // exactly code
        Same,  // S_OK with exactly the clean run's results: the call failed anyway
        Written,  // S_OK with results written, which may differ from the clean run's
        // On a block path, where a call's place in the table is the cursor's own: S_OK with
        // results written, or any code that a failure may give (the library's, or one of the
        // component's own).
        Any,
    };
    Kind kind = PassedOn;
    HRESULT code = S_OK;  // for Gives
    // A failure that still leaves the centroid value written (an item of one value whose own time
    // cannot be read).
    bool valueWritten = false;
};

const Outcome passedOn{Outcome::PassedOn};
const Outcome same{Outcome::Same};
const Outcome written{Outcome::Written};
const Outcome any{Outcome::Any};
Outcome Gives(HRESULT code) { return {Outcome::Gives, code}; }

struct Row {
    const char* call;  // trace text; '*' matches any run of characters
    int occurrence;  // which occurrence of the call's exact text; 0 for any
    Outcome outcome;
    const char* why;
};

bool Matches(const char* pattern, const char* text)
{
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return Matches(pattern + 1, text) || (*text != '\0' && Matches(pattern, text + 1));
    return *pattern == *text && Matches(pattern + 1, text + 1);
}

// ---- the methods -----------------------------------------------------------------------------------

// The out-parameters of the one table of measures: the doubles hold `unwritten`, the VARIANTs the
// VT_I4 777 that the caller passed in, until the method writes them.
using Outs = MeasureOuts;
using Shape = OutShape;

struct Method {
    const char* name;
    std::function<HRESULT(Ioskelan*, Outs&)> call;
    int doubles;  // how many of Outs::doubles it writes
    std::vector<Shape> variants;  // the shapes of Outs::variants it writes, in order
    // The trace text of the last call before the method clears its VARIANTs ("" when it clears
    // them only on its way to S_OK): a failure up to there must leave them as received.
    const char* clearedAfter;
};

// A measure of Ioskelan as the one table of measures has it, called on item 1.
Method FromTable(const char* name)
{
    const MeasureMethod& row = *MeasureNamed(name);
    return Method{row.name, [&row](Ioskelan* o, Outs& outs) { return row.call(o, Index(1), outs); }, row.doubles,
                  row.variants, row.clearedAfter};
}

const Method efficiency = FromTable("CoefficientOfEfficiency");
const Method determination = FromTable("CoefficientOfDetermination");
const Method volume = FromTable("FitMeasureForVolume");
const Method timeToCentroid = FromTable("FitMeasureForTimeToCentroid");
const Method centroidCoordinates = FromTable("CentroidCoordinatesForTS");
const Method magnitudeOfPeak = FromTable("FitMeasureForMagnitudeOfPeak");
const Method timeToPeak = FromTable("FitMeasureForTimeToPeak");
const Method risingLimb = FromTable("SlopeOfTSRisingLimb");
const Method fallingLimb = FromTable("SlopeOfTSFallingLimb");
const Method peakValues = FromTable("PeakValues");
const Method peakValuePairs = FromTable("PeakValuePairs");

// The calibration measures of Ioskelan2, through the same object.
template <class Call>
std::function<HRESULT(Ioskelan*, Outs&)> Through2(Call call)
{
    return [call](Ioskelan* o, Outs& outs) {
        ComPtr<Ioskelan2> object;
        const HRESULT hr = o->QueryInterface(IID_Ioskelan2, object.put_void());
        return FAILED(hr) ? hr : call(object.get(), outs);
    };
}
BSTR LogTransform()
{
    static const OLECHAR text[] = {'l', 'o', 'g', 0};
    static BSTR log = SysAllocString(text);
    return log;
}
const Method klingGupta{"KlingGuptaEfficiency",
                        Through2([](Ioskelan2* o, Outs& outs) { return o->KlingGuptaEfficiency(2012, Empty(), Empty(), Empty(), &outs.doubles[0]); }),
                        1, {}, ""};
const Method klingGuptaComponents{
    "KlingGuptaComponents",
    Through2([](Ioskelan2* o, Outs& outs) { return o->KlingGuptaComponents(2009, Empty(), Empty(), Empty(), &outs.variants[0]); }), 0,
    {Shape::NumberArray}, ""};
const Method nonParametric{
    "NonParametricKlingGuptaEfficiency",
    Through2([](Ioskelan2* o, Outs& outs) { return o->NonParametricKlingGuptaEfficiency(&outs.doubles[0]); }), 1, {}, ""};
const Method nonParametricComponents{
    "NonParametricKlingGuptaComponents",
    Through2([](Ioskelan2* o, Outs& outs) { return o->NonParametricKlingGuptaComponents(&outs.variants[0]); }), 0,
    {Shape::NumberArray}, ""};
const Method rootMeanSquare{"RootMeanSquareError",
                            Through2([](Ioskelan2* o, Outs& outs) { return o->RootMeanSquareError(&outs.doubles[0]); }),
                            1, {}, ""};
const Method meanAbsolute{"MeanAbsoluteError",
                          Through2([](Ioskelan2* o, Outs& outs) { return o->MeanAbsoluteError(&outs.doubles[0]); }), 1,
                          {}, ""};
const Method percentBias{"PercentBias",
                         Through2([](Ioskelan2* o, Outs& outs) { return o->PercentBias(&outs.doubles[0]); }), 1, {}, ""};
const Method agreement{"IndexOfAgreement",
                       Through2([](Ioskelan2* o, Outs& outs) { return o->IndexOfAgreement(&outs.doubles[0]); }), 1, {},
                       ""};
const Method transformed{"EfficiencyOfTransformedFlows", Through2([](Ioskelan2* o, Outs& outs) {
                             return o->EfficiencyOfTransformedFlows(LogTransform(), Empty(), &outs.doubles[0]);
                         }),
                         1, {}, ""};
const Method transformedComponents{"TransformedFlowsComponents", Through2([](Ioskelan2* o, Outs& outs) {
                                       return o->TransformedFlowsComponents(LogTransform(), Empty(), &outs.variants[0]);
                                   }),
                                   0, {Shape::NumberArray}, ""};
const Method highFlows{"FitMeasureForHighFlowVolume",
                       Through2([](Ioskelan2* o, Outs& outs) { return o->FitMeasureForHighFlowVolume(&outs.doubles[0]); }),
                       1, {}, ""};
const Method lowFlows{"FitMeasureForLowFlowVolume",
                      Through2([](Ioskelan2* o, Outs& outs) { return o->FitMeasureForLowFlowVolume(&outs.doubles[0]); }),
                      1, {}, ""};
const Method midSegment{
    "FitMeasureForMidSegmentSlope",
    Through2([](Ioskelan2* o, Outs& outs) { return o->FitMeasureForMidSegmentSlope(&outs.doubles[0]); }), 1, {}, ""};
const Method pairCount{"CountOfPairs", Through2([](Ioskelan2* o, Outs& outs) {
                           LONG pairs = 0;
                           const HRESULT hr = o->CountOfPairs(&pairs);
                           if (SUCCEEDED(hr))
                               outs.doubles[0] = pairs;
                           return hr;
                       }),
                       1, {}, ""};

// ---- the containers -------------------------------------------------------------------------------

// Item 1 "observed" and item 2 "simulated" on one axis; the object names them as observed,
// simulated and main (the observed one), with the given thresholds. Each item's own time is 0.5,
// which is no time of the axis.
struct Container {
    std::vector<double> times;
    std::vector<double> observed;
    std::vector<double> simulated;
    double minThreshold = 1;
    double maxThreshold = 3;
};

// Three steps that every efficiency measure computes on, none of them with a zero denominator.
const Container efficiencySeries{{0, 1, 2}, {1, 2, 4}, {1, 3, 3}};
// Centroid times: observed 4/3, simulated 11/6 after step 1; every shortened sum has an area.
const Container centroidSeries{{0, 1, 2, 3}, {1, 3, 2, 1}, {1, 2, 3, 1}};
const Container oneValue{{0, 1, 2, 3}, {4}, {4}};
// Peaks at 5 and 8 (observed) and 4 and 9 (simulated) for minThreshold 1 and maxThreshold 3.
const Container peakSeries{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                           {0, 2, 5, 4, 6, 2, 0.5, 4, 4, 1, 0},
                           {0, 2, 4, 5, 3.5, 1.5, 0.5, 2, 5, 2, 0}};
// One peak at step 4 for minThreshold 1 and maxThreshold 5; both slopes 3 up, -160/33 and -4 down.
const Container limbSeries{{1, 2, 3, 4, 5, 6}, {0, 3, 6, 9, 4, 0}, {0, 3, 6, 9, 4, 0}, 1, 5};
// 26 positive flows, the fewest that the high-flow signature takes, none constant.
const Container calibrationSeries = [] {
    Container c;
    for (int step = 1; step <= 26; ++step) {
        c.times.push_back(step);
        c.observed.push_back(2.0 + std::sin(0.5 * step) + 0.01 * step);
        c.simulated.push_back(2.2 + std::sin(0.5 * step + 0.3));
    }
    return c;
}();

struct Fixture {
    explicit Fixture(const Container& c)
    {
        library.setTimeAxis(c.times);
        library.addItem("observed", c.observed);
        library.addItem("simulated", c.simulated);
        library.setItemTime("observed", TimeRecord(0.5));
        library.setItemTime("simulated", TimeRecord(0.5));
        object = NewObject(library);
        EXPECT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
        EXPECT_HR(S_OK, object->put_indexOfMainTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_minThreshold(c.minThreshold));
        EXPECT_HR(S_OK, object->put_maxThreshold(c.maxThreshold));
    }
    ScriptedLibrary library;
    ComPtr<Ioskelan> object;
};

// ---- the sweep ------------------------------------------------------------------------------------

struct SweepCase {
    const char* what;
    const Method& method;
    const Container& container;
    std::vector<Row> rows;
};

// Rows of the calibration measures on calibrationSeries: a first pass that finds the observed
// item's end and a second pass where the measure needs a mean.
const Row calibrationNoFirstValue{"GetValue(observed,1)", 1, Gives(E_INVALIDARG), "the observed item has no first value"};
const Row calibrationPastEnd{"GetValue(observed,27)", 1, same, "the read past the last step fails anyway"};
const Row calibrationShorter{"GetValue(observed,*)", 1, written, "the first pass ends early: fewer pairs"};
const Row calibrationOnePair{"GetValue(observed,2)", 1, Gives(E_FAIL), "the first pass ends after one pair: too few"};
const Row calibrationSecondPass{"GetValue(*", 2, Gives(E_UNEXPECTED), "a step of the first pass cannot be read again"};
const std::vector<Row> twoPassRows = {calibrationNoFirstValue, calibrationPastEnd, calibrationOnePair,
                                      calibrationSecondPass, calibrationShorter};
const std::vector<Row> onePassRows = {calibrationNoFirstValue, calibrationPastEnd, calibrationShorter};
const std::vector<Row> sortingRows = {calibrationNoFirstValue, calibrationPastEnd, calibrationOnePair,
                                      calibrationShorter};

std::vector<SweepCase> Cases();

// One call of the method with the k-th library call failing (k = 0: none), and what it left.
struct Attempt {
    HRESULT hr = S_OK;
    std::vector<double> doubles;
    std::vector<VARIANT> variants;  // owned copies
    long referencesLeft = 0;
    bool foreignModuleState = false;
    std::vector<std::string> trace;
    Attempt() = default;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    Attempt(Attempt&& other) noexcept = default;
    ~Attempt()
    {
        for (VARIANT& v : variants)
            VariantClear(&v);
    }
};

Attempt Call(const SweepCase& c, int failing)
{
    Fixture fixture(c.container);
    Outs outs;
    Attempt run;
    const long before = fixture.library.outstandingReferences();
    fixture.library.clearTrace();
    fixture.library.failCall(failing, injected);
    run.hr = c.method.call(fixture.object.get(), outs);
    fixture.library.failCall(0, S_OK);
    run.referencesLeft = fixture.library.outstandingReferences() - before;
    for (AFX_MODULE_STATE* state : fixture.library.moduleStatesSeen())
        run.foreignModuleState = run.foreignModuleState || state != AfxGetStaticModuleState();
    run.trace = fixture.library.trace();
    run.doubles.assign(outs.doubles, outs.doubles + c.method.doubles);
    for (size_t v = 0; v < c.method.variants.size(); ++v) {
        run.variants.push_back(outs.variants[v]);
        VariantInit(&outs.variants[v]);
    }
    return run;
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Whether variant holds a result of the given shape: a one-dimensional array with lower bound 0 of
// the right element type, or the time; with `elements` it also returns the array's elements.
bool HoldsShape(const VARIANT& variant, Shape shape, std::vector<VARIANT>* elements = nullptr)
{
    if (shape == Shape::Time)
        return variant.vt == VT_R8;
    const VARTYPE element = shape == Shape::NumberArray ? VT_R8 : VT_VARIANT;
    if (variant.vt != VARTYPE(VT_ARRAY | element) || !variant.parray || SafeArrayGetDim(variant.parray) != 1)
        return false;
    LONG lower = -1;
    LONG upper = -2;
    if (FAILED(SafeArrayGetLBound(variant.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(variant.parray, 1, &upper)) ||
        lower != 0)
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(variant.parray, &data)))
        return false;
    bool valid = true;
    for (LONG i = 0; i <= upper; ++i) {
        VARIANT value;
        if (element == VT_R8) {
            value = R8(static_cast<const double*>(data)[i]);
        } else {
            value = static_cast<const VARIANT*>(data)[i];
            // A time record is a complete VARIANT as the library serves it, or empty where a read failed.
            valid = valid && (value.vt == VT_R8 || value.vt == VT_EMPTY);
        }
        if (elements)
            elements->push_back(value);
    }
    SafeArrayUnaccessData(variant.parray);
    return valid;
}

bool SameResults(const Attempt& run, const Attempt& clean, const Method& method)
{
    for (size_t d = 0; d < run.doubles.size(); ++d)
        if (!SameDouble(run.doubles[d], clean.doubles[d]))
            return false;
    for (size_t v = 0; v < run.variants.size(); ++v) {
        std::vector<VARIANT> elements;
        std::vector<VARIANT> cleanElements;
        if (method.variants[v] == Shape::Time) {
            if (!SameDouble(run.variants[v].dblVal, clean.variants[v].dblVal))
                return false;
            continue;
        }
        HoldsShape(run.variants[v], method.variants[v], &elements);
        HoldsShape(clean.variants[v], method.variants[v], &cleanElements);
        if (elements.size() != cleanElements.size())
            return false;
        for (size_t e = 0; e < elements.size(); ++e)
            if (elements[e].vt != cleanElements[e].vt || !SameDouble(elements[e].dblVal, cleanElements[e].dblVal))
                return false;
    }
    return true;
}

// What is wrong with run for the failing call k, "" when nothing is.
std::string Mismatch(const SweepCase& c, const Attempt& clean, const Attempt& run, int k, const Outcome& outcome)
{
    std::string wrong;
    auto note = [&wrong](const std::string& what) { wrong += (wrong.empty() ? "" : "; ") + what; };

    switch (outcome.kind) {
    case Outcome::PassedOn:
        if (run.hr != injected)
            note("gave " + Hex(run.hr) + ", not the library's " + Hex(injected));
        break;
    case Outcome::Gives:
        if (run.hr != outcome.code)
            note("gave " + Hex(run.hr) + ", not " + Hex(outcome.code));
        break;
    case Outcome::Any:
        if (run.hr != S_OK && run.hr != injected && run.hr != E_INVALIDARG && run.hr != E_FAIL && run.hr != E_UNEXPECTED)
            note("gave " + Hex(run.hr) + ", which no failure gives");
        break;
    case Outcome::Same:
    case Outcome::Written:
        if (run.hr != S_OK)
            note("gave " + Hex(run.hr) + ", not S_OK");
        else if (outcome.kind == Outcome::Same && !SameResults(run, clean, c.method))
            note("results differ from the clean run's");
        break;
    }

    const bool succeeded = run.hr == S_OK;
    for (size_t d = 0; d < run.doubles.size(); ++d) {
        const bool mayWrite = succeeded || (outcome.valueWritten && d == 0);
        const bool wasWritten = run.doubles[d] != unwritten;
        if (wasWritten != mayWrite)
            note("double out-parameter " + std::to_string(d + 1) + (mayWrite ? " not written" : " written"));
    }
    int clearedAfter = 0;  // the call, 1-based, after which the VARIANTs may have been cleared
    if (*c.method.clearedAfter) {
        while (clearedAfter < int(clean.trace.size()) && clean.trace[size_t(clearedAfter)] != c.method.clearedAfter)
            ++clearedAfter;
        ++clearedAfter;
    }
    for (size_t v = 0; v < run.variants.size(); ++v) {
        const VARIANT& variant = run.variants[v];
        const bool untouched = variant.vt == VT_I4 && variant.lVal == 777;
        const std::string which = "VARIANT out-parameter " + std::to_string(v + 1);
        if (succeeded) {
            if (!HoldsShape(variant, c.method.variants[v]))
                note(which + " holds no result (tag " + std::to_string(variant.vt) + ")");
        } else if (clearedAfter == 0 || k <= clearedAfter) {
            if (!untouched)
                note(which + " changed before the method could clear it");
        } else if (variant.vt != VT_EMPTY && !HoldsShape(variant, c.method.variants[v])) {
            note(which + " holds neither nothing nor a valid result (tag " + std::to_string(variant.vt) + ")");
        }
    }
    if (run.referencesLeft != 0)
        note(std::to_string(run.referencesLeft) + " references not given back");
    if (run.foreignModuleState)
        note("a library call outside the component's module state");
    return wrong;
}

// Which occurrence of its own text call k (1-based) of trace is.
int Occurrence(const std::vector<std::string>& trace, int k)
{
    int occurrence = 0;
    for (int i = 0; i < k; ++i)
        occurrence += trace[size_t(i)] == trace[size_t(k - 1)];
    return occurrence;
}

const Row* RowFor(const SweepCase& c, const std::string& call, int occurrence)
{
    for (const Row& row : c.rows)
        if (Matches(row.call, call.c_str()) && (row.occurrence == 0 || row.occurrence == occurrence))
            return &row;
    return nullptr;
}

TEST(FaultSweep, EveryLibraryCallOfEveryMethod)
{
    const bool printTraces = std::getenv("RIVURORUDO_SWEEP_TRACE") != nullptr;
    std::map<std::string, bool> methods;
    int failedCalls = 0;
    int mismatches = 0;
    for (const SweepCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        methods[c.method.name] = true;
        const Attempt clean = Call(c, 0);
        const std::string cleanWrong = Mismatch(c, clean, clean, 0, same);
        if (!cleanWrong.empty()) {
            ++mismatches;
            ADD_FAILURE() << c.what << " without a failing call: " << cleanWrong;
            continue;
        }
        for (int k = 1; k <= int(clean.trace.size()); ++k) {
            const std::string& call = clean.trace[size_t(k - 1)];
            const int occurrence = Occurrence(clean.trace, k);
            if (printTraces)
                std::printf("%s %d %s#%d\n", c.what, k, call.c_str(), occurrence);
            // The table names the calls of the value-by-value path; on a block path only the rules
            // that hold for every failure are checked.
            const Row* row = ReadsInBlocks() ? nullptr : RowFor(c, call, occurrence);
            const Attempt run = Call(c, k);
            ++failedCalls;
            Outcome blockOutcome = any;
            // An item of one value whose own time cannot be read keeps its half value written.
            blockOutcome.valueWritten = call.rfind("GetItemTime", 0) == 0;
            const std::string wrong =
                Mismatch(c, clean, run, k, ReadsInBlocks() ? blockOutcome : row ? row->outcome : passedOn);
            if (!wrong.empty()) {
                ++mismatches;
                ADD_FAILURE() << c.what << ", call " << k << " " << call << "#" << occurrence << " failing"
                              << (row ? std::string(" (") + row->why + ")" : std::string()) << ": " << wrong;
            }
        }
    }
    std::printf("fault sweep: %zu methods, %d calls failed, %d mismatches%s\n", methods.size(), failedCalls,
                mismatches, ReadsInBlocks() ? " (reading in blocks)" : "");
    EXPECT_EQ(25u, methods.size()) << "every measure of Ioskelan and Ioskelan2";
    for (const MeasureMethod& method : EveryMeasureMethod())
        EXPECT_TRUE(methods.count(method.name)) << method.name << " has no sweep case";
    EXPECT_EQ(0, mismatches);
}

// ---- the table ------------------------------------------------------------------------------------

// What a failing read does to one item's peak detection on peakSeries, and so to the method: no
// peaks, the same peaks, or those found before the read (its step's scan ends there). Both
// searches of the window read from their own ends first; the window scan reads steps 2 to 10 of
// the observed item and 2 to 11 of the simulated one.
std::vector<Row> PeakDetectionReads(const std::string& item, const Outcome& noPeaks, const Outcome& fewerPeaks)
{
    static std::vector<std::string> texts;  // the rows keep pointers to their texts
    auto read = [&](int step) {
        texts.push_back("GetValue(" + item + "," + std::to_string(step) + ")");
        return texts.back().c_str();
    };
    texts.reserve(texts.size() + 64);
    const bool observed = item == "observed";
    const int last = observed ? 10 : 11;  // the window's last step
    std::vector<Row> rows = {
        {read(1), 1, noPeaks, "the rising search cannot read step 1: no peaks"},
        {read(2), 1, same, "the rising search's first pass ends; its second finds the rise at step 2"},
        {read(11), 1, noPeaks, "the falling search cannot read its first step: no peaks"},
        {read(10), 1, same, "the falling search's first pass ends; its second finds the last fall at step 10"},
        {read(2), 2, noPeaks, "the window's scan ends before any peak"},
    };
    if (observed)
        rows.push_back({read(9), 1, same, "the falling search's first pass ends; its second finds the last fall at step 10"});
    // The observed scan has a confirmed peak (3) from step 5 on; the simulated one (4) from step 6.
    for (int step = 3; step <= last; ++step) {
        const int occurrence = step >= 9 && (observed || step >= 10) ? 2 : 1;
        const bool found = step >= (observed ? 5 : 6);
        rows.push_back({read(step), occurrence, found ? fewerPeaks : noPeaks,
                        found ? "the window's scan ends: the peaks found before the read" : "the window's scan ends before any peak"});
    }
    if (!observed)
        rows.push_back({read(11), 2, same, "the window's last step closes no run: the same peaks"});
    return rows;
}

std::vector<Row> Concat(std::initializer_list<std::vector<Row>> groups)
{
    std::vector<Row> rows;
    for (const auto& group : groups)
        rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

// Rows shared by the two centroid measures: the passes of CentroidOfItem over a series of four
// values.
const std::vector<Row> centroidReads = {
    {"GetValue(*,1)", 1, Gives(E_INVALIDARG), "the item has no value at step 1"},
    {"GetValue(*,2)", 2, Gives(E_UNEXPECTED), "step 2 cannot be read again in the second pass"},
    {"GetValue(*,5)", 0, same, "the read past the last value fails anyway"},
    {"GetValue(*", 0, written, "a pass ends early: the minimum or the sums cover fewer steps"},
};

const std::vector<Row> limbOpening = {
    {"GetItem(*", 0, passedOn, "the opening"},
    {"GetItemInfo(*", 0, passedOn, "the opening"},
    {"GetTimeAxis()", 0, passedOn, "the opening"},
    {"GetCount()", 0, passedOn, "the opening"},
    {"GetValueType(*", 1, passedOn, "the opening"},
    {"GetTimeType()", 1, passedOn, "the opening"},
    {"GetValueType(*", 2, passedOn, "the foot's crossing search fails with the library's code"},
    {"GetTimeType()", 2, passedOn, "the foot's crossing search fails with the library's code"},
};

const Row limbOtherwise{"*", 0, Gives(E_FAIL), "peak detection finds no peak, or a level time cannot be found"};

std::vector<SweepCase> Cases()
{
    return {
        {"CoefficientOfEfficiency", efficiency, efficiencySeries,
         {
             {"GetValue(observed,1)", 1, Gives(E_INVALIDARG), "the observed item has no first value"},
             {"GetValue(observed,1)", 2, Gives(E_UNEXPECTED), "the observed item's first value cannot be read again"},
             {"GetValue(observed,4)", 0, same, "the read past the last step fails anyway"},
             {"GetValue(observed,*)", 0, written, "the mean, or the sums of squares, cover fewer steps"},
         }},
        {"CoefficientOfDetermination", determination, efficiencySeries,
         {
             {"GetValue(observed,1)", 1, Gives(E_INVALIDARG), "the observed item has no first value"},
             {"GetValue(observed,4)", 0, same, "the read past the last step fails anyway"},
             {"GetValue(observed,2)", 1, Gives(E_UNEXPECTED), "the first pass ends after one step: no variance"},
             {"GetValue(observed,3)", 1, written, "the first pass ends after two steps"},
             {"GetValue(*", 2, Gives(E_UNEXPECTED), "a step of the first pass cannot be read again"},
         }},
        {"FitMeasureForVolume", volume, efficiencySeries,
         {
             {"GetValue(observed,1)", 1, Gives(E_INVALIDARG), "the observed item has no first value"},
             {"GetValue(observed,2)", 1, Gives(E_UNEXPECTED), "the volumes cover one step: the observed one is 0"},
             {"GetValue(observed,3)", 1, written, "the volumes cover two steps"},
             {"GetValue(observed,4)", 1, same, "the read past the last step fails anyway"},
         }},
        {"FitMeasureForTimeToCentroid", timeToCentroid, centroidSeries, centroidReads},
        {"CentroidCoordinatesForTS", centroidCoordinates, centroidSeries, centroidReads},
        {"CentroidCoordinatesForTS, one value", centroidCoordinates, oneValue,
         {
             {"GetValue(*,1)", 1, Gives(E_INVALIDARG), "the item has no value at step 1"},
             {"GetValue(*,2)", 1, same, "the read past the last value fails anyway"},
             {"GetItemTime(*", 1, {Outcome::PassedOn, S_OK, true}, "the item's own time: half the value stays written"},
         }},
        {"FitMeasureForMagnitudeOfPeak", magnitudeOfPeak, peakSeries,
         Concat({{
                     {"GetValueType(*", 1, passedOn, "the opening asks both items"},
                     {"GetValue(simulated,4)", 2, passedOn, "a value read at a paired step"},
                     {"GetValue(observed,5)", 2, passedOn, "a value read at a paired step"},
                     {"GetValue(simulated,9)", 2, passedOn, "a value read at a paired step"},
                     {"GetValue(observed,8)", 2, passedOn, "a value read at a paired step"},
                 },
                 PeakDetectionReads("observed", Gives(E_FAIL), written),
                 PeakDetectionReads("simulated", Gives(E_FAIL), written),
                 {
                     {"GetValueType(*", 0, Gives(E_FAIL), "peak detection finds no peaks"},
                     {"GetTimeType()", 0, Gives(E_FAIL), "no peaks, or NearestPeak matches nothing"},
                     {"GetTime(*", 0, Gives(E_FAIL), "in a crossing search no peaks; in NearestPeak no match"},
                 }})},
        {"FitMeasureForTimeToPeak", timeToPeak, peakSeries,
         Concat({{
                     {"GetTimeType()", 1, passedOn, "the opening"},
                     {"GetTime(4)", 2, passedOn, "a time read at a paired step"},
                     {"GetTime(5)", 2, passedOn, "a time read at a paired step"},
                     {"GetTime(1)", 3, passedOn, "step 1's time for a pair"},
                     {"GetTime(9)", 4, passedOn, "a time read at a paired step"},
                     {"GetTime(8)", 2, passedOn, "a time read at a paired step"},
                     {"GetTime(1)", 4, passedOn, "step 1's time for a pair"},
                 },
                 PeakDetectionReads("observed", Gives(E_FAIL), written),
                 PeakDetectionReads("simulated", Gives(E_FAIL), written),
                 {
                     {"GetValueType(*", 0, Gives(E_FAIL), "peak detection finds no peaks"},
                     {"GetTimeType()", 0, Gives(E_FAIL), "no peaks, or NearestPeak matches nothing"},
                     {"GetTime(*", 0, Gives(E_FAIL), "in a crossing search no peaks; in NearestPeak no match"},
                 }})},
        {"SlopeOfTSRisingLimb", risingLimb, limbSeries,
         Concat({limbOpening,
                 {
                     {"GetValue(observed,1)", 1, Gives(E_INVALIDARG), "the foot's search cannot read step 1"},
                     {"GetValue(observed,2)", 1, written, "the foot's search falls back on the first rise"},
                     {"GetTime(1)", 1, passedOn, "the foot's crossing time"},
                     {"GetTime(2)", 1, passedOn, "the foot's crossing time"},
                     {"GetValue(observed,2)", 2, same, "peak detection's rising search finds the rise at step 2"},
                     {"GetValue(observed,5)", 1, same, "peak detection's falling search finds the last fall at step 5"},
                     {"GetValue(observed,6)", 2, same, "the window's last step closes no run"},
                     {"GetValue(observed,4)", 2, passedOn, "the peak's value, read again"},
                     {"GetTime(4)", 1, passedOn, "the peak's time"},
                     limbOtherwise,
                 }})},
        {"SlopeOfTSFallingLimb", fallingLimb, limbSeries,
         Concat({limbOpening,
                 {
                     {"GetValue(observed,6)", 1, Gives(E_INVALIDARG), "the foot's search cannot read its first step"},
                     {"GetValue(observed,5)", 1, written, "the foot's search falls back on the last fall"},
                     {"GetTime(5)", 1, passedOn, "the foot's crossing time"},
                     {"GetTime(6)", 1, passedOn, "the foot's crossing time"},
                     {"GetValue(observed,2)", 1, same, "peak detection's rising search finds the rise at step 2"},
                     {"GetValue(observed,5)", 2, same, "peak detection's falling search finds the last fall at step 5"},
                     {"GetValue(observed,6)", 3, same, "the window's last step closes no run"},
                     {"GetTime(4)", 1, passedOn, "the peak's time"},
                     {"GetValue(observed,4)", 2, passedOn, "the peak's value, read again"},
                     limbOtherwise,
                 }})},
        {"PeakValues", peakValues, peakSeries,
         Concat({{
                     {"GetValueType(*", 1, passedOn, "the opening"},
                     {"GetTimeType()", 1, passedOn, "the opening"},
                     {"GetValue(observed,5)", 2, passedOn, "the value at a peak"},
                     {"GetValue(observed,8)", 2, passedOn, "the value at a peak"},
                     {"GetTime(5)", 1, passedOn, "the time at a peak"},
                     {"GetTime(8)", 1, passedOn, "the time at a peak"},
                 },
                 PeakDetectionReads("observed", written, written),
                 {
                     {"GetValueType(*", 0, written, "no peaks: empty arrays"},
                     {"GetTimeType()", 0, written, "no peaks: empty arrays"},
                     {"GetTime(*", 0, written, "a crossing search's time: no peaks, empty arrays"},
                 }})},
        {"PeakValuePairs", peakValuePairs, peakSeries,
         Concat({{
                     {"GetValueType(*", 1, passedOn, "the opening"},
                     {"GetTimeType()", 1, passedOn, "the opening"},
                     {"GetValue(observed,5)", 2, passedOn, "the main item's value at its peak"},
                     {"GetValue(observed,8)", 2, passedOn, "the main item's value at its peak"},
                     {"GetTime(5)", 1, passedOn, "the time at a main peak"},
                     {"GetTime(8)", 1, passedOn, "the time at a main peak"},
                     {"GetValue(simulated,4)", 2, passedOn, "the second item's value at the matched peak"},
                     {"GetValue(simulated,9)", 2, passedOn, "the second item's value at the matched peak"},
                     {"GetTimeType()", 6, Gives(E_FAIL), "NearestPeak matches nothing"},
                     {"GetTimeType()", 7, Gives(E_FAIL), "NearestPeak matches nothing"},
                     {"GetTime(4)", 0, Gives(E_FAIL), "NearestPeak matches nothing"},
                     {"GetTime(9)", 2, Gives(E_FAIL), "NearestPeak matches nothing"},
                     {"GetTime(9)", 3, Gives(E_FAIL), "NearestPeak matches nothing"},
                     {"GetTime(5)", 2, Gives(E_FAIL), "NearestPeak matches nothing"},
                     {"GetTime(8)", 2, Gives(E_FAIL), "NearestPeak matches nothing"},
                 },
                 PeakDetectionReads("observed", written, written),
                 PeakDetectionReads("simulated", Gives(E_INVALIDARG), written),
                 {
                     {"GetValueType(observed)", 0, written, "no main peaks: three empty arrays"},
                     {"GetValueType(simulated)", 0, Gives(E_INVALIDARG), "main peaks but none of the second item"},
                     {"GetTimeType()", 2, written, "no main peaks: three empty arrays"},
                     {"GetTimeType()", 3, written, "no main peaks: three empty arrays"},
                     {"GetTimeType()", 0, Gives(E_INVALIDARG), "main peaks but none of the second item"},
                     {"GetTime(1)", 1, written, "a crossing time of the main item: no main peaks"},
                     {"GetTime(2)", 1, written, "a crossing time of the main item: no main peaks"},
                     {"GetTime(9)", 1, written, "a crossing time of the main item: no main peaks"},
                     {"GetTime(10)", 1, written, "a crossing time of the main item: no main peaks"},
                     {"GetTime(*", 0, Gives(E_INVALIDARG), "a crossing time of the second item: none of its peaks"},
                 }})},
        {"KlingGuptaEfficiency", klingGupta, calibrationSeries, twoPassRows},
        {"KlingGuptaComponents", klingGuptaComponents, calibrationSeries, twoPassRows},
        {"NonParametricKlingGuptaEfficiency", nonParametric, calibrationSeries, sortingRows},
        {"NonParametricKlingGuptaComponents", nonParametricComponents, calibrationSeries, sortingRows},
        {"RootMeanSquareError", rootMeanSquare, calibrationSeries, onePassRows},
        {"MeanAbsoluteError", meanAbsolute, calibrationSeries, onePassRows},
        {"PercentBias", percentBias, calibrationSeries, onePassRows},
        {"IndexOfAgreement", agreement, calibrationSeries, twoPassRows},
        {"EfficiencyOfTransformedFlows", transformed, calibrationSeries, twoPassRows},
        {"TransformedFlowsComponents", transformedComponents, calibrationSeries, twoPassRows},
        {"FitMeasureForHighFlowVolume", highFlows, calibrationSeries,
         {calibrationNoFirstValue, calibrationPastEnd,
          {"GetValue(observed,*)", 1, Gives(E_FAIL), "fewer than 26 pairs: no highest 2 %"}}},
        {"FitMeasureForLowFlowVolume", lowFlows, calibrationSeries,
         {calibrationNoFirstValue, calibrationPastEnd,
          {"GetValue(observed,2)", 1, Gives(E_FAIL), "fewer than 5 pairs: no two lowest 30 %"},
          {"GetValue(observed,3)", 1, Gives(E_FAIL), "fewer than 5 pairs: no two lowest 30 %"},
          {"GetValue(observed,4)", 1, Gives(E_FAIL), "fewer than 5 pairs: no two lowest 30 %"},
          {"GetValue(observed,5)", 1, Gives(E_FAIL), "fewer than 5 pairs: no two lowest 30 %"},
          calibrationShorter}},
        {"FitMeasureForMidSegmentSlope", midSegment, calibrationSeries, sortingRows},
        {"CountOfPairs", pairCount, calibrationSeries, onePassRows},
    };
}

}  // namespace
