// rivurorudo._core: the measures over numpy arrays. The public functions, with their keywords and
// documentation, are in rivurorudo/__init__.py; each calls one entry here with every argument
// given, so that these entries stay few and generic:
//
//   fixed(name, first, second, times, nan_policy, threads, min_threshold, max_threshold, main_simulated)
//       a measure of the table in measures.cpp. first is obs (1-D) or, for a measure of one
//       series, the series (1-D or 2-D); second is sim (1-D or 2-D) or None. Returns a float (or a
//       tuple of floats) for one run, an array of shape (runs,) or (runs, k) for a 2-D argument.
//   results(name)
//       how many results the measure gives per run (k).
//
// The arguments are checked here (dimensions, dtypes, lengths, the policy), the runs are scored
// with the GIL released, and a failed run raises MeasureError naming the run and the code.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "python/failures.h"
#include "python/measures.h"
#include "python/runs.h"
#include "python/series.h"

namespace py = pybind11;

namespace rivurorudo_python {

namespace {

enum class NanPolicy { Propagate, Omit, Raise };

NanPolicy ParsePolicy(const std::string& policy)
{
    if (policy == "propagate")
        return NanPolicy::Propagate;
    if (policy == "omit")
        return NanPolicy::Omit;
    if (policy == "raise")
        return NanPolicy::Raise;
    throw py::value_error("nan_policy must be 'propagate', 'omit' or 'raise', not '" + policy + "'");
}

void CheckLength(const Table& table, const Table& reference)
{
    if (table.steps() != reference.steps())
        throw py::value_error(table.name() + " has " + std::to_string(table.steps()) + " steps and " +
                              reference.name() + " has " + std::to_string(reference.steps()) +
                              ": they must have the same length along time");
}

std::string RunLabel(const Table& table, std::size_t row)
{
    return table.dimensions() == 2 ? " run " + std::to_string(row) : "";
}

void RaiseOnNaN(const Row& row, const Table& table, std::size_t rowIndex)
{
    const std::size_t step = FirstNaN(row);
    if (step < row.size)
        throw py::value_error(table.name() + RunLabel(table, rowIndex) + " holds NaN at step " +
                              std::to_string(step) + ", and nan_policy is 'raise'");
}

// A thread's scratch: widened float32 rows, the kept steps under "omit", step numbers as times.
struct Scratch {
    std::vector<double> first, second, times;
    Kept kept;
};

Row StepNumbers(const std::vector<std::size_t>* origin, std::size_t steps, std::vector<double>& buffer)
{
    buffer.resize(origin ? origin->size() : steps);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = double(origin ? (*origin)[i] : i);
    return Row{buffer.data(), 1, buffer.size()};
}

bool HoldsNaN(const RunInputs& run, bool pair)
{
    return FirstNaN(run.first) < run.first.size || (pair && FirstNaN(run.second) < run.second.size);
}

// The series of one run as the measure reads them, after the nan policy. A measure that leaves
// out incomplete pairs itself is handed its series as they are under "omit".
RunInputs PrepareRun(const FixedMeasure& measure, NanPolicy policy, const Table& first, const Table* second,
                     const Table* times, std::size_t row, Scratch& scratch)
{
    RunInputs run;
    const bool runsAreFirst = !second;
    run.first = first.row(runsAreFirst ? row : 0, scratch.first);
    if (second)
        run.second = second->row(row, scratch.second);
    if (times)
        run.times = times->row(0, scratch.times);

    const std::vector<std::size_t>* kept = nullptr;
    if (policy == NanPolicy::Raise) {
        RaiseOnNaN(run.first, first, runsAreFirst ? row : 0);
        if (second)
            RaiseOnNaN(run.second, *second, row);
        if (times && measure.usesTimes)
            RaiseOnNaN(run.times, *times, 0);
    } else if (policy == NanPolicy::Omit && !measure.omitsMissing) {
        const Row* keptTimes = times && measure.usesTimes ? &run.times : nullptr;
        KeepComplete(run.first, second ? &run.second : nullptr, keptTimes, &scratch.kept);
        run.first = Row{scratch.kept.first.data(), 1, scratch.kept.first.size()};
        if (second)
            run.second = Row{scratch.kept.second.data(), 1, scratch.kept.second.size()};
        if (keptTimes)
            run.times = Row{scratch.kept.times.data(), 1, scratch.kept.times.size()};
        kept = &scratch.kept.origin;
    }
    // Without times the steps are numbered; a left-out step keeps its place on the axis.
    if (measure.usesTimes && !times)
        run.times = StepNumbers(kept, run.first.size, scratch.times);
    return run;
}

py::object Fixed(const std::string& name, py::handle firstArgument, py::handle secondArgument,
                 py::handle timesArgument, const std::string& nanPolicy, unsigned threads, double minThreshold,
                 double maxThreshold, bool mainIsSimulated, const std::vector<double>& parameters)
{
    const FixedMeasure* measure = FindFixedMeasure(name);
    if (!measure)
        throw py::value_error("no measure is called '" + name + "'");
    const NanPolicy policy = ParsePolicy(nanPolicy);

    const Table first(firstArgument, measure->pair ? "obs" : "series", measure->pair ? 1 : 2);
    std::optional<Table> second;
    if (measure->pair) {
        second.emplace(secondArgument, "sim", 2);
        CheckLength(*second, first);
    }
    std::optional<Table> times;
    if (!timesArgument.is_none()) {
        times.emplace(timesArgument, "times", 1);
        CheckLength(*times, first);
    }
    const Table& runs = second ? *second : first;
    const std::size_t rows = runs.rows();
    const int results = measure->results;

    std::vector<double> scores(rows * results);
    {
        unsigned workers = ThreadCount(runs.dimensions() == 2 ? threads : 1, rows);
        std::vector<Scratch> scratch(workers);
        py::gil_scoped_release released;
        ForEachRow(rows, workers, [&](std::size_t row, unsigned worker) {
            RunInputs run = PrepareRun(*measure, policy, first, second ? &*second : nullptr,
                                       times ? &*times : nullptr, row, scratch[worker]);
            run.minThreshold = minThreshold;
            run.maxThreshold = maxThreshold;
            run.mainIsSimulated = mainIsSimulated;
            run.parameters = parameters.data();
            run.parameterCount = parameters.size();
            double* out = &scores[row * results];
            if (policy == NanPolicy::Propagate && measure->omitsMissing && HoldsNaN(run, measure->pair)) {
                // NaN in, NaN out; the count of complete pairs stays a count.
                KeepComplete(run.first, measure->pair ? &run.second : nullptr, nullptr, &scratch[worker].kept);
                std::fill(out, out + results - 1, std::nan(""));
                out[results - 1] = double(scratch[worker].kept.origin.size());
                return;
            }
            const char* cause = nullptr;
            const HRESULT code = measure->score(run, out, &cause);
            if (FAILED(code)) {
                const char* sentence = cause ? cause : measure->explain ? measure->explain(code) : nullptr;
                const std::string label = std::string(measure->name) + RunLabel(runs, row);
                Fail(label.c_str(), sentence ? sentence : GenericSentence(code), code);
            }
        });
    }

    if (runs.dimensions() == 1) {
        if (results == 1)
            return py::float_(scores[0]);
        py::tuple tuple(results);
        for (int k = 0; k < results; ++k)
            tuple[k] = py::float_(scores[k]);
        return tuple;
    }
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows)};
    if (results > 1)
        shape.push_back(results);
    py::array_t<double> array(shape);
    std::copy(scores.begin(), scores.end(), array.mutable_data());
    return array;
}

}  // namespace

}  // namespace rivurorudo_python

PYBIND11_MODULE(_core, module)
{
    using namespace rivurorudo_python;
    module.doc() = "The compiled measures of rivurorudo; use the functions of the rivurorudo package.";
    RegisterFailures(module);
    module.def("results", [](const std::string& name) {
        const FixedMeasure* measure = FindFixedMeasure(name);
        if (!measure)
            throw py::value_error("no measure is called '" + name + "'");
        return measure->results;
    });
    module.def("fixed", &Fixed, py::arg("name"), py::arg("first"), py::arg("second"), py::arg("times"),
               py::arg("nan_policy"), py::arg("threads"), py::arg("min_threshold"), py::arg("max_threshold"),
               py::arg("main_simulated"), py::arg("parameters") = std::vector<double>());
}
