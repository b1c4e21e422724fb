// The hydrograph of one run as an SVG picture that a web browser opens: the observed and the
// simulated series against time, both thresholds, every peak, each matched pair joined, both
// centroids, the limb-slope segments, labelled axes and a legend.
#pragma once

#include <optional>
#include <string>

#include "cli/inputs.h"
#include "cli/report.h"

struct PlotInput {
    const InputTable& table;
    const InputColumn& observed;
    const InputColumn& simulated;
    const RunResult& run;  // the measures of that simulated column
    std::optional<double> minThreshold;
    std::optional<double> maxThreshold;
    std::string unit;
    bool mainIsSimulated = false;
    std::string quantity = "discharge";  // what the values are, for the value axis
    bool logarithmic = false;  // the value axis in powers of ten
};

std::string HydrographSvg(const PlotInput& input);
