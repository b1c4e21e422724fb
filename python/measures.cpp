#include "python/measures.h"

#include <iterator>

#include "python/component_calls.h"

namespace rivurorudo_python {

namespace {

const Row* Times(const RunInputs& run)
{
    return run.times.values ? &run.times : nullptr;
}

HRESULT Efficiency(const RunInputs& run, double* results)
{
    return CallComponent(ComponentMeasure::Efficiency, run.first, run.second, nullptr, results);
}

HRESULT Determination(const RunInputs& run, double* results)
{
    return CallComponent(ComponentMeasure::Determination, run.first, run.second, nullptr, results);
}

HRESULT VolumeError(const RunInputs& run, double* results)
{
    return CallComponent(ComponentMeasure::Volume, run.first, run.second, Times(run), results);
}

const char* ExplainEfficiency(HRESULT code)
{
    if (code == E_UNEXPECTED)
        return "the observed series is constant, so its sum of squares about its mean is 0";
    return nullptr;
}

const char* ExplainDetermination(HRESULT code)
{
    if (code == E_UNEXPECTED)
        return "the observed or the simulated series has no variance (it is constant, or has a single step)";
    return nullptr;
}

const char* ExplainVolume(HRESULT code)
{
    if (code == E_UNEXPECTED)
        return "the observed volume is 0 (a single step, or values and times that enclose no area)";
    return nullptr;
}

const FixedMeasure fixedMeasures[] = {
    {"efficiency", true, false, 1, Efficiency, ExplainEfficiency},
    {"determination", true, false, 1, Determination, ExplainDetermination},
    {"volume_error", true, true, 1, VolumeError, ExplainVolume},
};

}  // namespace

const FixedMeasure* FindFixedMeasure(const std::string& name)
{
    for (const FixedMeasure& measure : fixedMeasures)
        if (name == measure.name)
            return &measure;
    return nullptr;
}

std::string GenericSentence(HRESULT code)
{
    if (code == E_INVALIDARG)
        return "there is no step to score (an empty series, or none left once the NaN steps are left out)";
    if (code == E_FAIL)
        return "the series has no shape that the measure can use (no crossing, no peak or no match)";
    if (code == E_UNEXPECTED)
        return "a denominator is 0";
    if (code == DISP_E_BADINDEX)
        return "a step could not be read";
    return "the measure failed";
}

}  // namespace rivurorudo_python
