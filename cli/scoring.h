// Scores the simulated columns in parallel threads.
//
// Our objects are apartment-threaded, so each thread has its own COM initialisation (on Windows),
// its own analysis object and its own container, and nothing of them is shared. A thread's
// container holds the time axis and the observed series once; each simulated column it scores is
// added to it as one more item. With --drop-missing a column that has missing values, or a
// missing observed value, gets a container of its own made of the rows where both are present.
// The threads take the columns one at a time from a shared counter and each result goes to its
// column's place, so the results come out in column order however the threads run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/module_loader.h"
#include "cli/progress.h"
#include "cli/report.h"

struct ScoringSettings {
    size_t observed = 0;
    std::vector<size_t> runs;  // the simulated columns, in the order of their results
    bool mainIsSimulated = false;
    std::optional<double> minThreshold;
    std::optional<double> maxThreshold;
    bool dropMissing = false;
    // Frees each simulated column of the table once a container holds its copy.
    bool releaseColumns = false;
    unsigned jobs = 1;
};

// results receives one entry per run, in the order of settings.runs. False with a message when a
// thread cannot make its analysis object or its container.
bool ScoreRuns(InputTable& table, const ScoringSettings& settings, const ComponentModule& module,
               Progress& progress, std::vector<RunResult>* results, std::string* error);
