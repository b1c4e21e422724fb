// The peak functions, whose results have one element per peak:
//
//   peaks(series, times, min_threshold, max_threshold, later, nan_policy)
//       the peaks of one series (FindPeaks; later: a run's last highest step rather than its
//       first) as 0-based indices into the caller's array, with their values (PeakValuesOf).
//   peak_pairs(obs, sim, times, min_threshold, max_threshold, main_simulated, nan_policy)
//       per peak of the main series, its index and value and the index and value of the other
//       series' peak nearest in time (PeakValuePairsOf, NearestPeak).
//   threshold_fault(min_threshold, max_threshold)
//       what is wrong with the thresholds by the rule every surface applies (CheckPeakLevels): 0
//       nothing, 1 one is not a number, 2 the upper is below the lower.
//   peak_errors(kind, obs, sim, times, min_threshold, max_threshold, main_simulated, nan_policy,
//               threads, errors)
//       (errors, failures): the magnitude ("magnitude") or time-to-peak ("time") error of every
//       main peak, of shape (runs, peaks), one row for a 1-D sim; every run has as many errors when
//       the observed series is the main one. failures as for score (module.cpp).
//
// Indices are where the steps lie in the caller's arrays, also when nan_policy="omit" left some out.
//
// Under nan_policy="propagate" a NaN under a peak makes what is read from that peak NaN: the kernels
// take a NaN for a step that is not above max_threshold, so a NaN at the top of a flood would leave
// its flank as the peak. A peak is under a NaN when the stretch around it of steps above
// max_threshold, NaN steps counted in, holds one; its value (peaks, peak_pairs) and every error of a
// pair it is in are NaN.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/array_outputs.h"
#include "analysis/peak_fits.h"
#include "analysis/peak_values.h"
#include "analysis/peaks.h"
#include "python/failures.h"
#include "python/inputs.h"
#include "python/runs.h"

namespace rivurorudo_python {

namespace py = pybind11;

namespace {

constexpr Reading onePeakSeries{false, true, false, false};
constexpr Reading twoPeakSeries{true, true, false, false};
constexpr Reading peakRuns{true, true, false, true};

// For each peak (1-based steps, increasing), whether the stretch of steps above maxThreshold around
// it, NaN steps counted in, holds a NaN. Peaks that share a stretch share its answer, so the series
// is walked once.
std::vector<bool> UnderNaN(const Row& values, const std::vector<LONG>& peaks, double maxThreshold)
{
    std::vector<bool> touched(peaks.size(), false);
    const auto inStretch = [&](std::size_t i) { return values[i] > maxThreshold || std::isnan(values[i]); };
    std::size_t end = 0;  // the current stretch is [.., end)
    bool stretchHoldsNaN = false;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const std::size_t step = std::size_t(peaks[k]) - 1;
        if (k == 0 || step >= end) {
            std::size_t start = step;
            while (start > 0 && inStretch(start - 1))
                --start;
            end = step + 1;
            while (end < values.size && inStretch(end))
                ++end;
            stretchHoldsNaN = false;
            for (std::size_t i = start; i < end && !stretchHoldsNaN; ++i)
                stretchHoldsNaN = std::isnan(values[i]);
        }
        touched[k] = stretchHoldsNaN;
    }
    return touched;
}

bool AnyOf(const std::vector<bool>& flags)
{
    return std::find(flags.begin(), flags.end(), true) != flags.end();
}

// The peak values' output: vectors of doubles, and the steps of the peaks as they are reported, for
// the indices (analysis/array_outputs.h keeps their times instead).
struct ValueOutput {
    std::vector<double> values, secondValues;
    std::vector<LONG> steps;

    HRESULT start(LONG count, double** elements)
    {
        values.assign(std::size_t(count), 0.0);
        steps.assign(std::size_t(count), 0);
        *elements = values.data();
        return S_OK;
    }
    HRESULT start(LONG count, double** mainValues, double** others)
    {
        secondValues.assign(std::size_t(count), 0.0);
        *others = secondValues.data();
        return start(count, mainValues);
    }
    HRESULT readTime(LONG k, LONG step)
    {
        steps[std::size_t(k)] = step;
        return S_OK;
    }
};

PeakLevels Levels(double minThreshold, double maxThreshold)
{
    return PeakLevels{minThreshold, maxThreshold};
}

// The 0-based index in the caller's array of a kernel's 1-based step.
py::ssize_t Index(const Scratch& scratch, LONG step)
{
    const std::size_t k = std::size_t(step) - 1;
    return py::ssize_t(scratch.origin ? (*scratch.origin)[k] : k);
}

py::array_t<py::ssize_t> Indices(const Scratch& scratch, const std::vector<LONG>& steps)
{
    py::array_t<py::ssize_t> indices(py::ssize_t(steps.size()));
    for (std::size_t k = 0; k < steps.size(); ++k)
        indices.mutable_at(py::ssize_t(k)) = Index(scratch, steps[k]);
    return indices;
}

py::array_t<double> Doubles(const std::vector<double>& values)
{
    py::array_t<double> array(py::ssize_t(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

const char* ExplainPeakPairs(HRESULT code)
{
    if (code == E_INVALIDARG)
        return "the main series has peaks and the other series has none, so no peak can be paired";
    if (code == E_FAIL)
        return "a main peak has no nearest peak in the other series";
    return nullptr;
}

const char* ExplainPeakErrors(HRESULT code)
{
    if (code == E_FAIL)
        return "the observed or the simulated series has no peak above max_threshold between its crossings of "
               "min_threshold, or a main peak has no match";
    if (code == E_UNEXPECTED)
        return "an observed peak value is 0, or an observed peak lies at the first time, so its error has no "
               "denominator";
    return nullptr;
}

std::string Sentence(const char* sentence, HRESULT code)
{
    return sentence ? sentence : CodeSentence(code);
}

py::tuple Peaks(py::handle seriesArgument, py::handle timesArgument, double minThreshold, double maxThreshold,
                bool later, const std::string& nanPolicy)
{
    const NanPolicy policy = ParsePolicy(nanPolicy);
    const Arguments arguments(onePeakSeries, seriesArgument, py::none(), timesArgument);
    Scratch scratch;
    ValueOutput output;
    HRESULT code = S_OK;
    {
        py::gil_scoped_release released;
        const RunInputs run = arguments.prepare(policy, 0, scratch);
        const ArraySeries series = Series(run.first, run.times);
        const PeakIndexList peaks =
            FindPeaks(series, LONG(run.times.size), PeakLevels{minThreshold, maxThreshold}, later);
        code = PeakValuesOf(series, peaks, output);
        if (SUCCEEDED(code) && policy == NanPolicy::Propagate) {
            const std::vector<bool> touched = UnderNaN(run.first, output.steps, maxThreshold);
            for (std::size_t k = 0; k < touched.size(); ++k)
                if (touched[k])
                    output.values[k] = std::nan("");
        }
    }
    if (FAILED(code))
        Fail("peaks", noRun, Sentence(nullptr, code), code);
    return py::make_tuple(Indices(scratch, output.steps), Doubles(output.values));
}

py::tuple PeakPairs(py::handle observedArgument, py::handle simulatedArgument, py::handle timesArgument,
                    double minThreshold, double maxThreshold, bool mainIsSimulated, const std::string& nanPolicy)
{
    const NanPolicy policy = ParsePolicy(nanPolicy);
    const Arguments arguments(twoPeakSeries, observedArgument, simulatedArgument, timesArgument);
    Scratch scratch;
    ValueOutput output;
    std::vector<LONG> secondSteps;
    HRESULT code = S_OK;
    {
        py::gil_scoped_release released;
        const RunInputs run = arguments.prepare(policy, 0, scratch);
        const ArraySeries observed = Series(run.first, run.times);
        const ArraySeries simulated = Series(run.second, run.times);
        const ArraySeries& mainSeries = mainIsSimulated ? simulated : observed;
        const ArraySeries& secondSeries = mainIsSimulated ? observed : simulated;
        const LONG stepCount = LONG(run.times.size);
        const PeakIndexList mainPeaks = FindPeaks(mainSeries, stepCount, PeakLevels{minThreshold, maxThreshold}, false);
        const PeakIndexList secondPeaks = FindPeaks(secondSeries, stepCount, PeakLevels{minThreshold, maxThreshold}, false);
        code = PeakValuePairsOf(mainSeries, secondSeries, mainPeaks, secondPeaks, output);
        // The kernel reports the second series' values; the steps they lie at, for the indices.
        if (SUCCEEDED(code))
            for (const LONG mainStep : mainPeaks)
                secondSteps.push_back(NearestPeak(mainStep, secondPeaks, mainSeries));
        if (SUCCEEDED(code) && policy == NanPolicy::Propagate) {
            const Row& mainRow = mainIsSimulated ? run.second : run.first;
            const Row& secondRow = mainIsSimulated ? run.first : run.second;
            const std::vector<bool> mainTouched = UnderNaN(mainRow, output.steps, maxThreshold);
            const std::vector<bool> secondTouched = UnderNaN(secondRow, secondSteps, maxThreshold);
            for (std::size_t k = 0; k < mainTouched.size(); ++k) {
                if (mainTouched[k])
                    output.values[k] = std::nan("");
                if (secondTouched[k])
                    output.secondValues[k] = std::nan("");
            }
        }
    }
    if (FAILED(code))
        Fail("peak_pairs", noRun, Sentence(ExplainPeakPairs(code), code), code);
    return py::make_tuple(Indices(scratch, output.steps), Doubles(output.values), Indices(scratch, secondSteps),
                          Doubles(output.secondValues));
}

py::tuple PeakErrors(const std::string& kind, py::handle observedArgument, py::handle simulatedArgument,
                     py::handle timesArgument, double minThreshold, double maxThreshold, bool mainIsSimulated,
                     const std::string& nanPolicy, unsigned threads, const std::string& errors)
{
    const bool magnitude = kind == "magnitude";
    if (!magnitude && kind != "time")
        throw py::value_error("peak errors are of 'magnitude' or 'time', not '" + kind + "'");
    const char* name = magnitude ? "peak_magnitude_errors" : "peak_time_errors";
    const NanPolicy policy = ParsePolicy(nanPolicy);
    const bool nanForFailures = ParseErrors(errors);
    const Arguments arguments(peakRuns, observedArgument, simulatedArgument, timesArgument);
    const std::size_t rows = arguments.rows();
    const bool manyRuns = arguments.manyRuns();
    std::vector<FitVector> outputs(rows);
    std::vector<char> failed(rows, 0);
    FailureTally tally;
    // Without "omit" every run reads the same observed series: its peaks are found once, by the
    // first run that gets there, and each run finds only its own (the kernels' ...Of forms).
    const bool sharedObserved = policy != NanPolicy::Omit;
    const bool propagate = policy == NanPolicy::Propagate;
    std::once_flag observedOnce;
    PeakIndexList observedPeaks;
    std::vector<bool> observedTouched;
    const unsigned workers = ThreadCount(manyRuns ? threads : 1, rows, arguments.steps());
    std::vector<Scratch> scratch(workers);
    ScoreRows(rows, workers, [&](std::size_t row, unsigned worker) {
        const RunInputs run = arguments.prepare(policy, row, scratch[worker]);
        const ArraySeries observed = Series(run.first, run.times);
        const ArraySeries simulated = Series(run.second, run.times);
        const LONG stepCount = LONG(run.times.size);
        const PeakLevels levels = Levels(minThreshold, maxThreshold);
        FitVector& output = outputs[row];
        HRESULT code = S_OK;
        if (!sharedObserved) {
            code = magnitude ? PeakMagnitudeErrors(observed, simulated, stepCount, levels, !mainIsSimulated, output)
                             : PeakTimeErrors(observed, simulated, stepCount, levels, !mainIsSimulated, output);
        } else {
            std::call_once(observedOnce, [&] {
                observedPeaks = FindPeaks(observed, stepCount, levels, false);
                if (propagate)
                    observedTouched = UnderNaN(run.first, observedPeaks, maxThreshold);
            });
            // As FindPeakLists: no observed peak, then no simulated peak, is E_FAIL.
            PeakIndexList simulatedPeaks;
            if (observedPeaks.empty())
                code = E_FAIL;
            else if ((simulatedPeaks = FindPeaks(simulated, stepCount, levels, false)).empty())
                code = E_FAIL;
            else if (magnitude)
                code = PeakMagnitudeErrorsOf(observed, simulated, observedPeaks, simulatedPeaks, !mainIsSimulated,
                                             output);
            else
                code = PeakTimeErrorsOf(observed, observedPeaks, simulatedPeaks, !mainIsSimulated, output);
            if (SUCCEEDED(code) && propagate) {
                // Each main peak's error, NaN when it or the peak it is paired with lies under a NaN.
                const std::vector<bool> simulatedTouched = UnderNaN(run.second, simulatedPeaks, maxThreshold);
                const PeakIndexList& mainPeaks = mainIsSimulated ? simulatedPeaks : observedPeaks;
                const PeakIndexList& secondPeaks = mainIsSimulated ? observedPeaks : simulatedPeaks;
                const std::vector<bool>& mainTouched = mainIsSimulated ? simulatedTouched : observedTouched;
                const std::vector<bool>& secondTouched = mainIsSimulated ? observedTouched : simulatedTouched;
                const ArraySeries& mainSeries = mainIsSimulated ? simulated : observed;
                const bool anySecond = AnyOf(secondTouched);
                for (std::size_t k = 0; k < mainPeaks.size() && k < output.elements.size(); ++k) {
                    bool touched = mainTouched[k];
                    if (!touched && anySecond) {
                        const LONG paired = NearestPeak(mainPeaks[k], secondPeaks, mainSeries);
                        const auto at = std::lower_bound(secondPeaks.begin(), secondPeaks.end(), paired);
                        touched = at != secondPeaks.end() && *at == paired && secondTouched[at - secondPeaks.begin()];
                    }
                    if (touched)
                        output.elements[k] = std::nan("");
                }
            }
        }
        if (SUCCEEDED(code))
            return;
        const MeasureFailure failure{name, Sentence(ExplainPeakErrors(code), code), code, manyRuns ? row : noRun};
        if (!nanForFailures || code == E_OUTOFMEMORY)
            throw failure;
        output.elements.clear();
        failed[row] = 1;
        tally.note(row, failure);
    });

    // Every run has one error per main peak: the observed peaks, or those of the first run scored.
    std::size_t peaks = sharedObserved && !mainIsSimulated ? observedPeaks.size() : 0;
    const auto scored = std::find(failed.begin(), failed.end(), 0);
    if (scored != failed.end())
        peaks = outputs[std::size_t(scored - failed.begin())].elements.size();
    for (std::size_t row = 0; row < rows; ++row)
        if (!failed[row] && outputs[row].elements.size() != peaks)
            throw py::value_error(std::string(name) + ": run " + std::to_string(row) + " has " +
                                  std::to_string(outputs[row].elements.size()) + " main peaks and run " +
                                  std::to_string(scored - failed.begin()) + " has " + std::to_string(peaks) +
                                  "; with main='simulated' score the runs one by one");
    py::array_t<double> result({py::ssize_t(rows), py::ssize_t(peaks)});
    for (std::size_t row = 0; row < rows; ++row) {
        double* target = result.mutable_data(py::ssize_t(row), 0);
        if (failed[row])
            std::fill(target, target + peaks, std::nan(""));
        else
            std::copy(outputs[row].elements.begin(), outputs[row].elements.end(), target);
    }
    return py::make_tuple(result, tally.summary());
}

}  // namespace

void RegisterPeakFunctions(py::module_& module)
{
    module.def("threshold_fault", [](double minThreshold, double maxThreshold) {
        return int(CheckPeakLevels(PeakLevels{minThreshold, maxThreshold}));
    });
    module.def("peaks", &Peaks);
    module.def("peak_pairs", &PeakPairs);
    module.def("peak_errors", &PeakErrors);
}

}  // namespace rivurorudo_python
