// The registered modules over a long life, as a host sees them: analysis objects created on several
// single-threaded apartments work side by side and keep the module loaded exactly until the last
// one is released; and a host that calls every measure many thousands of times keeps its memory
// flat. Each test ends with the module's DllCanUnloadNow giving S_OK.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "component/ioskelan.h"
#include "platform/comptr.h"
#include "tests/host/module_unload.h"
#include "tests/support/hresult.h"
#include "tests/support/measures.h"
#include "tests/support/variants.h"
#include "tsaccess/tsaccess.h"

namespace {

VARIANT Doubles(const std::vector<double>& values)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_R8;
    v.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(values.size()));
    double* data = nullptr;
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    std::memcpy(data, values.data(), values.size() * sizeof(double));
    SafeArrayUnaccessData(v.parray);
    return v;
}

// A registered container holding the peak series of the measure tests, scaled by scale, and an
// analysis object connected to it with every property set.
struct Connected {
    explicit Connected(double scale = 1.0,
                       std::initializer_list<double> axisTimes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
    {
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_TSContainer, nullptr, CLSCTX_INPROC_SERVER, IID_ITSObject,
                                         container.put_void()));
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_oskelan, nullptr, CLSCTX_INPROC_SERVER, IID_Ioskelan,
                                         object.put_void()));
        if (!container || !object)
            return;
        std::vector<double> observed{0, 2, 5, 4, 6, 2, 0.5, 4, 4, 1, 0};
        std::vector<double> simulated{0, 2, 4, 5, 3.5, 1.5, 0.5, 2, 5, 2, 0};
        for (size_t k = 0; k < observed.size(); ++k) {
            observed[k] *= scale;
            simulated[k] *= scale;
        }
        VARIANT times = Doubles(std::vector<double>(axisTimes));
        EXPECT_HR(S_OK, container->SetTimeAxis(times, 0));
        VariantClear(&times);
        for (const auto& [name, values] : {std::pair{L"observed", observed}, std::pair{L"simulated", simulated}}) {
            VARIANT array = Doubles(values);
            BSTR itemName = SysAllocString(name);
            LONG index = 0;
            EXPECT_HR(S_OK, container->AddItem(itemName, array, 2, &index));
            SysFreeString(itemName);
            VariantClear(&array);
        }
        EXPECT_HR(S_OK, object->put_TSObject(container.get()));
        EXPECT_HR(S_OK, object->put_indexOfObservedTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_indexOfSimulatedTSItem(Index(2)));
        EXPECT_HR(S_OK, object->put_indexOfMainTSItem(Index(1)));
        EXPECT_HR(S_OK, object->put_minThreshold(1));
        EXPECT_HR(S_OK, object->put_maxThreshold(3));
    }
    ComPtr<ITSObject> container;
    ComPtr<Ioskelan> object;
};

// Calls every measure once; the sum of every number it gave, and whether all gave S_OK.
struct Round {
    double sum = 0;
    bool allSucceeded = true;
};

Round EveryMeasure(Ioskelan* o)
{
    Round round;
    auto add = [&round](const VARIANT& v) {
        if (v.vt == VT_R8) {
            round.sum += v.dblVal;
        } else if (v.vt == (VT_ARRAY | VT_R8)) {
            LONG upper = -1;
            SafeArrayGetUBound(v.parray, 1, &upper);
            for (LONG i = 0; i <= upper; ++i) {
                double element = 0;
                SafeArrayGetElement(v.parray, &i, &element);
                round.sum += element;
            }
        }
    };
    for (const MeasureMethod& method : EveryMeasureMethod()) {
        MeasureOuts outs;
        const HRESULT hr = method.call(o, Index(method.peakFamily ? 1 : 2), outs);
        round.allSucceeded = round.allSucceeded && hr == S_OK;
        for (int d = 0; d < method.doubles; ++d)
            round.sum += outs.doubles[d];
        for (size_t v = 0; v < method.variants.size(); ++v)
            add(outs.variants[v]);
    }
    return round;
}

const int measuresPerRound = int(EveryMeasureMethod().size());

class HostLifetime : public testing::Test {
protected:
    void TearDown() override { EXPECT_HR(S_OK, AnalysisModuleCanUnloadNow()) << "something outlived the test"; }
};

// One object per apartment thread, each with its own container, all alive at once; the module says
// it can be unloaded only after the last of them is released.
TEST_F(HostLifetime, ObjectsOnSeveralApartmentsSideBySide)
{
    constexpr int apartments = 4;
    constexpr int roundsEach = 50;
    std::vector<double> expected;
    for (int a = 0; a < apartments; ++a) {
        Connected connected(1.0 + a);
        ASSERT_TRUE(connected.object);
        const Round round = EveryMeasure(connected.object.get());
        ASSERT_TRUE(round.allSucceeded);
        expected.push_back(round.sum);
    }
    ASSERT_HR(S_OK, AnalysisModuleCanUnloadNow());
    // Keep the module loaded across the apartments' ends, so that the last question still reaches it.
    HMODULE pinned = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(0, L"rivurorudo.dll", &pinned));

    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    int released = 0;  // the apartments told to release their objects, in order
    std::vector<int> mismatches(apartments, 0);
    std::vector<std::thread> threads;
    for (int a = 0; a < apartments; ++a) {
        threads.emplace_back([&, a] {
            const ComApartment apartment;
            {
                Connected connected(1.0 + a);
                for (int r = 0; connected.object && r < roundsEach; ++r) {
                    const Round round = EveryMeasure(connected.object.get());
                    mismatches[size_t(a)] += round.allSucceeded && round.sum == expected[size_t(a)] ? 0 : 1;
                }
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                changed.notify_all();
                changed.wait(lock, [&] { return released > a; });
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready == apartments; });
    }
    EXPECT_HR(S_FALSE, AnalysisModuleCanUnloadNow()) << "with every object alive";
    for (int a = 0; a < apartments; ++a) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++released;
        }
        changed.notify_all();
        threads[size_t(a)].join();
        EXPECT_HR(a + 1 < apartments ? S_FALSE : S_OK, AnalysisModuleCanUnloadNow())
            << a + 1 << " of " << apartments << " apartments have released their object";
    }
    int mismatched = 0;
    for (int m : mismatches)
        mismatched += m;
    std::printf("apartments: %d objects on %d apartment threads side by side, %d calls each, %d rounds unlike the "
                "answer of one thread\n",
                apartments, apartments, roundsEach * measuresPerRound, mismatched);
    EXPECT_EQ(0, mismatched);
    FreeLibrary(pinned);
}

// The process's private memory (its commit charge) and its working set.
struct Memory {
    SIZE_T privateBytes = 0;
    SIZE_T workingSet = 0;
};

Memory MemoryInUse()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    return {counters.PagefileUsage, counters.WorkingSetSize};
}

// Every measure many thousands of times on one object: after a warm-up the process's private memory
// stays within a bound that a leak of a single small allocation per round would pass.
TEST_F(HostLifetime, MemoryStaysFlatOverManyCalls)
{
    constexpr int warmUpRounds = 1000;
    constexpr int rounds = 20000;
    constexpr SIZE_T bound = 256 * 1024;
    Connected connected;
    ASSERT_TRUE(connected.object);
    const double answer = EveryMeasure(connected.object.get()).sum;
    for (int r = 0; r < warmUpRounds; ++r)
        EveryMeasure(connected.object.get());
    const Memory before = MemoryInUse();
    int unlike = 0;
    for (int r = 0; r < rounds; ++r) {
        const Round round = EveryMeasure(connected.object.get());
        unlike += round.allSucceeded && round.sum == answer ? 0 : 1;
    }
    const Memory after = MemoryInUse();
    auto kib = [](SIZE_T bytes) { return static_cast<long long>(bytes / 1024); };
    const long long growth = static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes);
    std::printf("memory: %d calls after %d warm-up calls; private bytes %lld KiB before, %lld KiB after, growth "
                "%lld KiB (bound %lld KiB); working set %lld KiB before, %lld KiB after\n",
                rounds * measuresPerRound, warmUpRounds * measuresPerRound, kib(before.privateBytes),
                kib(after.privateBytes), growth / 1024, kib(bound), kib(before.workingSet), kib(after.workingSet));
    EXPECT_GT(before.privateBytes, SIZE_T(0)) << "the platform reports no private memory";
    EXPECT_EQ(0, unlike);
    EXPECT_LT(growth, static_cast<long long>(bound));
}

// The calls that once leaked, many thousands of times: a time-to-peak fit that fails after making
// its array (an axis whose times are all equal: E_UNEXPECTED) must leave its out VARIANT empty, and
// one VARIANT passed for several outputs must end with the last array stored. After a warm-up the
// process's private memory stays within the bound of MemoryStaysFlatOverManyCalls.
TEST_F(HostLifetime, FailingAndAliasedArrayCallsLeaveNothingBehind)
{
    constexpr int warmUpRounds = 1000;
    constexpr int rounds = 30000;
    constexpr SIZE_T bound = 256 * 1024;
    Connected equalTimes(1.0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    Connected connected;
    ASSERT_TRUE(equalTimes.object && connected.object);
    int unlike = 0;
    auto round = [&] {
        VARIANT result;
        VariantInit(&result);
        unlike += equalTimes.object->FitMeasureForTimeToPeak(&result) == E_UNEXPECTED && result.vt == VT_EMPTY ? 0 : 1;
        VariantClear(&result);
        VARIANT shared;
        VariantInit(&shared);
        unlike += SUCCEEDED(connected.object->PeakValues(Index(2), &shared, &shared)) &&
                          shared.vt == (VT_ARRAY | VT_VARIANT)
                      ? 0
                      : 1;
        unlike += SUCCEEDED(connected.object->PeakValuePairs(&shared, &shared, &shared)) &&
                          shared.vt == (VT_ARRAY | VT_R8)
                      ? 0
                      : 1;
        VariantClear(&shared);
    };
    for (int r = 0; r < warmUpRounds; ++r)
        round();
    const Memory before = MemoryInUse();
    for (int r = 0; r < rounds; ++r)
        round();
    const Memory after = MemoryInUse();
    const long long growth = static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes);
    std::printf("memory: %d failing and aliased array calls after %d warm-up calls; private bytes %lld KiB before, "
                "%lld KiB after, growth %lld KiB (bound %lld KiB)\n",
                rounds * 3, warmUpRounds * 3, static_cast<long long>(before.privateBytes / 1024),
                static_cast<long long>(after.privateBytes / 1024), growth / 1024, static_cast<long long>(bound / 1024));
    EXPECT_EQ(0, unlike);
    EXPECT_LT(growth, static_cast<long long>(bound));
}

}  // namespace
