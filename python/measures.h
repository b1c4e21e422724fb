// The measures that give a fixed number of results per run, one row each: the Python name, what it
// reads, how many results it gives, the kernel call, and the sentence for each failure code.
// A binding is a few lines: the series of one run in, one kernel call, the results out.
#pragma once

#include <string>

#include "platform/result.h"
#include "python/series.h"

namespace rivurorudo_python {

// One run's series, after the nan policy: observed (or the single series) and simulated, the
// shared times (values null: steps numbered 0, 1, 2, ...), and the peak thresholds.
struct RunInputs {
    Row first;
    Row second;
    Row times;
    double minThreshold = 0.0;
    double maxThreshold = 0.0;
    bool mainIsSimulated = false;
};

struct FixedMeasure {
    const char* name;
    bool pair;        // observed and simulated; otherwise one series
    bool usesTimes;   // reads the time axis
    int results;      // results per run
    HRESULT (*score)(const RunInputs& run, double* results);
    // The sentence for a failure code, or null for the generic one.
    const char* (*explain)(HRESULT code);
};

// The row called name, or null.
const FixedMeasure* FindFixedMeasure(const std::string& name);

// "the kernel failed" in words, for codes that a row does not explain.
std::string GenericSentence(HRESULT code);

}  // namespace rivurorudo_python
