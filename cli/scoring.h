// Scores the simulated columns in parallel threads, through the measures' kernels on the columns
// themselves (analysis/): no container, no analysis object, no copy of a column.
//
// Each building block is computed once per series: the observed series' first efficiency pass,
// centroid, crossings and peaks once for all runs, before the threads start; each simulated
// series' once for every measure of its run. With --drop-missing a run whose observed or
// simulated column has missing values is scored over the rows where both are present, with the
// observed series' blocks computed for those rows. The threads take the columns one at a time from
// a shared counter and each result goes to its column's place, so the results come out in column
// order however the threads run. Every figure is what the component gives for the same series.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/progress.h"
#include "cli/report.h"

struct ScoringSettings {
    size_t observed = 0;
    std::vector<size_t> runs;  // the simulated columns, in the order of their results
    bool mainIsSimulated = false;
    std::optional<double> minThreshold;
    std::optional<double> maxThreshold;
    bool dropMissing = false;
    // Frees each simulated column of the table once it is scored.
    bool releaseColumns = false;
    unsigned jobs = 1;
};

// results receives one entry per run, in the order of settings.runs. False with a message when
// the work cannot be done (out of memory).
// The parts of one run's progress: describing the simulated series, then each measure; and the
// part before the runs, describing the observed series.
constexpr size_t progressPartsPerRun = 28;
constexpr size_t progressPartsBefore = 1;

bool ScoreRuns(InputTable& table, const ScoringSettings& settings, Progress& progress,
               std::vector<RunResult>* results, std::string* error);
