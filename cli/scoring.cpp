#include "cli/scoring.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/comptr.h"
#include "platform/result.h"
#include "tsstore/container.h"

namespace {

VARIANT IndexSelector(LONG index)
{
    VARIANT selector;
    VariantInit(&selector);
    selector.vt = VT_I4;
    selector.lVal = index;
    return selector;
}

// A container made from whole series (the axis and the items at once).
HRESULT MakeContainer(std::vector<double> times, LONG timeType, std::vector<TSContainer::Series> series,
                      ComPtr<ITSObject>* container)
{
    ComPtr<ITSObject> created;
    RETURN_IF_FAILED(CreateTSContainer(created.put()));
    // Made stand-alone just above, so the interface belongs to a TSContainer.
    RETURN_IF_FAILED(static_cast<TSContainer*>(created.get())->ReplaceContents(std::move(times), timeType,
                                                                                std::move(series)));
    *container = std::move(created);
    return S_OK;
}

// Adds a series to a container through its interface, as any host does; index receives its item.
HRESULT AddSeries(ITSObject* container, const InputColumn& column, LONG* index)
{
    SafeArrayOwner array(SafeArrayCreateVector(VT_R8, 0, ULONG(column.values.size())));
    RETURN_HR_IF(E_OUTOFMEMORY, !array.get());
    void* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(array.get(), &data));
    if (!column.values.empty())
        std::memcpy(data, column.values.data(), column.values.size() * sizeof(double));
    RETURN_IF_FAILED(SafeArrayUnaccessData(array.get()));
    BstrOwner name(SysAllocStringLen(column.oleName.data(), UINT(column.oleName.size())));
    RETURN_HR_IF(E_OUTOFMEMORY, !name.get());
    VARIANT values;
    VariantInit(&values);
    values.vt = VT_ARRAY | VT_R8;
    values.parray = array.get();
    return container->AddItem(name.get(), values, 2, index);
}

// One thread's analysis object and container.
class Scorer {
public:
    Scorer(InputTable& table, const ScoringSettings& settings) : table_(table), settings_(settings) {}

    bool start(const ComponentModule& module, std::string* error)
    {
        if (!module.create(analysis_, error))
            return false;
        if (settings_.minThreshold)
            analysis_->put_minThreshold(*settings_.minThreshold);
        if (settings_.maxThreshold)
            analysis_->put_maxThreshold(*settings_.maxThreshold);
        return true;
    }

    HRESULT score(size_t column, RunResult* result)
    {
        InputColumn& simulated = table_.columns[column];
        const InputColumn& observed = table_.columns[settings_.observed];
        LONG simulatedIndex = 0;
        ITSObject* container = nullptr;
        ComPtr<ITSObject> own;
        if (settings_.dropMissing && (observed.missing || simulated.missing)) {
            RETURN_IF_FAILED(PresentRows(observed, simulated, &own, &result->rows));
            container = own.get();
            simulatedIndex = 2;
        } else {
            if (!shared_) {
                std::vector<TSContainer::Series> series{{observed.oleName, observed.values}};
                RETURN_IF_FAILED(MakeContainer(table_.times, table_.timeType, std::move(series), &shared_));
            }
            RETURN_IF_FAILED(AddSeries(shared_.get(), simulated, &simulatedIndex));
            container = shared_.get();
            result->rows = table_.times.size();
        }
        if (settings_.releaseColumns)
            std::vector<double>().swap(simulated.values);

        const VARIANT observedSelector = IndexSelector(1);
        const VARIANT simulatedSelector = IndexSelector(simulatedIndex);
        RETURN_IF_FAILED(analysis_->put_TSObject(container));
        RETURN_IF_FAILED(analysis_->put_indexOfObservedTSItem(observedSelector));
        RETURN_IF_FAILED(analysis_->put_indexOfSimulatedTSItem(simulatedSelector));
        RETURN_IF_FAILED(
            analysis_->put_indexOfMainTSItem(settings_.mainIsSimulated ? simulatedSelector : observedSelector));
        result->simulated = simulated.name;
        result->entries = CollectMeasures(analysis_.get(), observedSelector, simulatedSelector);
        return analysis_->put_TSObject(nullptr);
    }

    void stop()
    {
        analysis_.reset();
        shared_.reset();
    }

private:
    // A container of the rows where both series have a value.
    HRESULT PresentRows(const InputColumn& observed, const InputColumn& simulated, ComPtr<ITSObject>* container,
                        size_t* rows)
    {
        std::vector<double> times;
        std::vector<TSContainer::Series> series{{observed.oleName, {}}, {simulated.oleName, {}}};
        for (size_t row = 0; row < table_.times.size(); ++row) {
            if (std::isnan(observed.values[row]) || std::isnan(simulated.values[row]))
                continue;
            times.push_back(table_.times[row]);
            series[0].values.push_back(observed.values[row]);
            series[1].values.push_back(simulated.values[row]);
        }
        *rows = times.size();
        return MakeContainer(std::move(times), table_.timeType, std::move(series), container);
    }

    InputTable& table_;
    const ScoringSettings& settings_;
    ComPtr<Ioskelan> analysis_;
    ComPtr<ITSObject> shared_;
};

// What the threads share: the next column to take and the first failure.
struct Work {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::string error;

    void fail(const std::string& message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed.exchange(true))
            error = message;
    }
};

void ScoreOnThisThread(InputTable& table, const ScoringSettings& settings, const ComponentModule& module,
                       Progress& progress, std::vector<RunResult>& results, Work& work)
{
#ifdef _WIN32
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    try {
        Scorer scorer(table, settings);
        std::string error;
        if (!scorer.start(module, &error)) {
            work.fail(error);
        } else {
            for (size_t i; !work.failed && (i = work.next.fetch_add(1)) < settings.runs.size();) {
                const HRESULT hr = scorer.score(settings.runs[i], &results[i]);
                if (FAILED(hr)) {
                    work.fail("cannot score the column '" + table.columns[settings.runs[i]].name + "': " +
                              CodeText(hr) + " (" + DescribeFailure(hr) + ")");
                    break;
                }
                progress.advance();
            }
        }
        scorer.stop();
    } catch (const std::bad_alloc&) {
        work.fail("out of memory");
    }
#ifdef _WIN32
    if (SUCCEEDED(initialised))
        CoUninitialize();
#endif
}

}  // namespace

bool ScoreRuns(InputTable& table, const ScoringSettings& settings, const ComponentModule& module,
               Progress& progress, std::vector<RunResult>* results, std::string* error)
{
    results->assign(settings.runs.size(), RunResult{});
    Work work;
    const unsigned threads = unsigned(std::max<size_t>(1, std::min<size_t>(settings.jobs, settings.runs.size())));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(ScoreOnThisThread, std::ref(table), std::cref(settings), std::cref(module),
                             std::ref(progress), std::ref(*results), std::ref(work));
    for (std::thread& worker : workers)
        worker.join();
    if (work.failed) {
        *error = work.error;
        return false;
    }
    return true;
}
