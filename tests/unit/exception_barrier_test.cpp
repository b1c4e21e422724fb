// No exception leaves a method of the analysis object: one thrown inside it, by the library it calls
// or by running out of memory, becomes the method's code, and the call's cleanup still runs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "component/oskelan.h"
#include "platform/comptr.h"
#include "tests/scripted/scripted_library.h"
#include "tests/support/allocations.h"
#include "tests/support/calls.h"
#include "tests/support/hresult.h"
#include "tests/support/measures.h"
#include "tests/support/variants.h"

namespace {

using scripted::Op;
using scripted::ScriptedLibrary;

void Fill(ScriptedLibrary& library);
void FillFlows(ScriptedLibrary& library);

// Each method of Ioskelan and Ioskelan2 that calls the library, and the container it succeeds on.
// With failing, its out-parameters must stay as they were (or, for a VARIANT, at most be cleared);
// otherwise the call must succeed.
struct MethodCall {
    const char* name;
    std::function<HRESULT(Ioskelan*, bool failing)> call;
    void (*fill)(ScriptedLibrary&) = Fill;
};

// Ioskelan2's methods through the same object.
template <class Call>
std::function<HRESULT(Ioskelan*, bool)> Through2(Call call)
{
    return [call](Ioskelan* object, bool failing) {
        ComPtr<Ioskelan2> object2;
        EXPECT_HR(S_OK, object->QueryInterface(IID_Ioskelan2, object2.put_void()));
        return call(object2.get(), failing);
    };
}

template <class Method>
std::function<HRESULT(Ioskelan*, bool)> Number2(Method method)
{
    return Through2([method](Ioskelan2* object, bool failing) {
        double result = unwritten;
        const HRESULT hr = method(object, &result);
        if (failing) {
            EXPECT_EQ(unwritten, result);
        }
        return hr;
    });
}

template <class Method>
std::function<HRESULT(Ioskelan*, bool)> Components2(Method method)
{
    return Through2([method](Ioskelan2* object, bool failing) {
        VARIANT result = I4(777);
        const HRESULT hr = method(object, &result);
        if (failing) {
            EXPECT_TRUE(result.vt == VT_I4 && result.lVal == 777) << result.vt;
        }
        VariantClear(&result);
        return hr;
    });
}

BSTR LogTransform()
{
    static const OLECHAR text[] = {'l', 'o', 'g', 0};
    static BSTR log = SysAllocString(text);
    return log;
}

const std::vector<MethodCall>& Methods()
{
    static const std::vector<MethodCall> methods = [] {
        // Ioskelan's measures from the one table of measures, on item 1.
        std::vector<MethodCall> calls;
        for (const MeasureMethod& method : EveryMeasureMethod()) {
            calls.push_back({method.name, [&method](Ioskelan* object, bool failing) {
                                 MeasureOuts outs;
                                 const HRESULT hr = method.call(object, Index(1), outs);
                                 if (failing) {
                                     for (int d = 0; d < method.doubles; ++d)
                                         EXPECT_EQ(unwritten, outs.doubles[d]) << "double " << d;
                                     for (size_t v = 0; v < method.variants.size(); ++v) {
                                         const VARIANT& variant = outs.variants[v];
                                         EXPECT_TRUE(variant.vt == VT_EMPTY || (variant.vt == VT_I4 && variant.lVal == 777))
                                             << "VARIANT " << v << ": " << variant.vt;
                                     }
                                 }
                                 return hr;
                             }});
        }
        const std::vector<MethodCall> calibration{
            {"KlingGuptaEfficiency",
             Number2([](Ioskelan2* o, double* r) { return o->KlingGuptaEfficiency(2009, Empty(), Empty(), Empty(), r); }), FillFlows},
            {"KlingGuptaComponents",
             Components2([](Ioskelan2* o, VARIANT* v) { return o->KlingGuptaComponents(2021, Empty(), Empty(), Empty(), v); }), FillFlows},
            {"NonParametricKlingGuptaEfficiency",
             Number2([](Ioskelan2* o, double* r) { return o->NonParametricKlingGuptaEfficiency(r); }), FillFlows},
            {"NonParametricKlingGuptaComponents",
             Components2([](Ioskelan2* o, VARIANT* v) { return o->NonParametricKlingGuptaComponents(v); }), FillFlows},
            {"RootMeanSquareError", Number2([](Ioskelan2* o, double* r) { return o->RootMeanSquareError(r); }), FillFlows},
            {"MeanAbsoluteError", Number2([](Ioskelan2* o, double* r) { return o->MeanAbsoluteError(r); }), FillFlows},
            {"PercentBias", Number2([](Ioskelan2* o, double* r) { return o->PercentBias(r); }), FillFlows},
            {"IndexOfAgreement", Number2([](Ioskelan2* o, double* r) { return o->IndexOfAgreement(r); }), FillFlows},
            {"EfficiencyOfTransformedFlows",
             Number2([](Ioskelan2* o, double* r) { return o->EfficiencyOfTransformedFlows(LogTransform(), Empty(), r); }),
             FillFlows},
            {"TransformedFlowsComponents",
             Components2([](Ioskelan2* o, VARIANT* v) { return o->TransformedFlowsComponents(LogTransform(), Empty(), v); }),
             FillFlows},
            {"FitMeasureForHighFlowVolume",
             Number2([](Ioskelan2* o, double* r) { return o->FitMeasureForHighFlowVolume(r); }), FillFlows},
            {"FitMeasureForLowFlowVolume",
             Number2([](Ioskelan2* o, double* r) { return o->FitMeasureForLowFlowVolume(r); }), FillFlows},
            {"FitMeasureForMidSegmentSlope",
             Number2([](Ioskelan2* o, double* r) { return o->FitMeasureForMidSegmentSlope(r); }), FillFlows},
            {"CountOfPairs", Number2([](Ioskelan2* o, double* r) {
                 LONG pairs = 0;
                 const HRESULT hr = o->CountOfPairs(&pairs);
                 if (SUCCEEDED(hr))
                     *r = pairs;
                 return hr;
             }),
             FillFlows},
        };
        calls.insert(calls.end(), calibration.begin(), calibration.end());
        return calls;
    }();
    return methods;
}

// A container on which every method succeeds: the worked flood series, observed and simulated.
void Fill(ScriptedLibrary& library)
{
    library.setTimeAxis({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    library.addItem("observed", {0, 2, 5, 4, 6, 2, 0.5, 4, 4, 1, 0});
    library.addItem("simulated", {0, 2, 4, 5, 3.5, 1.5, 0.5, 2, 5, 2, 0});
}

// One on which every calibration measure succeeds: 30 positive flows, the high-flow signature's
// 26 and more.
void FillFlows(ScriptedLibrary& library)
{
    std::vector<double> times, observed, simulated;
    for (int step = 1; step <= 30; ++step) {
        times.push_back(step);
        observed.push_back(2.0 + std::sin(0.5 * step));
        simulated.push_back(2.1 + std::sin(0.5 * step + 0.2));
    }
    library.setTimeAxis(times);
    library.addItem("observed", observed);
    library.addItem("simulated", simulated);
}

ComPtr<Ioskelan> Connected(ScriptedLibrary& library)
{
    ComPtr<Ioskelan> object = NewObject(library);
    EXPECT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
    EXPECT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
    EXPECT_HR(S_OK, object->put_indexOfMainTSItem(Index(1)));
    EXPECT_HR(S_OK, object->put_minThreshold(1));
    EXPECT_HR(S_OK, object->put_maxThreshold(3));
    return object;
}

// What makes the failures below each method's own: without them, it succeeds.
TEST(ExceptionBarrier, EveryMethodSucceedsOnTheContainer)
{
    for (const MethodCall& method : Methods()) {
        SCOPED_TRACE(method.name);
        ScriptedLibrary library;
        method.fill(library);
        ComPtr<Ioskelan> object = Connected(library);
        CallWatch watch(library);
        EXPECT_HR(S_OK, method.call(object.get(), false));
    }
}

// The library throws from the method's first call (GetItem) or from a later one: std::bad_alloc
// becomes E_OUTOFMEMORY, anything else E_UNEXPECTED; every reference comes back, the
// out-parameters stay as they were.
TEST(ExceptionBarrier, ThrownInsideAMethod)
{
    struct Throw {
        const char* what;
        Op op;
        int occurrence;
        bool outOfMemory;
        HRESULT hr;
    };
    const Throw throws[] = {
        {"out of memory in GetItem", Op::GetItem, 1, true, E_OUTOFMEMORY},
        {"another exception in GetItem", Op::GetItem, 1, false, E_UNEXPECTED},
        {"out of memory in a later GetValueType", Op::GetValueType, 2, true, E_OUTOFMEMORY},
        {"another exception in a later GetValueType", Op::GetValueType, 2, false, E_UNEXPECTED},
    };
    for (const MethodCall& method : Methods()) {
        for (const Throw& t : throws) {
            SCOPED_TRACE(std::string(method.name) + ": " + t.what);
            int clean = 0;  // the method's calls of t.op when nothing fails
            {
                ScriptedLibrary library;
                method.fill(library);
                ComPtr<Ioskelan> object = Connected(library);
                library.clearTrace();
                EXPECT_HR(S_OK, method.call(object.get(), false));
                clean = library.calls(t.op);
            }
            if (clean < t.occurrence)
                continue;  // a method that asks for one value type only never reaches a second
            ScriptedLibrary library;
            method.fill(library);
            ComPtr<Ioskelan> object = Connected(library);
            library.throwOn(t.op, "", 0, t.occurrence, t.outOfMemory);
            HRESULT hr;
            {
                CallWatch watch(library);
                hr = method.call(object.get(), true);
            }
            EXPECT_HR(t.hr, hr);
        }
    }
}

// Running out of memory in the component's own allocations, at every allocation a method makes.
TEST(ExceptionBarrier, OutOfMemoryAtEachAllocation)
{
    for (const MethodCall& method : Methods()) {
        SCOPED_TRACE(method.name);
        for (long failing = 1;; ++failing) {
            ScriptedLibrary library;
            method.fill(library);
            ComPtr<Ioskelan> object = Connected(library);
            HRESULT hr;
            bool failed;
            {
                CallWatch watch(library);
                {
                    const FailingAllocation allocation(failing);
                    hr = method.call(object.get(), false);
                    failed = allocation.failed();
                }
            }
            if (!failed)
                break;  // the method makes fewer allocations than that
            EXPECT_HR(E_OUTOFMEMORY, hr) << "allocation " << failing;
        }
    }
}

}  // namespace
