#include "python/inputs.h"

namespace rivurorudo_python {

namespace py = pybind11;

namespace {

void CheckLength(const Table& table, const Table& reference)
{
    if (table.steps() != reference.steps())
        throw py::value_error(table.name() + " has " + std::to_string(table.steps()) + " steps and " +
                              reference.name() + " has " + std::to_string(reference.steps()) +
                              ": they must have the same length along time");
}

void RaiseOnNaN(const Row& row, const std::string& label)
{
    const std::size_t step = FirstNaN(row);
    if (step < row.size)
        throw py::value_error(label + " holds NaN at step " + std::to_string(step) + ", and nan_policy is 'raise'");
}

Row StepNumbers(const std::vector<std::size_t>* origin, std::size_t steps, std::vector<double>& buffer)
{
    buffer.resize(origin ? origin->size() : steps);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = double(origin ? (*origin)[i] : i);
    return Row{buffer.data(), 1, buffer.size()};
}

}  // namespace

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

Arguments::Arguments(const RunShape& shape, py::handle first, py::handle second, py::handle times)
    : shape_(shape),
      first_(first, shape.pair ? "obs" : "series", shape.pair || !shape.runs ? 1 : 2)
{
    if (shape.pair) {
        second_.emplace(second, "sim", shape.runs ? 2 : 1);
        CheckLength(*second_, first_);
        // Every run reads the observed series: a float32 one is widened once, not per run.
        first_.widen();
    }
    if (!times.is_none()) {
        times_.emplace(times, "times", 1);
        CheckLength(*times_, first_);
        times_->widen();
    } else if (shape.usesTimes) {
        StepNumbers(nullptr, first_.steps(), stepNumbers_);
    }
}

std::string Arguments::runLabel(std::size_t row) const
{
    return manyRuns() ? " run " + std::to_string(row) : "";
}

RunInputs Arguments::prepare(NanPolicy policy, std::size_t row, Scratch& scratch) const
{
    RunInputs run;
    const std::size_t firstRow = second_ ? 0 : row;
    run.first = first_.row(firstRow, scratch.first);
    if (second_)
        run.second = second_->row(row, scratch.second);
    const bool readsTimes = times_ && shape_.usesTimes;
    if (readsTimes)
        run.times = times_->row(0, scratch.times);

    scratch.origin = nullptr;
    if (policy == NanPolicy::Raise) {
        RaiseOnNaN(run.first, first_.name() + (second_ ? "" : runLabel(row)));
        if (second_)
            RaiseOnNaN(run.second, second_->name() + runLabel(row));
        if (readsTimes)
            RaiseOnNaN(run.times, times_->name());
    } else if (policy == NanPolicy::Omit && !shape_.omitsMissing) {
        KeepComplete(run.first, second_ ? &run.second : nullptr, readsTimes ? &run.times : nullptr, &scratch.kept);
        run.first = Row{scratch.kept.first.data(), 1, scratch.kept.first.size()};
        if (second_)
            run.second = Row{scratch.kept.second.data(), 1, scratch.kept.second.size()};
        if (readsTimes)
            run.times = Row{scratch.kept.times.data(), 1, scratch.kept.times.size()};
        scratch.origin = &scratch.kept.origin;
    }
    if (shape_.usesTimes && !times_)
        run.times = scratch.origin ? StepNumbers(scratch.origin, run.first.size, scratch.times)
                                   : Row{stepNumbers_.data(), 1, stepNumbers_.size()};
    return run;
}

}  // namespace rivurorudo_python
