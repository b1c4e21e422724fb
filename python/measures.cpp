/*
 * Maps the name of a measure to a function that runs its kernel on one run. FindFixedMeasure looks
 * the name up in fixedMeasures, and the row's score function wraps the run's rows as spans or
 * series, calls the kernel and writes the figures to results. The component's measures report a
 * failure by code alone, which the row's explain function puts into words; the calibration
 * measures pass on the kernel's own cause through Finish. GenericSentence covers the codes that
 * neither explains.
 */
#include "python/measures.h"

#include <cmath>
#include <optional>

#include "analysis/centroid.h"
#include "analysis/centroid_fit.h"
#include "analysis/efficiency.h"
#include "analysis/error_measures.h"
#include "analysis/flow_duration.h"
#include "analysis/kling_gupta.h"
#include "analysis/limb_slopes.h"
#include "analysis/transformed_efficiency.h"

namespace rivurorudo_python {

ArraySpan Span(const Row& row)
{
    // The span takes over the row's stride, so a row whose values are not adjacent needs no copy
    // here.
    return ArraySpan(row.values, static_cast<LONG>(row.size), row.stride);
}

ArraySeries Series(const Row& values, const Row& times)
{
    ArraySeries series{Span(values), Span(times), ArrayTimeNumber};
    // The axis can be empty: for a measure that does not read times, such as efficiency,
    // Arguments::prepare leaves run.times unset.
    series.ownTime = times.size ? times[0] : 0.0;
    return series;
}

namespace {

// Both thresholds are doubles, so the compiler would not notice a swap: the minimum goes first.
PeakLevels Levels(const RunInputs& run)
{
    return PeakLevels{run.minThreshold, run.maxThreshold};
}

// The measures of the component.

HRESULT Efficiency(const RunInputs& run, double* results, const char**)
{
    // The table marks this measure as not reading times, so the time span passed here may be
    // empty.
    return NashSutcliffeEfficiency(Series(run.first, run.times), Series(run.second, run.times), results);
}

HRESULT Determination(const RunInputs& run, double* results, const char**)
{
    return DeterminationCoefficient(Series(run.first, run.times), Series(run.second, run.times), results);
}

HRESULT Volume(const RunInputs& run, double* results, const char**)
{
    return VolumeError(Series(run.first, run.times), Series(run.second, run.times), results);
}

HRESULT CentroidTimeError(const RunInputs& run, double* results, const char**)
{
    // Both series are laid over the same time axis, so their centroids are on one scale.
    return TimeToCentroidError(Series(run.first, run.times), Series(run.second, run.times), results);
}

HRESULT Centroid(const RunInputs& run, double* results, const char**)
{
    return CentroidOfItem(Series(run.first, run.times), &results[0], &results[1]);
}

// With the kernel as a template argument, each instantiation is a plain function of the type that
// FixedMeasure::score holds, and one body serves both limbs.
template <HRESULT (*Kernel)(const ArraySeries&, LONG, const PeakLevels&, LimbSlopes*, MeasureCause*)>
HRESULT Slopes(const RunInputs& run, double* results, const char**)
{
    LimbSlopes slopes;
    // The null last argument asks for no cause, so a failure brings only its code and
    // ExplainSlopes supplies the sentence. Nothing is written to results unless the kernel
    // succeeds.
    RETURN_IF_FAILED(
        Kernel(Series(run.first, run.times), static_cast<LONG>(run.times.size), Levels(run), &slopes, nullptr));
    results[0] = slopes.first;
    results[1] = slopes.second;
    return S_OK;
}

// The calibration measures, over the pairs with both values.

template <class Result>
HRESULT Finish(HRESULT code, const Result& result, const char** cause)
{
    // cause is set only on failure; on success it keeps the caller's value. The text must outlive
    // result, which is a local of the calling function, because the caller reads it after that
    // function has returned.
    if (FAILED(code))
        *cause = result.cause.text;
    return code;
}

KlingGuptaWeights Weights(const RunInputs& run)
{
    KlingGuptaWeights weights;
    // Only exactly three parameters replace the defaults of KlingGuptaWeights; with any other
    // number they stay in force.
    if (run.parameterCount == 3)
        weights = KlingGuptaWeights{run.parameters[0], run.parameters[1], run.parameters[2]};
    return weights;
}

HRESULT WriteKlingGupta(HRESULT code, const KlingGuptaResult& result, double* results, const char** cause)
{
    RETURN_IF_FAILED(Finish(code, result, cause));
    // The number of pairs goes last, as in every measure that omits missing pairs itself. Under
    // nan_policy "propagate" the caller fills all results but the last with NaN and puts the count
    // there.
    const double figures[] = {result.efficiency, result.correlation, result.variability, result.bias,
                              double(result.pairs)};
    std::copy(std::begin(figures), std::end(figures), results);
    return S_OK;
}

template <KlingGuptaForm Form>
HRESULT KlingGupta(const RunInputs& run, double* results, const char** cause)
{
    ArraySpan observed = Span(run.first), simulated = Span(run.second);
    KlingGuptaResult result;
    const HRESULT code = KlingGuptaEfficiency(observed, simulated, Form, Weights(run), &result);
    return WriteKlingGupta(code, result, results, cause);
}

HRESULT NonParametricKlingGupta(const RunInputs& run, double* results, const char** cause)
{
    ArraySpan observed = Span(run.first), simulated = Span(run.second);
    KlingGuptaResult result;
    const HRESULT code = NonParametricKlingGuptaEfficiency(observed, simulated, Weights(run), &result);
    return WriteKlingGupta(code, result, results, cause);
}

template <HRESULT (*Kernel)(ArraySpan&, ArraySpan&, PairedFigure*)>
HRESULT Paired(const RunInputs& run, double* results, const char** cause)
{
    // The kernels take the spans by non-const reference, so they need named variables rather than
    // temporaries.
    ArraySpan observed = Span(run.first), simulated = Span(run.second);
    PairedFigure figure;
    // Finish takes figure by reference and reads it only in its body, after the kernel has filled
    // it, so the order in which the arguments are evaluated does not matter.
    RETURN_IF_FAILED(Finish(Kernel(observed, simulated, &figure), figure, cause));
    results[0] = figure.value;
    results[1] = double(figure.pairs);
    return S_OK;
}

template <FlowTransform Transform>
HRESULT Transformed(const RunInputs& run, double* results, const char** cause)
{
    ArraySpan observed = Span(run.first), simulated = Span(run.second);
    std::optional<double> offset;
    // A NaN stands for "no offset given": offset then stays empty, as it does without parameters,
    // and the kernel receives no value. results[1] reports the offset that the kernel returns.
    if (run.parameterCount == 1 && !std::isnan(run.parameters[0]))
        offset = run.parameters[0];
    TransformedEfficiencyResult result;
    RETURN_IF_FAILED(Finish(TransformedEfficiency(observed, simulated, Transform, offset, &result), result, cause));
    results[0] = result.efficiency;
    results[1] = result.offset;
    results[2] = double(result.pairs);
    return S_OK;
}

// Sentences for the codes that the component's kernels give without a cause.

const char* ExplainEfficiency(HRESULT code)
{
    // A null return, here and in the functions below, sends the caller on to GenericSentence.
    return code == E_UNEXPECTED ? "the observed series is constant, so its sum of squares about its mean is 0" : nullptr;
}

const char* ExplainDetermination(HRESULT code)
{
    // A single step equals its own mean, so its variance is 0 just like that of a constant series.
    return code == E_UNEXPECTED
               ? "the observed or the simulated series has no variance (it is constant, or has a single step)"
               : nullptr;
}

const char* ExplainVolume(HRESULT code)
{
    return code == E_UNEXPECTED ? "the observed volume is 0 (a single step, or values and times that enclose no area)"
                                : nullptr;
}

const char* ExplainCentroid(HRESULT code)
{
    return code == E_UNEXPECTED ? "the hydrograph encloses no area above its minimum (a constant series, or times "
                                  "that do not advance), so it has no centroid"
                                : nullptr;
}

const char* ExplainCentroidTimeError(HRESULT code)
{
    return code == E_UNEXPECTED ? "a hydrograph encloses no area above its minimum, or the observed centroid lies at "
                                  "the first time, so the error has no denominator"
                                : nullptr;
}

const char* ExplainSlopes(HRESULT code)
{
    // E_FAIL means that the limb could not be located, E_UNEXPECTED that it was found but a slope
    // would divide by 0.
    if (code == E_FAIL)
        return "the series has no limb to measure: no crossing of min_threshold, no peak above max_threshold, a "
               "peak on the wrong side of the foot, or a level that the limb never meets";
    if (code == E_UNEXPECTED)
        return "two level times of the limb coincide, so a slope has no denominator";
    return nullptr;
}

// The results column must match what the row's function writes. The caller reserves that many
// doubles per run and passes the address of the run's first: with 2 results, run 3 owns elements 6
// and 7, and a third value would land in run 4. For the rows that omit missing pairs the number
// includes the pair count, so rmse has 2: the error and the count.
const FixedMeasure fixedMeasures[] = {
    // name, pair, times, omits missing, results, kernel, sentences
    {"efficiency", true, false, false, 1, Efficiency, ExplainEfficiency},
    {"determination", true, false, false, 1, Determination, ExplainDetermination},
    {"volume_error", true, true, false, 1, Volume, ExplainVolume},
    {"centroid_time_error", true, true, false, 1, CentroidTimeError, ExplainCentroidTimeError},
    {"centroid", false, true, false, 2, Centroid, ExplainCentroid},
    {"rising_limb_slopes", false, true, false, 2, Slopes<RisingLimbSlopes<ArraySeries>>, ExplainSlopes},
    {"falling_limb_slopes", false, true, false, 2, Slopes<FallingLimbSlopes<ArraySeries>>, ExplainSlopes},
    {"kling_gupta_2009", true, false, true, 5, KlingGupta<KlingGuptaForm::gupta2009>, nullptr},
    {"kling_gupta_2012", true, false, true, 5, KlingGupta<KlingGuptaForm::kling2012>, nullptr},
    {"kling_gupta_2021", true, false, true, 5, KlingGupta<KlingGuptaForm::tang2021>, nullptr},
    {"kling_gupta_nonparametric", true, false, true, 5, NonParametricKlingGupta, nullptr},
    {"rmse", true, false, true, 2, Paired<RootMeanSquareError<ArraySpan, ArraySpan>>, nullptr},
    {"mae", true, false, true, 2, Paired<MeanAbsoluteError<ArraySpan, ArraySpan>>, nullptr},
    {"percent_bias", true, false, true, 2, Paired<PercentBias<ArraySpan, ArraySpan>>, nullptr},
    {"index_of_agreement", true, false, true, 2, Paired<IndexOfAgreement<ArraySpan, ArraySpan>>, nullptr},
    {"high_flow_bias", true, false, true, 2, Paired<HighFlowVolumeBias<ArraySpan, ArraySpan>>, nullptr},
    {"low_flow_bias", true, false, true, 2, Paired<LowFlowVolumeBias<ArraySpan, ArraySpan>>, nullptr},
    {"mid_segment_slope_bias", true, false, true, 2, Paired<MidSegmentSlopeBias<ArraySpan, ArraySpan>>, nullptr},
    {"log_efficiency", true, false, true, 3, Transformed<FlowTransform::logarithm>, nullptr},
    {"sqrt_efficiency", true, false, true, 3, Transformed<FlowTransform::squareRoot>, nullptr},
    {"inverse_efficiency", true, false, true, 3, Transformed<FlowTransform::inverse>, nullptr},
};

}  // namespace

// The comparison is exact, including case. The pointer leads into a static table, so it stays
// valid and the caller does not own it.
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
    // Any other code still gets a sentence, so a failure message is never left without one.
    return "the measure failed";
}

}  // namespace rivurorudo_python
