// The arguments of one call, checked, and the series of each of its runs after the nan policy.
//
// A call has a first series (obs, or the one series of a descriptor), maybe a second (sim, which
// may hold runs: shape (runs, time)), and maybe times. The checks raise TypeError or ValueError
// with a sentence: a missing or non-numeric array, a wrong number of dimensions, lengths that
// differ. Each run then gets its rows; under nan_policy "raise" a NaN is a ValueError naming the
// series, the run and the step; under "omit" the complete steps are copied into the thread's
// scratch, and origin tells where each kept step came from.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "python/measures.h"
#include "python/series.h"

namespace rivurorudo_python {

enum class NanPolicy { Propagate, Omit, Raise };

NanPolicy ParsePolicy(const std::string& policy);

// What a measure reads.
struct RunShape {
    bool pair;          // observed and simulated
    bool usesTimes;     // the time axis
    bool omitsMissing;  // the kernel leaves out incomplete pairs itself
    bool runs;          // a 2-D argument (sim, or the series of a descriptor) is allowed
};

// A thread's scratch: widened float32 rows, the kept steps, step numbers as times.
struct Scratch {
    std::vector<double> first, second, times;
    Kept kept;
    // Where step k (from 0) of the prepared run lies in the caller's arrays; null: at k.
    const std::vector<std::size_t>* origin = nullptr;
};

class Arguments {
public:
    Arguments(const RunShape& shape, pybind11::handle first, pybind11::handle second, pybind11::handle times);

    // The argument whose rows are the runs: sim for a pair, else the series.
    const Table& runs() const { return second_ ? *second_ : first_; }
    std::size_t rows() const { return runs().rows(); }
    bool manyRuns() const { return runs().dimensions() == 2; }
    // " run 3" for a 2-D argument, "" for a single run.
    std::string runLabel(std::size_t row) const;

    // Run row's series after the policy; without times, the steps are numbered (a left-out step
    // keeping its place on the axis) when the measure reads times.
    RunInputs prepare(NanPolicy policy, std::size_t row, Scratch& scratch) const;

private:
    RunShape shape_;
    Table first_;
    std::optional<Table> second_;
    std::optional<Table> times_;
    // The step numbers 0, 1, 2, ... that stand for missing times, made once for every run.
    std::vector<double> stepNumbers_;
};

}  // namespace rivurorudo_python
