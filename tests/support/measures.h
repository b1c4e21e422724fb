// Every measure of Ioskelan in one table, for the tests that call "every measure": the fault sweep,
// bad input, threads, lifetime, the exception barrier, the fuzzer, the benchmark and the
// command-line program's reference. A new measure is one row here.
//
// Each row calls its method with one set of out-parameters (MeasureOuts), which hold marks until
// the method writes them, and says which of them the method writes: how many doubles, and the
// shapes of its VARIANTs in order. Methods that take an item selector get the one the caller gives.
#pragma once

#include <string_view>
#include <vector>

#include "component/ioskelan.h"
#include "platform/comptr.h"
#include "platform/com.h"
#include "tests/support/variants.h"

// What a double out-parameter holds when the call under test leaves it alone.
constexpr double unwritten = -12345.0;

// Every out-parameter that a measure may have: the doubles hold `unwritten`, the VARIANTs the
// VT_I4 777 that a caller passes in, until the method writes them; cleared when they go.
struct MeasureOuts {
    MeasureOuts()
    {
        for (VARIANT& v : variants)
            v = I4(777);
    }
    ~MeasureOuts() { clear(); }
    MeasureOuts(const MeasureOuts&) = delete;
    MeasureOuts& operator=(const MeasureOuts&) = delete;
    void clear()
    {
        for (VARIANT& v : variants)
            VariantClear(&v);
    }

    double doubles[3] = {unwritten, unwritten, unwritten};
    VARIANT variants[3];
};

// What a method writes into a VARIANT: a result array of doubles or of time records, or the
// centroid time (VT_R8 or VT_DATE).
enum class OutShape { NumberArray, RecordArray, Time };

struct MeasureMethod {
    const char* name;
    HRESULT (*call)(Ioskelan* object, const VARIANT& item, MeasureOuts& outs);
    int doubles;  // how many of MeasureOuts::doubles it writes
    std::vector<OutShape> variants;  // the shapes of MeasureOuts::variants it writes, in order
    // The trace text of the last library call before the method clears its VARIANTs ("" when it
    // clears them only on its way to S_OK): a failure up to there leaves them as received.
    const char* clearedAfter;
    bool takesItem;  // whether it reads the item selector given to call
    bool peakFamily;  // whether it needs both thresholds
    // What its results are called: its VARIANTs, then its doubles.
    std::vector<const char*> results;
};

// In the order of the bad-input table's columns.
inline const std::vector<MeasureMethod>& EveryMeasureMethod()
{
    static const std::vector<MeasureMethod> methods = {
        {"CoefficientOfEfficiency",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) { return o->CoefficientOfEfficiency(&outs.doubles[0]); },
         1, {}, "", false, false, {"value"}},
        {"CoefficientOfDetermination",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) { return o->CoefficientOfDetermination(&outs.doubles[0]); },
         1, {}, "", false, false, {"value"}},
        {"FitMeasureForVolume",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) { return o->FitMeasureForVolume(&outs.doubles[0]); }, 1,
         {}, "", false, false, {"percent"}},
        {"FitMeasureForTimeToCentroid",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) { return o->FitMeasureForTimeToCentroid(&outs.doubles[0]); },
         1, {}, "", false, false, {"percent"}},
        {"CentroidCoordinatesForTS",
         [](Ioskelan* o, const VARIANT& item, MeasureOuts& outs) {
             return o->CentroidCoordinatesForTS(item, &outs.variants[0], &outs.doubles[0]);
         },
         1, {OutShape::Time}, "", true, false, {"time", "value"}},
        {"FitMeasureForMagnitudeOfPeak",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) { return o->FitMeasureForMagnitudeOfPeak(&outs.variants[0]); },
         0, {OutShape::NumberArray}, "GetCount()", false, true, {"percent"}},
        {"FitMeasureForTimeToPeak",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) { return o->FitMeasureForTimeToPeak(&outs.variants[0]); },
         0, {OutShape::NumberArray}, "GetCount()", false, true, {"percent"}},
        {"SlopeOfTSRisingLimb",
         [](Ioskelan* o, const VARIANT& item, MeasureOuts& outs) {
             return o->SlopeOfTSRisingLimb(item, &outs.doubles[0], &outs.doubles[1]);
         },
         2, {}, "", true, true, {"firstSlope", "secondSlope"}},
        {"SlopeOfTSFallingLimb",
         [](Ioskelan* o, const VARIANT& item, MeasureOuts& outs) {
             return o->SlopeOfTSFallingLimb(item, &outs.doubles[0], &outs.doubles[1]);
         },
         2, {}, "", true, true, {"firstSlope", "secondSlope"}},
        {"PeakValues",
         [](Ioskelan* o, const VARIANT& item, MeasureOuts& outs) {
             return o->PeakValues(item, &outs.variants[0], &outs.variants[1]);
         },
         0, {OutShape::NumberArray, OutShape::RecordArray}, "GetCount()", true, true, {"values", "times"}},
        {"PeakValuePairs",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) {
             return o->PeakValuePairs(&outs.variants[0], &outs.variants[1], &outs.variants[2]);
         },
         0, {OutShape::NumberArray, OutShape::NumberArray, OutShape::RecordArray}, "GetCount()", false, true, {"mainValues", "secondValues", "mainTimes"}},
    };
    return methods;
}

// Ioskelan2's calibration measures, named as the command-line program's report names them: each
// Kling-Gupta form and the log efficiency by their components arrays, the others by their figure.
// A table apart from Ioskelan's, whose order is the bad-input table's and which all succeed on the
// peak series of the lifetime and thread tests: these need positive flows, and FHV 26 pairs. The
// fuzzer and the command-line program's reference call both tables.
namespace measure_rows {

template <class Call>
HRESULT Through2(Ioskelan* object, Call call)
{
    ComPtr<Ioskelan2> calibration;
    const HRESULT hr = object->QueryInterface(IID_Ioskelan2, calibration.put_void());
    return FAILED(hr) ? hr : call(calibration.get());
}

template <LONG Form>
HRESULT KlingGuptaComponents(Ioskelan* o, const VARIANT&, MeasureOuts& outs)
{
    return Through2(o, [&](Ioskelan2* c) {
        return c->KlingGuptaComponents(Form, Empty(), Empty(), Empty(), &outs.variants[0]);
    });
}

template <HRESULT (STDMETHODCALLTYPE Ioskelan2::*Method)(double*)>
HRESULT Figure(Ioskelan* o, const VARIANT&, MeasureOuts& outs)
{
    return Through2(o, [&](Ioskelan2* c) { return (c->*Method)(&outs.doubles[0]); });
}

inline HRESULT LogarithmicComponents(Ioskelan* o, const VARIANT&, MeasureOuts& outs)
{
    return Through2(o, [&](Ioskelan2* c) {
        static const OLECHAR log[] = {'l', 'o', 'g', 0};
        BSTR transform = SysAllocString(log);
        const HRESULT hr = c->TransformedFlowsComponents(transform, Empty(), &outs.variants[0]);
        SysFreeString(transform);
        return hr;
    });
}

}  // namespace measure_rows

inline const std::vector<MeasureMethod>& CalibrationMeasureMethods()
{
    using namespace measure_rows;
    const std::vector<OutShape> array = {OutShape::NumberArray};
    static const std::vector<MeasureMethod> methods = {
        {"KlingGupta2009", KlingGuptaComponents<2009>, 0, array, "", false, false, {"components"}},
        {"KlingGupta2012", KlingGuptaComponents<2012>, 0, array, "", false, false, {"components"}},
        {"KlingGupta2021", KlingGuptaComponents<2021>, 0, array, "", false, false, {"components"}},
        {"NonParametricKlingGupta",
         [](Ioskelan* o, const VARIANT&, MeasureOuts& outs) {
             return Through2(o, [&](Ioskelan2* c) { return c->NonParametricKlingGuptaComponents(&outs.variants[0]); });
         },
         0, array, "", false, false, {"components"}},
        {"RootMeanSquareError", Figure<&Ioskelan2::RootMeanSquareError>, 1, {}, "", false, false, {"value"}},
        {"MeanAbsoluteError", Figure<&Ioskelan2::MeanAbsoluteError>, 1, {}, "", false, false, {"value"}},
        {"PercentBias", Figure<&Ioskelan2::PercentBias>, 1, {}, "", false, false, {"value"}},
        {"IndexOfAgreement", Figure<&Ioskelan2::IndexOfAgreement>, 1, {}, "", false, false, {"value"}},
        {"FitMeasureForHighFlowVolume", Figure<&Ioskelan2::FitMeasureForHighFlowVolume>, 1, {}, "", false, false,
         {"value"}},
        {"FitMeasureForLowFlowVolume", Figure<&Ioskelan2::FitMeasureForLowFlowVolume>, 1, {}, "", false, false,
         {"value"}},
        {"FitMeasureForMidSegmentSlope", Figure<&Ioskelan2::FitMeasureForMidSegmentSlope>, 1, {}, "", false, false,
         {"value"}},
        {"LogarithmicEfficiency", LogarithmicComponents, 0, array, "", false, false, {"components"}},
    };
    return methods;
}

// The row of the named method; null for a name that no row has.
inline const MeasureMethod* MeasureNamed(const char* name)
{
    for (const auto* table : {&EveryMeasureMethod(), &CalibrationMeasureMethods()})
        for (const MeasureMethod& method : *table)
            if (std::string_view(method.name) == name)
                return &method;
    return nullptr;
}
