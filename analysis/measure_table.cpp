// The table of measures (analysis/measure_table.h): each entry, and the few lines that run its
// kernel on a MeasureInput. A kernel takes from the input's descriptions the building blocks they
// hold (analysis/series_description.h) and computes the rest; either way the same doubles.
#include "analysis/measure_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "analysis/agreement_indices.h"
#include "analysis/anomaly_correlation.h"
#include "analysis/array_outputs.h"
#include "analysis/centroid.h"
#include "analysis/centroid_fit.h"
#include "analysis/correlation_measures.h"
#include "analysis/duration_curve_slope.h"
#include "analysis/efficiency.h"
#include "analysis/efficiency_indices.h"
#include "analysis/efficiency_variants.h"
#include "analysis/error_measures.h"
#include "analysis/error_moments.h"
#include "analysis/flow_duration.h"
#include "analysis/kling_gupta.h"
#include "analysis/kling_gupta_variants.h"
#include "analysis/limb_slopes.h"
#include "analysis/measure_scratch.h"
#include "analysis/model_robustness.h"
#include "analysis/normalised_errors.h"
#include "analysis/pair_errors.h"
#include "analysis/pair_kernels.h"
#include "analysis/peak_fits.h"
#include "analysis/peak_values.h"
#include "analysis/percentage_errors.h"
#include "analysis/relative_change_errors.h"
#include "analysis/series_description.h"
#include "analysis/spectral_measures.h"
#include "analysis/transformed_efficiency.h"
#include "analysis/yearly_measures.h"

namespace {

using namespace measure_blocks;

// Negated, it is the lowest value of the signed means that RelativeChangeEntry builds: an error
// that may fall on either side of zero has no floor. It must not be replaced by a large finite
// number, since DirectionOf compares an entry's bounds with its perfect value.
constexpr double inf = std::numeric_limits<double>::infinity();
// As an option's default it says that the kernel works the value out itself, as Transformed does
// with its offset. RunMeasure lets a NaN through only for an option whose default is this one, so
// giving an option a NaN default also changes what callers may pass.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The description of a series when it holds the blocks asked for, else null.
const SeriesDescription* Holding(const SeriesDescription* description, unsigned blocks)
{
    // The null test comes first, so a kernel can pass the input's description without looking at
    // it. Several blocks may be joined with |, as in crossings | peaks. A null answer is not an
    // error: it sends the kernel to the form that computes the blocks from the series.
    return description && description->holds(blocks) ? description : nullptr;
}

// ---- The component's measures: every step of the observed series -------------------------------

HRESULT Efficiency(const MeasureInput& input, MeasureResult* result)
{
    // The mean passed to Holding is the block's flag, while observed->mean is the stored figure.
    // The mean is the one thing taken from the description: both series still go to the kernel,
    // which needs them for the sums. No description of the simulated series is looked for, because
    // its mean has no place in the formula.
    if (const SeriesDescription* observed = Holding(input.observedDescription, mean))
        return NashSutcliffeEfficiencyOf(input.observed, input.simulated, observed->mean, &result->values[0],
                                         &result->cause);
    // Without a held mean the kernel works from the two series alone. Both branches write the same
    // two places, values[0] and the cause, so a caller cannot tell which one ran; a change to one
    // must be matched in the other.
    return NashSutcliffeEfficiency(input.observed, input.simulated, &result->values[0], &result->cause);
}

// Works from the two series directly and looks at no description, which is why the r2 entry names
// no blocks. If it is ever made to take a stored figure, the entry's blocks should name that
// figure's block, as the nse entry does for the mean.
HRESULT Determination(const MeasureInput& input, MeasureResult* result)
{
    // The kernel's code is returned as it is, and the kernel fills the cause itself, so nothing
    // has to be copied on failure. The figure is a squared correlation: a simulation that is
    // exactly twice the observed series still scores 1, unlike nse, which counts the differences.
    return DeterminationCoefficient(input.observed, input.simulated, &result->values[0], &result->cause);
}

// The volumes are integrals over time, so the spacing of the steps counts and not just the values;
// the entry sets readsTimes for this. With an observed volume of 200 and a simulated one of 150
// the figure is (200 - 150) / 200 x 100 = 25, positive because water is missing from the
// simulation.
HRESULT Volume(const MeasureInput& input, MeasureResult* result)
{
    // As in Determination, no description is consulted and both series are read afresh. The result
    // is a percentage already, matching the percentResult label; nothing after this scales it.
    return VolumeError(input.observed, input.simulated, &result->values[0], &result->cause);
}

// Gets its figure from two centroid times and the first time of the observed axis. With
// descriptions of both series it reuses their centroids and has to repeat the failures stored in
// them by hand; otherwise the kernel does the whole work, failures included.
HRESULT CentroidTimeError(const MeasureInput& input, MeasureResult* result)
{
    // Both descriptions are looked up before either is used, since a centroid from one side alone
    // is no help here: the fallback below computes both. The simulated description is as necessary
    // as the observed one, unlike in Efficiency.
    const SeriesDescription* observed = Holding(input.observedDescription, centroid);
    // The simulated centroid is asked of the simulated description. Each description belongs to
    // one series, so swapping the two would turn the sign of the error and change its divisor.
    const SeriesDescription* simulated = Holding(input.simulatedDescription, centroid);
    // One description missing, or one without its centroid, is enough to take this path. It is the
    // reference for the path below: the order of the failure tests there follows the order in
    // which this kernel meets them.
    if (!observed || !simulated)
        return TimeToCentroidError(input.observed, input.simulated, &result->values[0], &result->cause);
    // The simulated centroid first, as the error computes them.
    if (FAILED(simulated->centroidResult))
        return Fail(simulated->centroidResult, &result->cause, simulated->centroidCause.text,
                    simulated->centroidCause.step);
    // Reached only when the simulated centroid succeeded. When both series fail, the caller
    // therefore gets the simulated one's code, text and step, the same answer it would get without
    // descriptions. Exchanging the two tests would make the reported cause depend on whether
    // descriptions were supplied.
    if (FAILED(observed->centroidResult))
        return Fail(observed->centroidResult, &result->cause, observed->centroidCause.text,
                    observed->centroidCause.step);
    // Only the observed series is passed along with the two times, for the first time that the
    // divisor needs. With centroids at 10 observed and 8 simulated and a first time of 0, the
    // formula gives (10 - 8) / (10 - 0) x 100 = 20, positive because the simulated centroid comes
    // early.
    return TimeToCentroidErrorOf(input.observed, observed->centroidTime, simulated->centroidTime, &result->values[0],
                                 &result->cause);
}

// A measure of one series: it reads input.observed whichever series the caller put there, and
// never looks at the simulated side. To describe a simulated series, the caller has to place that
// series, and its own description, in the observed fields.
HRESULT CentroidCoordinates(const MeasureInput& input, MeasureResult* result)
{
    // The description must be the one of the series in input.observed, since nothing here compares
    // the two. A description left over from another series would have its centroid reported
    // without any sign of the mix-up.
    if (const SeriesDescription* series = Holding(input.observedDescription, centroid)) {
        // Both coordinates are written before the stored code is looked at, so on failure the two
        // values are already overwritten. A caller must test the returned code before it uses
        // them.
        result->values[0] = series->centroidTime;
        // The order, time and then value, is the one that centroidResults labels and that
        // centroidFigures picks by index 0 and 1. The three have to change together.
        result->values[1] = series->centroidValue;
        // The test is for S_OK itself and not for FAILED, so any other code, also one that counts
        // as success, goes through Fail with the stored text and step. That differs from
        // CentroidTimeError, which stops at failures only.
        return series->centroidResult == S_OK
                   ? S_OK
                   : Fail(series->centroidResult, &result->cause, series->centroidCause.text, series->centroidCause.step);
    }
    // The kernel is given the same two places that the description's branch fills, in the same
    // order, so the labels hold on either path.
    return CentroidOfItem(input.observed, &result->values[0], &result->values[1], &result->cause);
}

// Called with the slope kernel's call as its first argument and the slopes that this call fills as
// its second. That works because slopes is taken by reference and read only in the body, after
// every argument has been evaluated. Taken by value, it might be copied before the kernel had
// written it, as C++ does not fix the order in which arguments are evaluated.
HRESULT WriteSlopes(HRESULT code, const LimbSlopes& slopes, MeasureResult* result)
{
    // A failure leaves before anything is written, so values keeps what it held. The cause needs
    // no copying here, unlike in WriteKlingGupta: the slope kernels are handed the result's own
    // cause.
    RETURN_IF_FAILED(code);
    // First and second follow time along the limb and match slopeResults. For the rising limb the
    // first runs from the foot to a third of the peak's height; for the falling limb it runs from
    // two thirds down to a third.
    result->values[0] = slopes.first;
    // The place of the second slope is also where risingFigures and fallingFigures look, by index
    // 1.
    result->values[1] = slopes.second;
    // Reports S_OK whatever success code came in, so callers of the two slope measures see either
    // a failure or S_OK.
    return S_OK;
}

// Another measure of the one series in input.observed. It needs two things, the foot where the
// limb starts and the peaks, of which the first ends the limb. They come either both from the
// description or both from the kernel; half a description is not used.
HRESULT RisingSlopes(const MeasureInput& input, MeasureResult* result)
{
    // Declared before the branches because both of them hand its address to a kernel and then pass
    // it to WriteSlopes within the same expression.
    LimbSlopes slopes;
    // Two blocks in one request: the foot is stored with the crossings, the peaks on their own.
    // Asking for peaks alone would let the code below read a foot that the description might not
    // hold.
    const SeriesDescription* series = Holding(input.observedDescription, crossings | peaks);
    // The kernel finds crossings and peaks itself from the steps and the levels. RunMeasure has by
    // then refused an input without levels, because the entry sets needsLevels; a caller that runs
    // the kernel directly has to make sure of them.
    if (!series)
        return WriteSlopes(RisingLimbSlopes(input.observed, input.steps(), input.levels, &slopes, &result->cause),
                           slopes, result);
    // The description stores the foot's failure as a bare code, so its cause has to be rebuilt
    // here. FootFailed is given the two texts that fit a rising limb, one for a series without
    // values and one for a series that does not rise.
    if (FAILED(series->risingResult))
        return limb_causes::FootFailed(series->risingResult, &result->cause, limb_causes::noValues,
                                       limb_causes::noRise);
    // From here on only the foot's index and the peaks are needed, and the levels are not passed:
    // their part was played when the description was made. The description must therefore have
    // been made with the same levels as this input carries, or the two paths would answer for
    // different limbs.
    return WriteSlopes(RisingLimbSlopesOf(input.observed, series->risingFoot, series->peaks, &slopes, &result->cause),
                       slopes, result);
}

// The mirror of RisingSlopes: the foot is at the far end of the limb and the last peak starts it.
// It differs in the block it asks for, in the stored result it tests and in the causes it gives,
// so a change to one function usually has a counterpart in the other.
HRESULT FallingSlopes(const MeasureInput& input, MeasureResult* result)
{
    LimbSlopes slopes;
    // The falling limb takes laterPeaks and not peaks, a separate list in the description. The
    // entry of falling_limb_slopes names the same pair of blocks. Asking for peaks here would
    // compile just as well and then read a list that might never have been filled.
    const SeriesDescription* series = Holding(input.observedDescription, crossings | laterPeaks);
    // Without the blocks the whole search is done by the kernel, with the input's levels, and its
    // failure reaches the caller through WriteSlopes with the cause already in place.
    if (!series)
        return WriteSlopes(FallingLimbSlopes(input.observed, input.steps(), input.levels, &slopes, &result->cause),
                           slopes, result);
    // The falling foot has a result of its own: a series can rise through the threshold and still
    // never fall back through it, so risingResult says nothing about this limb. The texts are
    // those of a missing last value and a missing fall.
    if (FAILED(series->fallingResult))
        return limb_causes::FootFailed(series->fallingResult, &result->cause, limb_causes::noLastValue,
                                       limb_causes::noFall);
    // As on the rising side, the kernel call is evaluated before WriteSlopes reads the slopes it
    // fills. The foot and the peaks have to come from the same description, since both are places
    // in the same series.
    return WriteSlopes(
        FallingLimbSlopesOf(input.observed, series->fallingFoot, series->laterPeaks, &slopes, &result->cause), slopes,
        result);
}

// The peaks of the input's first series (a descriptor's one series, or the observed) and second.
PeakIndexList PeaksOf(const ArraySeries& series, const SeriesDescription* description, const MeasureInput& input)
{
    // Only the peaks block is asked for, although the entries of the peak measures also name the
    // crossings: the peaks are all that is read here. The series and the description are separate
    // arguments, so the caller must pass two that belong together.
    if (const SeriesDescription* described = Holding(description, peaks))
        return described->peaks;
    // The search depends on the input's levels, which is why every entry whose kernel comes
    // through here sets needsLevels. Nothing is kept: a second call for the same series without a
    // description searches again.
    return FindPeaks(series, input.steps(), input.levels, false);
}

// Lists every peak of the one series in input.observed. Having no peak is not tested here, unlike
// in PeakFit; whatever PeakValuesOf makes of an empty list is the measure's answer, and
// peakCountFigures then counts the elements.
HRESULT PeakValueList(const MeasureInput& input, MeasureResult* result)
{
    // The output is tied to the series whose peaks are listed, since the peaks themselves are only
    // indices and need that series to become values and times.
    PeakVectors output(input.observed);
    // The peaks are found as an argument of the kernel's call, so they live until that call ends
    // and no longer. A failure returns before either list of the result is touched.
    RETURN_IF_FAILED(PeakValuesOf(input.observed, PeaksOf(input.observed, input.observedDescription, input), output));
    // The values go first and the times second, the order of peakValueLists. Moving is possible
    // because output is finished with: it is a local that is not read again.
    result->lists[0] = std::move(output.values);
    // Element k of this list is the time of element k of the values, so the two lists must always
    // be replaced together.
    result->lists[1] = std::move(output.times);
    return S_OK;
}

// Matches every peak of the main series with the nearest one of the other, where mainIsObserved
// says which series is which. The choice is made once, at the top, and the rest speaks of main and
// second only.
HRESULT PeakPairList(const MeasureInput& input, MeasureResult* result)
{
    // With the flag set, the observed peaks lead and each gets a simulated partner; without it the
    // roles change. The number of pairs follows the main series: three main peaks and five others
    // make three pairs, in which two or more may share a partner.
    const bool observedLeads = input.mainIsObserved;
    // A reference, not a copy, to one of the input's two series. The same flag must steer this
    // line and the next three, or the peaks of one series would be looked up in the other.
    const ArraySeries& main = observedLeads ? input.observed : input.simulated;
    // Always the series that main is not. The two conditionals are written in opposite order on
    // purpose.
    const ArraySeries& second = observedLeads ? input.simulated : input.observed;
    // The descriptions change places together with their series. PeaksOf does not check that a
    // description fits the series beside it, so leaving this pair unswapped would give indices
    // into the wrong series and no error.
    const SeriesDescription* mainDescription = observedLeads ? input.observedDescription : input.simulatedDescription;
    // Either description may be null while the other is present: each side's peaks are found on
    // their own, so one description still saves one search.
    const SeriesDescription* secondDescription = observedLeads ? input.simulatedDescription : input.observedDescription;
    // Built on the main series because the times that are reported are those of the main peaks;
    // the partner contributes a value but no time.
    PeakVectors output(main);
    // Both peak lists are found before the kernel runs. The cause is passed, unlike in
    // PeakValueList, so that a failure to pair the two lists can be explained to the caller.
    RETURN_IF_FAILED(PeakValuePairsOf(main, second, PeaksOf(main, mainDescription, input),
                                      PeaksOf(second, secondDescription, input), output, &result->cause));
    // The three lists follow peakPairLists: main values, second values, main times. Main means
    // observed or simulated depending on the flag, so a reader of the result needs the flag to
    // name the first two columns.
    result->lists[0] = std::move(output.values);
    // Runs parallel to the first list: element k is the partner of main peak k, not the k-th peak
    // of the second series.
    result->lists[1] = std::move(output.secondValues);
    // These are times of main peaks. The distance in time between partners is not in this result;
    // peak_time_errors is the measure that reports it.
    result->lists[2] = std::move(output.times);
    return S_OK;
}

// A peak fit over the peaks of both series; E_FAIL, with its cause, when either has none.
template <class Fit>
HRESULT PeakFit(const MeasureInput& input, MeasureResult* result, Fit&& fit)
{
    // The observed peaks are searched for and tested before the simulated ones, whichever series
    // is the main one. The fit is handed both lists in the fixed order observed, simulated, and is
    // told about the main series separately.
    const PeakIndexList observedPeaks = PeaksOf(input.observed, input.observedDescription, input);
    // Comes before the search of the simulated series, which is spared when the observed one has
    // no peak. When neither has any, the cause therefore speaks of the observed series.
    RETURN_HR_IF(Fail(E_FAIL, &result->cause, peak_fits_detail::noObservedPeak), observedPeaks.empty());
    // Found only now that there is something to match with. Both lists stay alive until the fit
    // returns, since it takes them by reference.
    const PeakIndexList simulatedPeaks = PeaksOf(input.simulated, input.simulatedDescription, input);
    // After this line both lists hold at least one peak, which a fit that looks for the nearest
    // partner relies on: with an empty list there would be none to find.
    RETURN_HR_IF(Fail(E_FAIL, &result->cause, peak_fits_detail::noSimulatedPeak), simulatedPeaks.empty());
    // A fresh output for each run. It is moved into the result only after success, so a fit that
    // fails halfway leaves lists[0] as it was.
    FitVector output;
    // The one step in which the two measures differ. A fit fills the output and returns a code; it
    // has to write the cause on its own, because this template knows nothing about why a fit
    // failed.
    RETURN_IF_FAILED(fit(observedPeaks, simulatedPeaks, output));
    // One percentage per pair, under the single label of percentList. Signs are kept here; it is
    // the figures that take absolute values.
    result->lists[0] = std::move(output.elements);
    return S_OK;
}

// Supplies PeakFit with the magnitude comparison. For an observed peak of 50 and its simulated
// partner of 40 the error is (50 - 40) / 50 x 100 = 20, positive because the simulated peak is
// lower. The divisor is the observed peak whichever series leads.
HRESULT PeakMagnitudeFit(const MeasureInput& input, MeasureResult* result)
{
    // The lambda captures by reference, which is sound because PeakFit calls it before returning
    // and does not keep it. Its parameters are always observed first and simulated second.
    return PeakFit(input, result, [&](const PeakIndexList& o, const PeakIndexList& s, FitVector& output) {
        // Both series are passed, since the indices in o and s have to be turned into flows, each
        // in its own series. The flag decides which list is walked through and which one is
        // searched for partners.
        return PeakMagnitudeErrorsOf(input.observed, input.simulated, o, s, input.mainIsObserved, output,
                                     &result->cause);
    });
}

// Supplies PeakFit with the comparison of times. With a first time of 0, an observed peak at 20
// and its partner at 15 the error is (20 - 15) / (20 - 0) x 100 = 25, positive because the
// simulated peak comes early.
HRESULT PeakTimeFit(const MeasureInput& input, MeasureResult* result)
{
    // Same shape as in PeakMagnitudeFit, and the same rule about the order of the two lists:
    // exchanging them would turn the sign and put the wrong time into the divisor.
    return PeakFit(input, result, [&](const PeakIndexList& o, const PeakIndexList& s, FitVector& output) {
        // Only the observed series goes along, because times are enough and no flow is compared.
        // The simulated peaks' indices are read on the same time axis, so the two series have to
        // share their steps.
        return PeakTimeErrorsOf(input.observed, o, s, input.mainIsObserved, output, &result->cause);
    });
}

// ---- The calibration measures: over the pairs ------------------------------------------------------

KlingGuptaWeights WeightsOf(const MeasureInput& input)
{
    // Reads the options by position, not by name. It is right only for a measure whose options
    // start with sr, sa and sb, as klingGuptaOptions and klingGuptaWeights do; an option put in
    // front of them would silently become the weight of the correlation term.
    return KlingGuptaWeights{input.option(0), input.option(1), input.option(2)};
}

// Shared by the three forms and the non-parametric variant, which all report the same four
// components. It carries both the figures and the cause from the kernel's own result type to the
// table's.
HRESULT WriteKlingGupta(HRESULT code, const KlingGuptaResult& kge, MeasureResult* result)
{
    // These kernels are not given the result's cause; they leave theirs in kge. Without this copy
    // the caller would get the failure code and no explanation. The step goes along with the text,
    // so the message can point at a place in the series.
    if (FAILED(code))
        return Fail(code, &result->cause, kge.cause.text, kge.cause.step);
    // The order is that of klingGuptaResults and kling2012Results, and kge2009Figures picks the
    // components by the same places. The third is alpha or gamma depending on the form; the label
    // tells them apart, not this code.
    const double values[] = {kge.efficiency, kge.correlation, kge.variability, kge.bias};
    // Copies four doubles to the front of result->values. A measure with a further component, such
    // as one with the five labels of similarityResults, cannot use this function as it stands.
    std::copy(std::begin(values), std::end(values), result->values);
    // The number of pairs that were scored, which can be smaller than the number of steps when
    // values are missing or cleaned away. It is set on success only.
    result->pairs = kge.pairs;
    return S_OK;
}

// Options: the weights, then ddof, the divisor of the standard deviation that beta_n of the 2021
// form divides by: 0 for n, 1 for n - 1.
template <KlingGuptaForm Form>
HRESULT KlingGupta(const MeasureInput& input, MeasureResult* result)
{
    // Option 3 exists only in klingGuptaOptions. RunMeasure has already refused a fraction such as
    // 0.5, since ddof must be whole; a 2 passes there and is stopped by the next test. Comparing
    // doubles exactly is fine here, as 0 and 1 have exact representations, and a NaN fails both
    // comparisons and is refused too.
    const double ddof = input.option(3);
    if (ddof != 0.0 && ddof != 1.0)
        return Fail(E_INVALIDARG, &result->cause, "ddof must be 0 (population deviations) or 1 (sample ones)");
    // By now ddof is 0 or 1, so one comparison settles it. The choice reaches the efficiency of
    // the 2021 form only: alpha and gamma are ratios of deviations, in which the divisor cancels.
    // For 10 pairs the sample deviation is sqrt(10 / 9), about 1.054, times the population one,
    // and beta_n shrinks by that factor.
    const KlingGuptaDeviation deviation = ddof == 1.0 ? KlingGuptaDeviation::sample : KlingGuptaDeviation::population;
    // Declared outside the lambda because it has to outlive the pass over the pairs:
    // WriteKlingGupta reads both its figures and its cause afterwards.
    KlingGuptaResult kge;
    // The parameters are auto& because OverPairs chooses the types of the two value readers; the
    // kernel is compiled for each choice. Form is a template argument, so it is fixed for each
    // table entry and no option can change it.
    const HRESULT code = OverPairs(input, [&](auto& observed, auto& simulated) {
        return KlingGuptaEfficiency(observed, simulated, Form, WeightsOf(input), &kge, deviation);
    });
    // Called also when the code is a failure, since that is where the cause is taken over from
    // kge.
    return WriteKlingGupta(code, kge, result);
}

// The non-parametric efficiency over the pairs of the input's run (PairsOfRun), with the observed
// side from a description where one holds it for these pairs.
HRESULT NonParametricKlingGupta(const MeasureInput& input, MeasureResult* result)
{
    // The weights are checked before anything is read, so a bad weight costs no pass over the
    // series and is reported ahead of any trouble with the pairs.
    RETURN_IF_FAILED(CheckKlingGuptaWeights(WeightsOf(input), &result->cause));
    // Has to be declared before pairs and live as long: the pairs are views, and the list of steps
    // left out that they point to is kept in the scratch. With no scratch in the input this object
    // owns one for the length of the call, and the buffers go when the function returns.
    ScratchOf scratch(input.scratch);
    // Not copies of the values but two views of the input's series with the steps to skip. Nothing
    // may write to the series, or find other pairs with the same scratch, while these are in use.
    PairSpans pairs;
    // The first measure of a started run pays for finding the pairs, and later ones on the same
    // series get them as they are. A failure comes with its cause already in the result, so it can
    // be returned directly.
    RETURN_IF_FAILED(PairsOfRun(input, *scratch, &pairs, &result->cause));
    // Only the observed side is looked up: in a calibration it stays the same from run to run
    // while the simulated series changes, so its ranks are worth keeping.
    const SeriesDescription* observed = Holding(input.observedDescription, ranks);
    const ObservedRanks* prepared =
        observed && observed->ranks.ready && observed->ranks.pairs == pairs.count() ? &observed->ranks : nullptr;
    // The kernel's own result, holding the cause on failure as in KlingGupta.
    KlingGuptaResult kge;
    // A null prepared tells the kernel to rank the observed side itself. The ranks are usable only
    // when they were made over as many values as there are pairs: ranks over 365 observed values
    // are passed over when gaps in the simulation leave 360 pairs, because every rank could then
    // be different.
    const HRESULT code = kling_gupta_detail::NonParametricOfPairs(pairs, prepared, WeightsOf(input), *scratch, &kge);
    // The same four places as the other forms. Their meaning is not quite the same: here the
    // correlation is that of the ranks, and the variability compares the sorted series.
    return WriteKlingGupta(code, kge, result);
}

// The counterpart of WriteKlingGupta for kernels with a single figure. Paired and Signature both
// end here, so the two families hand over their value, pairs and cause in the same way.
HRESULT WriteFigure(HRESULT code, const PairedFigure& figure, MeasureResult* result)
{
    // As with kge, the kernel leaves its cause in the figure, and this is the only place where it
    // moves to the result. The figure's value is not read on this path.
    if (FAILED(code))
        return Fail(code, &result->cause, figure.cause.text, figure.cause.step);
    // Single figures always go to values[0], the place that valueResult labels.
    result->values[0] = figure.value;
    // Lets a caller see how much of the series the figure rests on: two runs with different gaps
    // are scored over different numbers of pairs.
    result->pairs = figure.pairs;
    return S_OK;
}

// A kernel of analysis/ that fills a PairedFigure, as a type that takes any two value readers.
#define PAIRED_KERNEL(Name, Kernel)                                                       \
    struct Name {                                                                         \
        template <class Observed, class Simulated>                                        \
        HRESULT operator()(Observed& observed, Simulated& simulated, PairedFigure* figure) const \
        {                                                                                 \
            return Kernel(observed, simulated, figure);                                   \
        }                                                                                 \
    };
// The kernels are function templates, and a template that is not yet instantiated cannot be given
// to another one as an argument. Wrapped in a type it can: the table writes
// Paired<RootMeanSquare>, and the call operator is instantiated later for whatever readers
// OverPairs supplies. A new kernel of this shape needs one line here and its entry in the table.
PAIRED_KERNEL(RootMeanSquare, RootMeanSquareError)
PAIRED_KERNEL(MeanAbsolute, MeanAbsoluteError)
PAIRED_KERNEL(Bias, PercentBias)
PAIRED_KERNEL(Agreement, IndexOfAgreement)
#undef PAIRED_KERNEL

template <class Kernel>
HRESULT Paired(const MeasureInput& input, MeasureResult* result)
{
    // Filled through its address inside the lambda and read after it, so it has to be declared
    // outside.
    PairedFigure figure;
    // Kernel{} makes an object without state at each call, which costs nothing. The order of o and
    // s matters: the percent bias would otherwise divide by the simulated sum and turn its sign.
    const HRESULT code = OverPairs(input, [&](auto& o, auto& s) { return Kernel{}(o, s, &figure); });
    // Runs on success and failure alike; WriteFigure decides which part of the figure is taken.
    return WriteFigure(code, figure, result);
}

// A flow duration signature over the pairs of the input's run (PairsOfRun), with the observed
// curve's side from a description where one holds it for these pairs (Figure: the signature's form
// over a run's pairs).
template <HRESULT (*Figure)(const PairSpans&, const ObservedFlowDuration*, ScratchArena&, PairedFigure*)>
HRESULT Signature(const MeasureInput& input, MeasureResult* result)
{
    // Lives as long as the views in pairs, for the reason given in NonParametricKlingGupta, and
    // also lends the kernel its sorting buffer further down.
    ScratchOf scratch(input.scratch);
    // These are the pairs in step order. Sorting happens on copies, so the next measure of the run
    // still finds them in that order.
    PairSpans pairs;
    // The same pairs as any other measure of this run gets, so fhv, flv, fms and kgenp scored one
    // after another share one search.
    RETURN_IF_FAILED(PairsOfRun(input, *scratch, &pairs, &result->cause));
    // The block holds the observed curve's side. No number of pairs is compared here, as is done
    // for the ranks; the figure receives the curve together with the pairs.
    const SeriesDescription* observed = Holding(input.observedDescription, flowDuration);
    // Takes the value, the number of pairs and, on failure, the cause from whichever signature was
    // chosen as the template argument.
    PairedFigure figure;
    // A null curve makes the figure prepare the observed side from the pairs. The arena is the one
    // that the sorting measures of a thread share, one measure at a time, so nothing in it may be
    // expected to survive this call.
    const HRESULT code = Figure(pairs, observed ? &observed->flowDuration : nullptr, scratch->sorting, &figure);
    return WriteFigure(code, figure, result);
}

// The transform is a template argument and thus fixed by the table entry: logarithm, square root
// or inverse. All three share the offset option and the two results, efficiency and offset.
template <FlowTransform Transform>
HRESULT Transformed(const MeasureInput& input, MeasureResult* result)
{
    // Empty means that the kernel derives the offset, a hundredth of the observed mean over the
    // pairs: 0.05 for a mean of 5. That mean is known only once the pairs are read, so it cannot
    // be filled in here.
    std::optional<double> offset;
    // NaN stands for not given. A zero is a given offset and is passed on as such, which matters:
    // a logarithm or an inverse of a zero flow exists only with an offset above zero.
    if (!std::isnan(input.option(0)))
        offset = input.option(0);
    // Carries three things back from the pass: the efficiency, the offset that was really used,
    // and the cause on failure.
    TransformedEfficiencyResult efficiency;
    // Both series get the same offset, whether it was given or derived from the observed side, so
    // that equal flows stay equal after the transform.
    const HRESULT code = OverPairs(input, [&](auto& o, auto& s) {
        return TransformedEfficiency(o, s, Transform, offset, &efficiency);
    });
    // Does the work of WriteFigure by hand, because there are two values to write and the kernel's
    // result is of another type.
    if (FAILED(code))
        return Fail(code, &result->cause, efficiency.cause.text, efficiency.cause.step);
    // Place 0 is the score itself, as for the measures with one value.
    result->values[0] = efficiency.efficiency;
    // The offset in use is reported too. When it was derived from the data a caller has no other
    // way to see it, and needs it to repeat the score with a fixed offset.
    result->values[1] = efficiency.offset;
    // The number of pairs, set on success only, as the other writers do.
    result->pairs = efficiency.pairs;
    return S_OK;
}

// ---- Labels, options and figures that entries share ---------------------------------------------------

constexpr ResultLabel valueResult[] = {{"value"}};
// Same single place as valueResult under another name, for kernels whose value is a percentage of
// the component's own kind. The name is what callers see, so moving an entry from one to the other
// changes its interface though not its number.
constexpr ResultLabel percentResult[] = {{"percent"}};
// The flag marks the element that is a time and not a flow, as it also does in the two tables of
// peak lists. It has to stay on the first element, because CentroidCoordinates writes the time
// there.
constexpr ResultLabel centroidResults[] = {{"time", true}, {"value"}};
// Used by both limbs. The order is that of WriteSlopes, so first means first in time and not
// steeper.
constexpr ResultLabel slopeResults[] = {{"firstSlope"}, {"secondSlope"}};
// Labels a list and not a value: the peak errors have one percentage per pair of peaks, and their
// number is known only after the peaks have been matched.
constexpr ResultLabel percentList[] = {{"percent"}};
// Each label has two names, a plural for the list as a whole and a singular for one element of it.
// The order follows PeakValueList.
constexpr ResultLabel peakValueLists[] = {{"values", false, "value"}, {"times", true, "time"}};
// In the order in which PeakPairList fills the lists. The names say main and second and not
// observed and simulated, because mainIsObserved can exchange the two.
constexpr ResultLabel peakPairLists[] = {
    {"mainValues", false, "main_value"}, {"secondValues", false, "second_value"}, {"mainTimes", true, "main_time"}};
// R names the components as hydroGOF's KGE(out.type = "full") does.
constexpr ResultLabel klingGuptaResults[] = {
    {"efficiency"}, {"correlation", false, "r"}, {"variability", false, "Alpha"}, {"bias", false, "Beta"}};
// Differs from klingGuptaResults only in calling the third component Gamma, the ratio of the
// coefficients of variation. kge_2012 uses it, and so does kgekm, whose default form is 2012.
constexpr ResultLabel kling2012Results[] = {
    {"efficiency"}, {"correlation", false, "r"}, {"variability", false, "Gamma"}, {"bias", false, "Beta"}};
// In the order that Transformed writes: the score, then the offset it was computed with.
constexpr ResultLabel transformedResults[] = {{"efficiency"}, {"offset"}};

// For the non-parametric variant, which has no ddof. The order is what WeightsOf relies on. With
// all three at 1 the efficiency is one minus the plain distance from the ideal point; a weight of
// 0 takes its term out.
constexpr MeasureOption klingGuptaWeights[] = {
    {"sr", 1.0, "the weight of the correlation term, a finite number, zero or more", false, "s"},
    {"sa", 1.0, "the weight of the variability term, a finite number, zero or more", false, "s"},
    {"sb", 1.0, "the weight of the bias term, a finite number, zero or more", false, "s"},
};
// The weights and ddof of the three forms, which share their R function.
constexpr MeasureOption klingGuptaOptions[] = {
    {"sr", 1.0, "the weight of the correlation term, a finite number, zero or more", false, "s"},
    {"sa", 1.0, "the weight of the variability term, a finite number, zero or more", false, "s"},
    {"sb", 1.0, "the weight of the bias term, a finite number, zero or more", false, "s"},
    {"ddof", 0.0, "0: standard deviations over n; 1: over n - 1, as hydroGOF's; only beta_n of the 2021 form "
                  "changes, alpha and gamma being ratios of deviations",
     true},
};
// One table for the three transforms. The NaN default is what makes RunMeasure accept a missing
// offset and Transformed leave it to the kernel; a default of 0 would switch the derived offset
// off.
constexpr MeasureOption transformOffset[] = {
    {"offset", nan, "added to both series before the transform; by default a hundredth of the observed mean over "
                    "the pairs"},
};

// Each figure picks one of the kernel's two values by its index. The code column stands on the
// second only, as both come from one run and share its code. Neither can be sorted, since a
// centroid is a description of a series and has no better end.
constexpr MeasureFigure centroidFigures[] = {
    {.column = "centroid_time", .index = 0, .series = "simulated", .sortable = false},
    {.column = "centroid_value", .index = 1, .series = "simulated", .codeColumn = "centroid_code", .sortable = false},
};
// Two figures of one measure that run on different series, so here each has a code column of its
// own. What is drawn is the length of the list, not its content, and the simulated count shares
// the observed one's cell.
constexpr MeasureFigure peakCountFigures[] = {
    {.column = "observed_peaks", .header = "peaks", .index = 0, .draw = FigureDraw::count, .series = "observed",
     .legend = "peaks observed/simulated", .shownByDefault = true, .codeColumn = "observed_peaks_code",
     .sortable = false},
    {.column = "simulated_peaks", .index = 0, .draw = FigureDraw::count, .series = "simulated",
     .sharesCell = true, .shownByDefault = true, .codeColumn = "simulated_peaks_code", .sortable = false},
};
// A list of errors has to become one number to fit a column. Absolute values keep opposite errors
// from cancelling: -10 and 20 give a mean absolute error of 15 and a largest one of 20, where the
// plain mean would be 5. The code column stands once, on the last figure.
constexpr MeasureFigure peakMagnitudeFigures[] = {
    {.column = "peak_magnitude_error_mean_abs", .header = "|mag|%", .draw = FigureDraw::meanAbs,
     .legend = "|mag|% and |tpk|% mean absolute peak magnitude and time-to-peak errors", .shownByDefault = true},
    {.column = "peak_magnitude_error_max_abs", .draw = FigureDraw::maxAbs, .codeColumn = "peak_magnitude_error_code"},
};
// Built like peakMagnitudeFigures. It has no legend because the text there already explains both
// headers; if that one is removed or reworded, this column loses its explanation.
constexpr MeasureFigure peakTimeFigures[] = {
    {.column = "peak_time_error_mean_abs", .header = "|tpk|%", .draw = FigureDraw::meanAbs, .shownByDefault = true},
    {.column = "peak_time_error_max_abs", .draw = FigureDraw::maxAbs, .codeColumn = "peak_time_error_code"},
};
// The legend on the first figure covers all four slope columns, those of the falling limb
// included. The figures describe the simulated series alone, so they show its shape and not how
// well it fits.
constexpr MeasureFigure risingFigures[] = {
    {.column = "rising_slope_first", .header = "rise1", .index = 0, .series = "simulated",
     .legend = "rise1 rise2 fall1 fall2 the limb slopes of the simulated series", .shownByDefault = true,
     .sortable = false},
    {.column = "rising_slope_second", .header = "rise2", .index = 1, .series = "simulated", .shownByDefault = true,
     .codeColumn = "rising_slope_code", .sortable = false},
};
// The indices are the places that WriteSlopes fills, and the single code column covers both, as
// one kernel run yields the two slopes.
constexpr MeasureFigure fallingFigures[] = {
    {.column = "falling_slope_first", .header = "fall1", .index = 0, .series = "simulated", .shownByDefault = true,
     .sortable = false},
    {.column = "falling_slope_second", .header = "fall2", .index = 1, .series = "simulated", .shownByDefault = true,
     .codeColumn = "falling_slope_code", .sortable = false},
};
// The indices follow WriteKlingGupta: 1 is the correlation, 2 the variability, 3 the bias. The
// last two cannot be sorted, because their best value is 1 and they can miss it on either side:
// 0.8 and 1.2 are equally far off, yet a sorted column would put them at opposite ends.
constexpr MeasureFigure kge2009Figures[] = {
    {.column = "kge_2009", .header = "KGE09", .legend = "KGE09 Kling-Gupta efficiency (2009)"},
    {.column = "kge_2009_r", .index = 1},
    {.column = "kge_2009_alpha", .index = 2, .sortable = false},
    {.column = "kge_2009_beta", .index = 3, .codeColumn = "kge_2009_code", .sortable = false},
};

// ---- HydroErr's further measures: their options, and the H family's entries -------------------------

constexpr MeasureOption naivePeriod[] = {
    {"m", 1.0, "the period of the naive forecast, which takes the observed value m pairs back: a whole number, 1 "
               "or more", true},
};
// With the default of 1 the divisor is the plain mean of 1 and s / o, and H6 equals H3: for o = 2
// and s = 4 the ratio is 2, and (2 - 1) / ((1 + 2) / 2) = 0.667, just as (4 - 2) / 3. Zero is
// excluded because the formula takes the root 1 / k. RunMeasure does not test for it, as it checks
// no ranges.
constexpr MeasureOption powerMeanOrder[] = {
    {"k", 1.0, "the order of the power mean of 1 and s / o that H6 divides by: a finite number other than zero"},
};
// NaN means that the observed mean over the pairs is the reference. Any number given replaces it
// in both measures that use this table, lm_index and d1_p, so the two stay comparable.
constexpr MeasureOption observedReference[] = {
    {"obs_bar_p", nan, "a seasonal or other selected mean of the observed series, in place of the observed mean "
                       "over the pairs"},
};

namespace hydroerr_text {
// Shared by the errors of logarithms and by every entry that RelativeChangeEntry builds, so a
// correction here reaches all of them.
constexpr const char* tornqvist = "Tornqvist, L., Vartia, P. and Vartia, Y. O. (1985), How should relative changes "
                                  "be measured?, The American Statistician 39(1), 43-46";
// The source of the three errors that divide the RMSE by an observed figure: the range, the mean
// and the interquartile range. The component's older nrmse entry does not use it.
constexpr const char* pontius = "Pontius, R. G., Thontteh, O. and Chen, H. (2008), Components of information for "
                                "multiple resolution comparison between maps that share a real variable, "
                                "Environmental and Ecological Statistics 15(2), 111-142";
// For the two Euclidean distances, ed and ned.
constexpr const char* kennard = "Kennard, M. J., Mackay, S. J., Pusey, B. J., Olden, J. D. and Marsh, N. (2010), "
                                "Quantifying uncertainty in estimation of hydrologic metrics for ecohydrological "
                                "studies, River Research and Applications 26(2), 137-156";
// For both symmetric percentage errors. They differ in where the absolute values stand, which
// matters once a flow is negative, but share their source.
constexpr const char* flores = "Flores, B. E. (1986), A pragmatic view of accuracy measurement in forecasting, "
                               "Omega 14(2), 93-98";
// Used by lm_index and d1_p. The entries r2 and nse_mod print the same source from their own
// strings, so an edit here does not reach them.
constexpr const char* legates = "Legates, D. R. and McCabe, G. J. (1999), Evaluating the use of goodness-of-fit "
                                "measures in hydrologic and hydroclimatic model validation, Water Resour. Res. 35(1), "
                                "233-241";
// Used by all four spectral measures.
constexpr const char* robila = "Robila, S. A. and Gershman, A. (2005), Spectral matching accuracy in processing "
                               "hyperspectral data, International Symposium on Signals, Circuits and Systems "
                               "(ISSCS 2005), 163-166";
// Says the opposite of what pbias and the component's own errors say, which take o - s. For o = 10
// and s = 12 these errors are positive, while the percent bias is (10 - 12) / 10 x 100 = -20.
// Every entry whose value keeps the sign of s - o in this family should carry this text.
constexpr const char* errorSign = "positive: the simulation is high (s - o, HydroErr's sign)";
}  // namespace hydroerr_text

// An entry of the H family: its average of H (the mean, mean absolute value or root mean square).
constexpr MeasureEntry RelativeChangeEntry(const char* name, const char* cppName, const char* title,
                                           const char* formula, TermAverage average, MeasureKernel kernel,
                                           const char* peers, std::span<const MeasureOption> options = {})
{
    // Of the three averages only the plain mean can be negative. This one flag therefore decides
    // two fields that must agree: the lowest value and the note on the sign.
    const bool signedMean = average == TermAverage::mean;
    // With a lowest value of 0, equal to the perfect one, DirectionOf answers that lower is
    // better; with minus infinity that test fails, as it must for an error that can be off on both
    // sides. Designated initialisers have to follow the order in which the members are declared,
    // so a new field goes in at its own place and not at the end.
    return {.name = name, .cppName = cppName, .title = title, .formula = formula, .perfect = 0,
            .lowest = signedMean ? -inf : 0.0, .sign = signedMean ? hydroerr_text::errorSign : nullptr,
            .reference = hydroerr_text::tornqvist, .peers = peers, .results = valueResult, .options = options,
            .kernel = kernel};
}
// ---- hydroGOF's gof(): labels and options ----------------------------------------------------------------

constexpr ResultLabel similarityResults[] = {{"efficiency"},
                                             {"correlation", false, "r"},
                                             {"variability", false, "Alpha"},
                                             {"bias", false, "Beta"},
                                             {"similarity", false, "Delta"}};

// A macro because an array cannot be spliced into the initialiser of another one. It expands to
// three options without a trailing comma, so that it can stand first in a list, and it has to
// stand first: the weights are read as the options 0, 1 and 2.
#define KLING_GUPTA_WEIGHTS                                                                       \
    {"sr", 1.0, "the weight of the correlation term, a finite number, zero or more", false, "s"},  \
        {"sa", 1.0, "the weight of the variability term, a finite number, zero or more", false, "s"}, \
        {"sb", 1.0, "the weight of the bias term, a finite number, zero or more", false, "s"}
// Takes the default year as its argument, since the measures differ in it: 2012 for kgekm, 2009
// for the others. The option is marked whole, so RunMeasure refuses 2009.5, while a whole number
// that names no form is left to the kernel. Its place varies: it follows the weights directly
// except in jdkgeOptions.
#define KLING_GUPTA_FORM(year)                                                                     \
    {"form", year, "the form: 2009 (alpha), 2012 (gamma, the ratio of the coefficients of variation) or 2021 " \
                   "(beta_n over the sample standard deviation); hydroGOF's method",                     \
     true}
// Shared by nse_mod and dmod. At 1 the differences count in proportion to their size; at 2 they
// are squared, and the formula of nse_mod becomes that of nse. It is not marked whole, so 0.5 or
// 1.5 are allowed.
constexpr MeasureOption exponentOne[] = {{"j", 1.0, "the exponent of the absolute differences, a positive number"}};
// A choice written as a number, since options are doubles. For an RMSE of 2, an observed deviation
// of 4 and an observed range of 16, norm 1 gives 50 and norm 2 gives 12.5, so figures made with
// different norms cannot be compared.
constexpr MeasureOption nrmseNorm[] = {
    {"norm", 1.0, "what RMSE is divided by: 1, the observed sample standard deviation (hydroGOF's norm \"sd\"), or 2, "
                  "the observed range, max - min (its \"maxmin\")",
     true},
};
constexpr MeasureOption wsnseOptions[] = {
    {"j", 2.0, "the exponent of the absolute differences, a positive number"},
    {"lambda", 0.95, "the weight of the high flows, from 0 to 1; the low flows weigh 1 - lambda"},
    {"lq_thr", 0.6, "the low flows: at or below the observed (1 - lq_thr) quantile", false, "lQ.thr"},
    {"hq_thr", 0.1, "the high flows: at or above the observed (1 - hq_thr) quantile; not above lq_thr", false,
     "hQ.thr"},
};
// Two switches. use_abs matters only for a slope below -1: with R2 = 0.4 and b = -2 the default
// finds b <= 1 and gives 2 x 0.4 = 0.8, while use_abs = 1 finds |b| above 1 and gives 0.4 / 2 =
// 0.2. pearson chooses the R2 that is weighted, and only the squared correlation cannot be
// negative.
constexpr MeasureOption br2Options[] = {
    {"use_abs", 0.0, "0: R2 |b| where b <= 1, as hydroGOF by default; 1: where |b| <= 1", true, "use.abs"},
    {"pearson", 0.0, "0: R2 = 1 - SSE / SST, as hydroGOF's R2 and br2; 1: R2 = r^2, the squared correlation (Krause "
                     "et al. 2005)",
     true},
};
// The weights take places 0 to 2, the form 3 and epsilon 4. The default of epsilon follows the
// data: an observed mean of 50 gives 0.5. It applies to the inverted flows only, so it affects one
// of the two efficiencies that are averaged.
constexpr MeasureOption kgelfOptions[] = {
    KLING_GUPTA_WEIGHTS, KLING_GUPTA_FORM(2009.0),
    {"epsilon", nan, "added to both series before they are inverted, finite, zero or more; by default a hundredth "
                     "of the observed mean over the pairs", false, "epsilon.value"},
};
// The same options as the start of kgelfOptions, with the later form as the default. Its labels
// are those of the 2012 form, whichever year is asked for.
constexpr MeasureOption kgekmOptions[] = {KLING_GUPTA_WEIGHTS, KLING_GUPTA_FORM(2012.0)};
// The fourth weight pushes the form to place 4, epsilon to 5 and bins to 6, one further than in
// the other tables, so the places cannot be carried over. By default 1000 pairs make ceil(9.97) +
// 1 = 11 bins, and a smallest positive flow of 0.02 gives an epsilon of 1e-6, since a tenth of the
// flow, 0.002, is larger.
constexpr MeasureOption jdkgeOptions[] = {
    KLING_GUPTA_WEIGHTS,
    {"sd", 1.0, "the weight of the distribution term delta, a finite number, zero or more (hydroGOF's fourth s)"},
    KLING_GUPTA_FORM(2009.0),
    {"epsilon", nan, "added to both series before their logarithms, finite, zero or more; by default "
                     "min(1e-6, a tenth of the smallest positive flow)", false, "epsilon.value"},
    {"bins", nan, "the histograms' number of bins; by default Sturges' ceil(log2 n) + 1", true, "nbins"},
};
// The month comes last, at place 4. Being whole is checked by RunMeasure; the range from 1 to 12
// is not, so a 13 gets as far as the kernel.
constexpr MeasureOption skgeOptions[] = {
    KLING_GUPTA_WEIGHTS, KLING_GUPTA_FORM(2009.0),
    {"start_month", 1.0, "the month that starts the (hydrological) year, 1 to 12", true, "start.month"},
};
// The option of apfb alone. Where a year starts decides which year a peak belongs to: with a start
// in October, a flood in November and one in the following March compete for the same annual
// maximum, while with January they count in two years.
constexpr MeasureOption startMonth[] = {
    {"start_month", 1.0, "the month that starts the (hydrological) year, 1 to 12", true, "start.month"},
};
// Here prob is a quantile, not an exceedance probability as in the tables of wsnse and pbiasfdc:
// 0.9 keeps the highest tenth of the observed pairs, which those would write as 0.1.
constexpr MeasureOption hfbOptions[] = {
    {"prob", 0.9, "the high flows: at or above this quantile of the observed pairs, from 0 to 1"},
    {"start_month", 1.0, "the month that starts the (hydrological) year, 1 to 12", true, "start.month"},
};
constexpr MeasureOption pbiasfdcOptions[] = {
    {"lq_thr", 0.7, "the exceedance probability of the segment's low end, from 0 to 1", false, "lQ.thr"},
    {"hq_thr", 0.2, "the exceedance probability of the segment's high end, below lq_thr", false, "hQ.thr"},
};
// A count of steps, whose default depends on the time axis: the window covers 5 x 365 = 1825 days,
// so weekly series get a far shorter one in steps than daily series. The NaN passes RunMeasure's
// test for whole numbers, which leaves NaN out.
constexpr MeasureOption pmrOptions[] = {
    {"k", nan, "the window, in steps; by default the steps within five years of 365 days from the first time",
     true},
};
#undef KLING_GUPTA_FORM
#undef KLING_GUPTA_WEIGHTS

// The source of four entries: nse_rel, dmod, drel and br2. It stands apart from hydroerr_text
// because those entries belong to the block of hydroGOF's measures.
constexpr const char* krause2005 =
    "Krause, P., Boyle, D. P. and Base, F. (2005), Comparison of different efficiency criteria for hydrological "
    "model assessment, Adv. Geosci. 5, 89-97";

// ---- The table --------------------------------------------------------------------------------------------

const MeasureEntry measureEntries[] = {
    // The component's measures (Ioskelan): every step of the observed series.
    {.name = "nse", .column = "efficiency", .aliases = "efficiency", .cppName = "CoefficientOfEfficiency",
     .rName = "NSE", .header = "NSE", .title = "Nash-Sutcliffe efficiency",
     .formula = "1 - sum (o - s)^2 / sum (o - mean o)^2", .perfect = 1, .highest = 1,
     .reference = "Nash, J. E. and Sutcliffe, J. V. (1970), River flow forecasting through conceptual models part I, "
                  "J. Hydrol. 10(3), 282-290",
     .peers = "HydroErr nse and hydroGOF NSE give the same value", .steps = StepRule::everyStep, .blocks = mean,
     .results = valueResult, .kernel = Efficiency, .shownByDefault = true, .legend = "NSE efficiency",
     .boxLabel = "NSE"},
    {.name = "r2", .column = "determination", .aliases = "determination", .cppName = "CoefficientOfDetermination",
     .rName = "r2", .header = "r2", .title = "coefficient of determination",
     .formula = "r^2, the square of Pearson's correlation of o and s", .perfect = 1, .lowest = 0, .highest = 1,
     .reference = "Legates, D. R. and McCabe, G. J. (1999), Evaluating the use of goodness-of-fit measures in "
                  "hydrologic and hydroclimatic model validation, Water Resour. Res. 35(1), 233-241",
     .peers = "HydroErr r_squared gives the same value; hydroGOF's R2 is not this but 1 - SSE / SST, the "
              "efficiency (nse, NSE in R), and its br2 takes either (br2's option pearson)",
     .steps = StepRule::everyStep,
     .results = valueResult, .kernel = Determination, .shownByDefault = true, .legend = "r2 determination",
     .boxLabel = "r\u00B2"},
    {.name = "volume_error", .cppName = "FitMeasureForVolume", .rName = "VolumeError", .header = "vol%",
     .title = "volume error", .formula = "(Vo - Vs) / Vo x 100, volumes by the trapezoid rule over time",
     .unit = measure_unit::percent, .perfect = 0,
     .sign = "positive: the simulation holds too little water", .peers = "this component's own",
     .steps = StepRule::everyStep, .readsTimes = true, .results = percentResult, .kernel = Volume,
     .shownByDefault = true, .legend = "vol% volume error", .boxLabel = "volume error"},
    {.name = "centroid_time_error", .cppName = "FitMeasureForTimeToCentroid", .rName = "CentroidTimeError",
     .header = "ctr%", .title = "time-to-centroid error",
     .formula = "(To - Ts) / (To - t1) x 100, To and Ts the centroid times, t1 the first time",
     .unit = measure_unit::percent, .perfect = 0, .sign = "positive: the simulated centroid comes early",
     .peers = "this component's own", .steps = StepRule::everyStep, .readsTimes = true, .blocks = centroid,
     .results = percentResult, .kernel = CentroidTimeError, .shownByDefault = true,
     .legend = "ctr% time-to-centroid error", .boxLabel = "centroid timing error"},
    {.name = "centroid", .cppName = "CentroidCoordinatesForTS", .rName = "Centroid",
     .title = "centroid of the hydrograph",
     .formula = "the area above the series' minimum: time = sum dt t (v - m) / A, value = sum dt (v^2 - m^2) / (2 A)",
     .unit = measure_unit::time, .peers = "this component's own", .reads = MeasureReads::series,
     .steps = StepRule::everyStep, .readsTimes = true, .blocks = centroid, .results = centroidResults,
     .kernel = CentroidCoordinates, .figures = centroidFigures},
    {.name = "peak_values", .cppName = "PeakValues", .rName = "Peaks", .title = "peaks",
     .formula = "one peak per excursion above max_threshold, between the first rise above and the last fall below "
                "min_threshold: its value and time",
     .unit = measure_unit::value, .peers = "this component's own", .reads = MeasureReads::series,
     .steps = StepRule::everyStep, .readsTimes = true, .needsLevels = true, .blocks = crossings | peaks,
     .lists = peakValueLists, .kernel = PeakValueList, .figures = peakCountFigures},
    {.name = "peak_magnitude_errors", .cppName = "FitMeasureForMagnitudeOfPeak", .rName = "PeakMagnitudeErrors",
     .title = "peak magnitude errors",
     .formula = "per peak of the main series and the other series' peak nearest in time, (Qo - Qs) / Qo x 100",
     .unit = measure_unit::percent, .perfect = 0, .sign = "positive: the simulated peak is lower",
     .peers = "this component's own", .steps = StepRule::everyStep, .readsTimes = true, .needsLevels = true,
     .blocks = crossings | peaks, .lists = percentList, .kernel = PeakMagnitudeFit, .figures = peakMagnitudeFigures},
    {.name = "peak_time_errors", .cppName = "FitMeasureForTimeToPeak", .rName = "PeakTimeErrors",
     .title = "time-to-peak errors",
     .formula = "per pair of peaks, (To - Ts) / (To - t1) x 100 of their times, t1 the first time",
     .unit = measure_unit::percent, .perfect = 0, .sign = "positive: the simulated peak comes early",
     .peers = "this component's own", .steps = StepRule::everyStep, .readsTimes = true, .needsLevels = true,
     .blocks = crossings | peaks, .lists = percentList, .kernel = PeakTimeFit, .figures = peakTimeFigures},
    {.name = "peak_pairs", .cppName = "PeakValuePairs", .rName = "PeakPairs", .title = "matched peak pairs",
     .formula = "each peak of the main series beside the other series' peak nearest in time: both values and the "
                "main peak's time",
     .unit = measure_unit::value, .peers = "this component's own", .steps = StepRule::everyStep,
     .readsTimes = true, .needsLevels = true, .blocks = crossings | peaks, .lists = peakPairLists,
     .kernel = PeakPairList, .figureless = true},
    {.name = "rising_limb_slopes", .cppName = "SlopeOfTSRisingLimb", .rName = "RisingLimbSlopes",
     .title = "rising limb slopes",
     .formula = "before the first peak: from the foot (the first rise through min_threshold) to a third of the "
                "peak's height above it, and from a third to two thirds",
     .unit = measure_unit::slope, .sign = "positive", .peers = "this component's own",
     .reads = MeasureReads::series, .steps = StepRule::everyStep, .readsTimes = true, .needsLevels = true,
     .blocks = crossings | peaks, .results = slopeResults, .kernel = RisingSlopes, .figures = risingFigures},
    {.name = "falling_limb_slopes", .cppName = "SlopeOfTSFallingLimb", .rName = "FallingLimbSlopes",
     .title = "falling limb slopes",
     .formula = "after the last peak: from two thirds to a third of its height above the foot (the last fall "
                "through min_threshold), and from a third down to the foot",
     .unit = measure_unit::slope, .sign = "negative", .peers = "this component's own",
     .reads = MeasureReads::series, .steps = StepRule::everyStep, .readsTimes = true, .needsLevels = true,
     .blocks = crossings | laterPeaks, .results = slopeResults, .kernel = FallingSlopes, .figures = fallingFigures},

    // The calibration measures (Ioskelan2): over the pairs.
    {.name = "kge_2009", .aliases = "kling_gupta_2009", .cppName = "KlingGupta2009", .rName = "KGE",
     .header = "KGE09", .title = "Kling-Gupta efficiency (2009)",
     .formula = "1 - sqrt((sr (r - 1))^2 + (sa (alpha - 1))^2 + (sb (beta - 1))^2), alpha = sd s / sd o, "
                "beta = mean s / mean o, population standard deviations",
     .perfect = 1, .highest = 1,
     .reference = "Gupta, H. V., Kling, H., Yilmaz, K. K. and Martinez, G. F. (2009), Decomposition of the mean "
                  "squared error and NSE performance criteria, J. Hydrol. 377, 80-91",
     .peers = "HydroErr kge_2009 and hydroGOF KGE(method = \"2009\") give the same value",
     .results = klingGuptaResults, .options = klingGuptaOptions, .kernel = KlingGupta<KlingGuptaForm::gupta2009>,
     .figures = kge2009Figures, .boxLabel = "KGE 2009", .r = {.method = "2009"}},
    {.name = "kge_2012", .aliases = "kge kling_gupta_2012", .cppName = "KlingGupta2012", .rName = "KGE",
     .header = "KGE", .title = "Kling-Gupta efficiency (2012)",
     .formula = "as kge_2009 with gamma = (sd s / mean s) / (sd o / mean o) in place of alpha", .perfect = 1,
     .highest = 1,
     .reference = "Kling, H., Fuchs, M. and Paulin, M. (2012), Runoff conditions in the upper Danube basin under an "
                  "ensemble of climate change scenarios, J. Hydrol. 424-425, 264-277",
     .peers = "HydroErr kge_2012 and hydroGOF KGE(method = \"2012\") give the same value",
     .results = kling2012Results, .options = klingGuptaOptions, .kernel = KlingGupta<KlingGuptaForm::kling2012>,
     .shownByDefault = true, .legend = "KGE Kling-Gupta efficiency (2012)", .boxLabel = "KGE 2012",
     .r = {.method = "2012"}},
    {.name = "kge_2021", .aliases = "kling_gupta_2021", .cppName = "KlingGupta2021", .rName = "KGE",
     .header = "KGE21", .title = "Kling-Gupta efficiency (2021)",
     .formula = "as kge_2009 with beta_n = (mean s - mean o) / sd o in place of beta - 1", .perfect = 1, .highest = 1,
     .sign = "beta_n over the population standard deviation (divided by n) by default; ddof 1 divides by n - 1",
     .reference = "Tang, G., Clark, M. P. and Papalexiou, S. M. (2021), SC-earth: a station-based serially complete "
                  "earth dataset from 1950 to 2019, J. Climate 34, 6493-6511",
     .peers = "hydroGOF KGE(method = \"2021\") divides beta_n by the sample standard deviation and agrees with "
              "ddof = 1",
     .results = klingGuptaResults, .options = klingGuptaOptions, .kernel = KlingGupta<KlingGuptaForm::tang2021>,
     .legend = "KGE21 Kling-Gupta efficiency (2021)", .boxLabel = "KGE 2021", .r = {.method = "2021"}},
    {.name = "kgenp", .column = "kge_np", .aliases = "kling_gupta_nonparametric", .cppName = "NonParametricKlingGupta",
     .rName = "KGEnp", .header = "KGEnp", .title = "non-parametric Kling-Gupta efficiency",
     .formula = "as kge_2009 with Spearman's r (ties share their average rank), alpha = 1 - sum |s(k) / (n mean s) "
                "- o(k) / (n mean o)| / 2 over the sorted series",
     .perfect = 1, .highest = 1,
     .reference = "Pool, S., Vis, M. and Seibert, J. (2018), Evaluating model performance: towards a non-parametric "
                  "variant of the Kling-Gupta efficiency, Hydrol. Sci. J. 63(13-14), 1941-1953",
     .peers = "hydroGOF KGEnp gives the same value; hydroeval kgenp breaks tied ranks by position and agrees only "
              "without ties",
     .blocks = ranks, .results = klingGuptaResults, .options = klingGuptaWeights, .kernel = NonParametricKlingGupta,
     .legend = "KGEnp non-parametric Kling-Gupta efficiency", .boxLabel = "non-parametric KGE"},
    {.name = "rmse", .cppName = "RootMeanSquareError", .rName = "rmse", .header = "RMSE",
     .title = "root mean square error", .formula = "sqrt(sum (o - s)^2 / n)", .unit = measure_unit::value,
     .perfect = 0, .lowest = 0, .peers = "HydroErr rmse and hydroGOF rmse give the same value",
     .results = valueResult, .kernel = Paired<RootMeanSquare>, .shownByDefault = true,
     .legend = "RMSE root mean square error", .r = {.gofRow = "RMSE"}},
    {.name = "mae", .cppName = "MeanAbsoluteError", .rName = "mae", .header = "MAE", .title = "mean absolute error",
     .formula = "sum |o - s| / n", .unit = measure_unit::value, .perfect = 0, .lowest = 0,
     .peers = "HydroErr mae and hydroGOF mae give the same value", .results = valueResult,
     .kernel = Paired<MeanAbsolute>, .legend = "MAE mean absolute error", .r = {.gofRow = "MAE"}},
    {.name = "pbias", .aliases = "percent_bias", .cppName = "PercentBias", .rName = "pbias", .header = "PBIAS%",
     .title = "percent bias", .formula = "sum (o - s) / sum o x 100", .unit = measure_unit::percent, .perfect = 0,
     .sign = "positive: the simulation holds too little water (hydroGOF's pbias and spotpy's pbias have the "
             "opposite sign)",
     .peers = "hydroGOF pbias with the sign turned (hydroGOF rounds to one decimal by default)",
     .results = valueResult, .kernel = Paired<Bias>, .shownByDefault = true,
     .legend = "PBIAS% percent bias (above 0: the simulation holds too little water, as with vol%; hydroGOF's pbias "
               "has the opposite sign)",
     .boxLabel = "percent bias", .r = {.gofRow = "PBIAS %", .decimals = 1}},
    {.name = "d", .column = "index_of_agreement", .aliases = "index_of_agreement", .cppName = "IndexOfAgreement",
     .rName = "d", .header = "d", .title = "index of agreement",
     .formula = "1 - sum (o - s)^2 / sum (|s - mean o| + |o - mean o|)^2", .perfect = 1, .lowest = 0, .highest = 1,
     .reference = "Willmott, C. J. (1981), On the validation of models, Phys. Geogr. 2(2), 184-194",
     .peers = "HydroErr d and hydroGOF d give the same value", .results = valueResult,
     .kernel = Paired<Agreement>, .legend = "d index of agreement"},
    {.name = "log_efficiency", .cppName = "LogarithmicEfficiency", .rName = "logNSE", .header = "logNSE",
     .title = "efficiency of the log flows",
     .formula = "NSE of log(o + offset) against log(s + offset)", .perfect = 1, .highest = 1,
     .reference = "Pushpalatha, R., Perrin, C., Le Moine, N. and Andreassian, V. (2012), A review of efficiency "
                  "criteria suitable for evaluating low-flow simulations, J. Hydrol. 420-421, 171-182",
     .peers = "hydroGOF NSE(FUN = log, epsilon.type = \"Pushpalatha2012\") gives the same value",
     .results = transformedResults, .options = transformOffset, .kernel = Transformed<FlowTransform::logarithm>,
     .legend = "logNSE efficiency of the log flows"},
    {.name = "fhv", .column = "high_flow_volume_bias", .aliases = "high_flow_bias",
     .cppName = "FitMeasureForHighFlowVolume", .rName = "FHV", .header = "FHV%",
     .title = "high-flow volume bias of the flow duration curve",
     .formula = "the H = round(0.02 n) highest flows of each sorted series: (sum Qo - sum Qs) / sum Qo x 100",
     .unit = measure_unit::percent, .perfect = 0, .sign = "positive: the simulated peaks are too low",
     .reference = "Yilmaz, K. K., Gupta, H. V. and Wagener, T. (2008), A process-based diagnostic approach to model "
                  "evaluation, Water Resour. Res. 44, W09417",
     .peers = "Yilmaz et al.'s %BiasFHV and neuralhydrology fdc_fhv with the sign turned", .blocks = flowDuration,
     .results = valueResult,
     .kernel = Signature<HighFlowVolumeBiasOfPairs>,
     .legend = "FHV% flow-duration high-flow volume bias"},
    {.name = "flv", .column = "low_flow_volume_bias", .aliases = "low_flow_bias",
     .cppName = "FitMeasureForLowFlowVolume", .rName = "FLV", .header = "FLV%",
     .title = "low-flow volume bias of the flow duration curve",
     .formula = "the L = round(0.3 n) lowest flows in log space, QL = sum (log q - log q_min): (QLo - QLs) / QLo x 100",
     .unit = measure_unit::percent, .perfect = 0,
     .reference = "Yilmaz, K. K., Gupta, H. V. and Wagener, T. (2008), A process-based diagnostic approach to model "
                  "evaluation, Water Resour. Res. 44, W09417",
     .peers = "Yilmaz et al.'s %BiasFLV and neuralhydrology fdc_flv give the same value", .blocks = flowDuration,
     .results = valueResult,
     .kernel = Signature<LowFlowVolumeBiasOfPairs>,
     .legend = "FLV% low-flow volume bias"},
    {.name = "fms", .column = "mid_segment_slope_bias", .aliases = "mid_segment_slope_bias",
     .cppName = "FitMeasureForMidSegmentSlope", .rName = "FMS", .header = "FMS%",
     .title = "mid-segment slope bias of the flow duration curve",
     .formula = "the slope log q(m1) - log q(m2) of each sorted curve, m1 = round(0.2 n) + 1, m2 = round(0.7 n) + 1: "
                "(So - Ss) / So x 100",
     .unit = measure_unit::percent, .perfect = 0, .sign = "positive: the simulated curve is too flat",
     .reference = "Yilmaz, K. K., Gupta, H. V. and Wagener, T. (2008), A process-based diagnostic approach to model "
                  "evaluation, Water Resour. Res. 44, W09417",
     .peers = "Yilmaz et al.'s %BiasFMS and neuralhydrology fdc_fms with the sign turned", .blocks = flowDuration,
     .results = valueResult,
     .kernel = Signature<MidSegmentSlopeBiasOfPairs>,
     .legend = "FMS% mid-segment slope bias"},
    {.name = "sqrt_efficiency", .cppName = "SquareRootEfficiency", .title = "efficiency of the square roots of flows",
     .formula = "NSE of sqrt(o + offset) against sqrt(s + offset)", .perfect = 1, .highest = 1,
     .peers = "hydroGOF NSE(FUN = sqrt, epsilon.type = \"Pushpalatha2012\") gives the same value",
     .results = transformedResults, .options = transformOffset, .kernel = Transformed<FlowTransform::squareRoot>},
    {.name = "inverse_efficiency", .cppName = "InverseEfficiency", .title = "efficiency of the inverse flows",
     .formula = "NSE of 1 / (o + offset) against 1 / (s + offset)", .perfect = 1, .highest = 1,
     .peers = "hydroGOF NSE(FUN = function(x) 1 / x, epsilon.type = \"Pushpalatha2012\") gives the same value",
     .results = transformedResults, .options = transformOffset, .kernel = Transformed<FlowTransform::inverse>},

    // hydroGOF's gof(), beyond the measures above.
    {.name = "me", .cppName = "MeanError", .rName = "me", .header = "ME", .title = "mean error",
     .formula = "sum (s - o) / n", .unit = measure_unit::value, .perfect = 0,
     .sign = "positive: the simulation is too high (s - o, the sign of both peers; pbias takes o - s)",
     .peers = "HydroErr me and hydroGOF me give the same value", .results = valueResult, .kernel = MeanError, .r = {.gofRow = "ME"}},
    {.name = "mse", .cppName = "MeanSquareError", .rName = "mse", .header = "MSE", .title = "mean square error",
     .formula = "sum (s - o)^2 / n", .unit = measure_unit::valueSquared, .perfect = 0, .lowest = 0,
     .peers = "HydroErr mse and hydroGOF mse give the same value", .results = valueResult,
     .kernel = MeanSquareError, .r = {.gofRow = "MSE"}},
    {.name = "ubrmse", .cppName = "UnbiasedRootMeanSquareError", .rName = "ubRMSE", .header = "ubRMSE",
     .title = "unbiased root mean square error",
     .formula = "sqrt(sum ((s - o) - ME)^2 / n) = sqrt(RMSE^2 - ME^2)", .unit = measure_unit::value, .perfect = 0,
     .lowest = 0,
     .reference = "Entekhabi, D., Reichle, R. H., Koster, R. D. and Crow, W. T. (2010), Performance metrics for soil "
                  "moisture retrievals and application requirements, J. Hydrometeorol. 11(3), 832-840",
     .peers = "hydroGOF ubRMSE gives the same value", .results = valueResult, .kernel = UnbiasedRootMeanSquareError, .r = {.gofRow = "ubRMSE"}},
    {.name = "nrmse", .cppName = "NormalisedRootMeanSquareError", .rName = "nrmse", .header = "NRMSE%",
     .title = "normalised root mean square error",
     .formula = "100 RMSE / sd o (norm 1) or 100 RMSE / (max o - min o) (norm 2), sd the sample standard deviation",
     .unit = measure_unit::percent, .perfect = 0, .lowest = 0,
     .sign = "unrounded (hydroGOF's nrmse rounds to one decimal by default)",
     .peers = "hydroGOF nrmse(norm = \"sd\") and, with norm 2, nrmse(norm = \"maxmin\") give the same value, rounded "
              "there to one decimal",
     .results = valueResult, .options = nrmseNorm, .kernel = NormalisedRootMeanSquareError, .r = {.gofRow = "NRMSE %", .decimals = 1}},
    {.name = "rsr", .cppName = "RmseStandardDeviationRatio", .rName = "rsr", .header = "RSR",
     .title = "ratio of the RMSE to the observed standard deviation",
     .formula = "RMSE / sd o, sd the sample standard deviation (n - 1)", .perfect = 0, .lowest = 0,
     .sign = "the sample standard deviation, as R's sd (population deviations give sqrt(1 - NSE))",
     .reference = "Moriasi, D. N. et al. (2007), Model evaluation guidelines for systematic quantification of "
                  "accuracy in watershed simulations, Trans. ASABE 50(3), 885-900",
     .peers = "hydroGOF rsr gives the same value", .results = valueResult, .kernel = RmseStandardDeviationRatio, .r = {.gofRow = "RSR"}},
    {.name = "rsd", .cppName = "StandardDeviationRatio", .rName = "rSD", .header = "rSD",
     .title = "ratio of the standard deviations", .formula = "sd s / sd o", .perfect = 1, .lowest = 0,
     .peers = "hydroGOF rSD gives the same value", .results = valueResult, .kernel = StandardDeviationRatio, .r = {.gofRow = "rSD"}},
    {.name = "nse_mod", .aliases = "mnse", .cppName = "ModifiedEfficiency", .rName = "mNSE", .header = "mNSE",
     .title = "modified Nash-Sutcliffe efficiency", .formula = "1 - sum |s - o|^j / sum |o - mean o|^j, j = 1",
     .perfect = 1, .highest = 1,
     .reference = "Legates, D. R. and McCabe, G. J. (1999), Evaluating the use of goodness-of-fit measures in "
                  "hydrologic and hydroclimatic model validation, Water Resour. Res. 35(1), 233-241",
     .peers = "HydroErr nse_mod and hydroGOF mNSE give the same value", .results = valueResult,
     .options = exponentOne, .kernel = ModifiedEfficiency, .r = {.gofRow = "mNSE"}},
    {.name = "nse_rel", .aliases = "rnse", .cppName = "RelativeEfficiency", .rName = "rNSE", .header = "rNSE",
     .title = "relative Nash-Sutcliffe efficiency",
     .formula = "1 - sum ((s - o) / o)^2 / sum ((o - mean o) / mean o)^2", .perfect = 1, .highest = 1,
     .reference = krause2005, .peers = "HydroErr nse_rel and hydroGOF rNSE give the same value",
     .results = valueResult, .kernel = RelativeEfficiency, .r = {.gofRow = "rNSE"}},
    {.name = "wnse", .cppName = "WeightedEfficiency", .rName = "wNSE", .header = "wNSE",
     .title = "weighted Nash-Sutcliffe efficiency", .formula = "1 - sum o (s - o)^2 / sum o (o - mean o)^2",
     .perfect = 1, .highest = 1,
     .reference = "Hundecha, Y. and Bardossy, A. (2004), Modeling of the effect of land use changes on the runoff "
                  "generation of a river basin through parameter regionalization of a watershed model, J. Hydrol. "
                  "292, 281-295",
     .peers = "hydroGOF wNSE gives the same value", .results = valueResult, .kernel = WeightedEfficiency, .r = {.gofRow = "wNSE"}},
    {.name = "wsnse", .cppName = "WeightedSeasonalEfficiency", .rName = "wsNSE", .header = "wsNSE",
     .title = "weighted seasonal Nash-Sutcliffe efficiency",
     .formula = "1 - sum w |s - o|^j / sum w |o - mean o|^j, w = 1 - lambda at or below the observed (1 - lq_thr) "
                "quantile, lambda at or above the (1 - hq_thr) quantile, linear in o between",
     .perfect = 1, .highest = 1, .sign = "quantiles of the observed pairs as R's type 7 (numpy's default)",
     .reference = "Zambrano-Bigiarini, M. and Bellin, A. (2012), Comparing goodness-of-fit measures for calibration "
                  "of models focused on extreme events, EGU General Assembly, EGU2012-11549-1",
     .peers = "hydroGOF wsNSE, as its manual defines the weights", .results = valueResult,
     .options = wsnseOptions, .kernel = WeightedSeasonalEfficiency, .r = {.gofRow = "wsNSE"}},
    {.name = "dr", .cppName = "RefinedIndexOfAgreement", .rName = "dr", .header = "dr",
     .title = "refined index of agreement",
     .formula = "1 - A / B where A <= B, else B / A - 1; A = sum |s - o|, B = 2 sum |o - mean o|", .perfect = 1,
     .lowest = -1, .highest = 1,
     .reference = "Willmott, C. J., Robeson, S. M. and Matsuura, K. (2012), A refined index of model performance, "
                  "Int. J. Climatol. 32(13), 2088-2094",
     .peers = "HydroErr dr and hydroGOF dr give the same value (hydroGOF's manual prints 1 - B / A for A > B, "
              "Willmott's B / A - 1 is taken)",
     .results = valueResult, .kernel = RefinedIndexOfAgreement, .r = {.gofRow = "dr"}},
    {.name = "dmod", .aliases = "md d1", .cppName = "ModifiedIndexOfAgreement", .rName = "md", .header = "md",
     .title = "modified index of agreement",
     .formula = "1 - sum |s - o|^j / sum (|s - mean o| + |o - mean o|)^j, j = 1", .perfect = 1, .lowest = 0,
     .highest = 1, .reference = krause2005,
     .peers = "HydroErr dmod (and d1, its j = 1) and hydroGOF md give the same value", .results = valueResult,
     .options = exponentOne, .kernel = ModifiedIndexOfAgreement, .r = {.gofRow = "md"}},
    {.name = "drel", .aliases = "rd", .cppName = "RelativeIndexOfAgreement", .rName = "rd", .header = "rd",
     .title = "relative index of agreement",
     .formula = "1 - sum ((s - o) / o)^2 / sum ((|s - mean o| + |o - mean o|) / mean o)^2", .perfect = 1,
     .lowest = 0, .highest = 1, .reference = krause2005,
     .peers = "HydroErr drel and hydroGOF rd give the same value", .results = valueResult,
     .kernel = RelativeIndexOfAgreement, .r = {.gofRow = "rd"}},
    {.name = "cp", .cppName = "CoefficientOfPersistence", .rName = "cp", .header = "cp",
     .title = "coefficient of persistence",
     .formula = "1 - sum (s(k) - o(k))^2 / sum (o(k) - o(k - 1))^2 over the pairs from the second on", .perfect = 1,
     .highest = 1, .sign = "each pair's predecessor is the pair before it, as hydroGOF takes the series without its "
                           "missing steps",
     .reference = "Kitanidis, P. K. and Bras, R. L. (1980), Real-time forecasting with a conceptual hydrologic "
                  "model 2. Applications and results, Water Resour. Res. 16(6), 1034-1044",
     .peers = "hydroGOF cp gives the same value", .results = valueResult, .kernel = CoefficientOfPersistence, .r = {.gofRow = "cp"}},
    {.name = "pearson_r", .aliases = "r", .cppName = "PearsonCorrelation", .rName = "rPearson", .header = "r",
     .title = "Pearson's correlation",
     .formula = "sum (o - mean o)(s - mean s) / sqrt(sum (o - mean o)^2 sum (s - mean s)^2)", .perfect = 1,
     .lowest = -1, .highest = 1, .peers = "HydroErr pearson_r and hydroGOF rPearson give the same value",
     .results = valueResult, .kernel = PearsonCorrelationOfPairs, .r = {.gofRow = "r"}},
    {.name = "br2", .cppName = "WeightedDetermination", .rName = "br2", .header = "bR2",
     .title = "coefficient of determination weighted by the slope",
     .formula = "|b| R2 where b <= 1, else R2 / |b|; R2 = 1 - sum (s - o)^2 / sum (o - mean o)^2, b = sum o s / "
                "sum o^2, the slope through the origin",
     .perfect = 1, .highest = 1,
     .sign = "R2 as hydroGOF's tests compute it (1 - SSE / SST); pearson = 1 takes r^2 instead, as Krause et al. and "
             "hydroGOF's manual examples; b <= 1 by default, |b| <= 1 with use_abs = 1",
     .reference = krause2005,
     .peers = "hydroGOF br2 gives the same value (its tests); with pearson = 1, the values of its manual's examples",
     .results = valueResult, .options = br2Options, .kernel = WeightedDetermination, .r = {.gofRow = "bR2"}},
    {.name = "ve", .cppName = "VolumetricEfficiency", .rName = "VE", .header = "VE", .title = "volumetric efficiency",
     .formula = "1 - sum |s - o| / sum o", .perfect = 1, .highest = 1,
     .reference = "Criss, R. E. and Winston, W. E. (2008), Do Nash values have value? Discussion and alternate "
                  "proposals, Hydrol. Process. 22, 2723-2725",
     .peers = "HydroErr ve and hydroGOF VE give the same value", .results = valueResult,
     .kernel = VolumetricEfficiency, .r = {.gofRow = "VE"}},
    {.name = "kgelf", .cppName = "LowFlowKlingGupta", .rName = "KGElf", .header = "KGElf",
     .title = "Kling-Gupta efficiency for low flows",
     .formula = "(KGE(o, s) + KGE(1 / (o + eps), 1 / (s + eps))) / 2, eps = mean o / 100", .perfect = 1,
     .highest = 1,
     .sign = "eps, a hundredth of the observed mean (Pushpalatha et al. 2012), is added only to the inverted flows; "
             "beta_n of 2021 over the sample standard deviation",
     .reference = "Garcia, F., Folton, N. and Oudin, L. (2017), Which objective function to calibrate "
                  "rainfall-runoff models for low-flow index simulations?, Hydrol. Sci. J. 62(7), 1149-1166",
     .peers = "hydroGOF KGElf, the mean of the two efficiencies its manual describes", .results = valueResult,
     .options = kgelfOptions, .kernel = LowFlowKlingGupta, .r = {.gofRow = "KGElf"}},
    {.name = "kgekm", .cppName = "KnowableMomentKlingGupta", .rName = "KGEkm", .header = "KGEkm",
     .title = "Kling-Gupta efficiency with knowable moments",
     .formula = "the Kling-Gupta efficiency (form 2012 by default) with each standard deviation replaced by sqrt(2 K2), "
                "K2 = sum 2 (i - 1) x(i) / (n (n - 1)) over the sorted values",
     .perfect = 1, .highest = 1,
     .reference = "Pizarro, A. and Jorquera, J. (2024), Advancing objective functions in hydrological modelling: "
                  "integrating knowable moments for improved simulation accuracy, J. Hydrol. 634, 131071",
     .peers = "hydroGOF KGEkm gives the same value", .results = kling2012Results, .options = kgekmOptions,
     .kernel = KnowableMomentKlingGupta, .r = {.gofRow = "KGEkm"}},
    {.name = "jdkge", .cppName = "JointDivergenceKlingGupta", .rName = "JDKGE", .header = "JDKGE",
     .title = "joint divergence Kling-Gupta efficiency",
     .formula = "1 - sqrt((r - 1)^2 + (alpha - 1)^2 + (beta - 1)^2 + (delta - 1)^2), delta = 1 - the Jensen-Shannon "
                "divergence (bits) of the histograms of log(o + eps) and log(s + eps)",
     .perfect = 1, .highest = 1,
     .sign = "common bins of equal width over both series' range, Sturges' ceil(log2 n) + 1 of them; eps = "
             "min(1e-6, a tenth of the smallest positive flow); beta_n of 2021 over the sample standard deviation",
     .reference = "Ficchi, A. et al. (2026), Improving low and high flow simulations at once: an enhanced metric for "
                  "hydrological model calibrations, EGUsphere, doi:10.5194/egusphere-2026-43",
     .peers = "hydroGOF JDKGE(density.method = \"hist\") in its r, alpha and beta; its histograms take R's "
              "pretty breaks, so delta agrees where both bin alike",
     .results = similarityResults, .options = jdkgeOptions, .kernel = JointDivergenceKlingGupta, .r = {.gofRow = "JDKGE"}},
    {.name = "lme", .cppName = "LiuMeanEfficiency", .rName = "LME", .header = "LME", .title = "Liu mean efficiency",
     .formula = "1 - MSE / (mean o)^2", .perfect = 1, .highest = 1,
     .reference = "Liu, D. (2020), A rational performance criterion for hydrological model, J. Hydrol. 590, 125488",
     .peers = "hydroGOF LME, as its manual defines it", .results = valueResult, .kernel = LiuMeanEfficiency, .r = {.gofRow = "LME"}},
    {.name = "lce", .cppName = "LeeChoiEfficiency", .rName = "LCE", .header = "LCE",
     .title = "Lee and Choi efficiency",
     .formula = "1 - sqrt((r alpha - 1)^2 + (r / alpha - 1)^2 + (beta - 1)^2), alpha = sd s / sd o, beta = mean s / "
                "mean o",
     .perfect = 1, .highest = 1,
     .reference = "Lee, J. S. and Choi, H. I. (2022), A rebalanced performance criterion for hydrological model "
                  "calibration, J. Hydrol. 606, 127372",
     .peers = "hydroGOF LCE gives the same value", .results = klingGuptaResults, .kernel = LeeChoiEfficiency, .r = {.gofRow = "LCE"}},
    {.name = "skge", .cppName = "SplitKlingGupta", .rName = "sKGE", .header = "sKGE",
     .title = "split Kling-Gupta efficiency",
     .formula = "the mean over the (hydrological) years of each year's Kling-Gupta efficiency (2009 by default)",
     .perfect = 1, .highest = 1, .sign = "years from start_month (January by default); beta_n of 2021 over the "
                                         "sample standard deviation",
     .reference = "Fowler, K. et al. (2018), Simulating runoff under changing climatic conditions: a framework for "
                  "model improvement, Water Resour. Res. 54(12), 9812-9832",
     .peers = "hydroGOF sKGE gives the same value", .readsTimes = true, .needsDates = true, .results = valueResult,
     .options = skgeOptions, .kernel = SplitKlingGupta, .r = {.gofRow = "sKGE"}},
    {.name = "apfb", .cppName = "AnnualPeakFlowBias", .rName = "APFB", .header = "APFB",
     .title = "annual peak flow bias",
     .formula = "|mean of the simulated annual maxima / mean of the observed annual maxima - 1|", .perfect = 0,
     .lowest = 0,
     .reference = "Mizukami, N. et al. (2019), On the choice of calibration metrics for high-flow estimation using "
                  "hydrologic models, Hydrol. Earth Syst. Sci. 23, 2601-2614",
     .peers = "hydroGOF APFB gives the same value", .readsTimes = true, .needsDates = true, .results = valueResult,
     .options = startMonth, .kernel = AnnualPeakFlowBias, .r = {.gofRow = "APFB"}},
    {.name = "hfb", .cppName = "HighFlowBias", .rName = "HFB", .header = "HFB", .title = "high flow bias",
     .formula = "the median over the years of each year's median of |s / o - 1| over the pairs whose observed value "
                "is at or above the prob quantile of the observed pairs",
     .perfect = 0, .lowest = 0,
     .sign = "one quantile over the whole series (R's type 7); years from start_month; a year splits the series, "
             "so it needs dates as hydroGOF's HFB does",
     .reference = "Zambrano-Bigiarini, M. (2024), hydroGOF 0.6-0, HFB",
     .peers = "hydroGOF HFB, as its manual defines it", .readsTimes = true, .needsDates = true,
     .results = valueResult, .options = hfbOptions, .kernel = HighFlowBias, .r = {.gofRow = "HFB"}},
    {.name = "spearman_r", .aliases = "rspearman", .cppName = "SpearmanCorrelation", .rName = "rSpearman",
     .header = "rSpear", .title = "Spearman's rank correlation",
     .formula = "Pearson's r of the ranks, ties sharing the average of their ranks", .perfect = 1, .lowest = -1,
     .highest = 1, .peers = "HydroErr spearman_r and hydroGOF rSpearman give the same value",
     .results = valueResult, .kernel = SpearmanCorrelation, .r = {.gofRow = "r.Spearman", .gofSwitch = "do.spearman"}},
    {.name = "pbiasfdc", .cppName = "DurationCurveSlopeBias", .rName = "pbiasfdc", .header = "pbFDC%",
     .title = "bias of the slope of the duration curve's middle segment",
     .formula = "(So - Ss) / So x 100, S = log Q(0.2) - log Q(0.7), Q(p) the flow exceeded with probability p",
     .unit = measure_unit::percent, .perfect = 0,
     .sign = "positive: the simulated curve is too flat (o - s, as fms; hydroGOF's pbiasfdc has the opposite sign); "
             "Q(p) the (1 - p) quantile of the pairs, R's type 7",
     .reference = "Yilmaz, K. K., Gupta, H. V. and Wagener, T. (2008), A process-based diagnostic approach to model "
                  "evaluation, Water Resour. Res. 44, W09417",
     .peers = "hydroGOF pbiasfdc with gof()'s thresholds, sign turned", .results = valueResult,
     .options = pbiasfdcOptions, .kernel = DurationCurveSlopeBias, .r = {.gofRow = "pbiasfdc", .gofSwitch = "do.pbfdc"}},
    {.name = "pmr", .cppName = "ModelRobustnessProxy", .rName = "PMR", .header = "PMR",
     .title = "proxy for model robustness",
     .formula = "2 mean over the windows of |(mean s - mean o)(window) - (mean s - mean o)| / mean o, every window of "
                "k consecutive steps",
     .perfect = 0, .lowest = 0,
     .sign = "windows over the steps, chosen before the pairs; k by default the steps within five years of 365 days",
     .reference = "Royer-Gaspard, P., Thirel, G., Andreassian, V., Perrin, C. and Coron, L. (2021), A robust and "
                  "efficient framework for evaluating hydrological model robustness, Hydrol. Earth Syst. Sci. 25, "
                  "5703-5726",
     .peers = "hydroGOF PMR gives the same value", .readsTimes = true, .needsDates = true, .results = valueResult,
     .options = pmrOptions, .kernel = ModelRobustnessProxy, .r = {.gofRow = "PMR", .gofSwitch = "do.pmr"}},

    // (the two families are kept apart, each in its own block)

    // HydroErr, beyond the measures above.
    // Errors (analysis/pair_errors.h): l(x) = log(1 + x), as HydroErr takes its logarithms.
    {.name = "mle", .cppName = "MeanLogError", .rName = "mle", .title = "mean log error",
     .formula = "sum (l(s) - l(o)) / n, l(x) = log(1 + x)", .perfect = 0, .sign = hydroerr_text::errorSign,
     .reference = hydroerr_text::tornqvist,
     .peers = "HydroErr mle gives the same value; HydroErr's docstring writes ln(S / O), but its printed values, "
              "which this gives, are of log(1 + x)",
     .results = valueResult, .kernel = LogError<TermAverage::mean>},
    {.name = "male", .cppName = "MeanAbsoluteLogError", .rName = "male", .title = "mean absolute log error",
     .formula = "sum |l(s) - l(o)| / n, l(x) = log(1 + x)", .perfect = 0, .lowest = 0,
     .reference = hydroerr_text::tornqvist,
     .peers = "HydroErr male gives the same value; HydroErr's docstring writes ln(S / O), but its printed values, "
              "which this gives, are of log(1 + x)",
     .results = valueResult, .kernel = LogError<TermAverage::meanAbsolute>},
    {.name = "msle", .cppName = "MeanSquaredLogError", .rName = "msle", .title = "mean squared log error",
     .formula = "sum (l(s) - l(o))^2 / n, l(x) = log(1 + x)", .perfect = 0, .lowest = 0,
     .reference = hydroerr_text::tornqvist,
     .peers = "HydroErr msle gives the same value; HydroErr's docstring writes ln(S / O), but its printed values, "
              "which this gives, are of log(1 + x)",
     .results = valueResult, .kernel = LogError<TermAverage::meanSquare>},
    {.name = "mde", .cppName = "MedianError", .rName = "mde", .title = "median error", .formula = "median(s - o)",
     .unit = measure_unit::value, .perfect = 0, .sign = hydroerr_text::errorSign,
     .peers = "HydroErr mde gives the same value (an even count: the mean of the two middle errors)",
     .results = valueResult, .kernel = MedianError<pair_error_detail::ErrorForm::error>},
    {.name = "mdae", .cppName = "MedianAbsoluteError", .rName = "mdae", .title = "median absolute error",
     .formula = "median |s - o|", .unit = measure_unit::value, .perfect = 0, .lowest = 0,
     .peers = "HydroErr mdae gives the same value (an even count: the mean of the two middle errors)",
     .results = valueResult, .kernel = MedianError<pair_error_detail::ErrorForm::absolute>},
    {.name = "mdse", .cppName = "MedianSquaredError", .rName = "mdse", .title = "median squared error",
     .formula = "median (s - o)^2", .unit = measure_unit::valueSquared, .perfect = 0, .lowest = 0,
     .peers = "HydroErr mdse gives the same value (an even count: the mean of the two middle errors)",
     .results = valueResult, .kernel = MedianError<pair_error_detail::ErrorForm::squared>},
    {.name = "ed", .cppName = "EuclideanDistance", .rName = "ed", .title = "Euclidean distance",
     .formula = "sqrt(sum (s - o)^2)", .unit = measure_unit::value, .perfect = 0, .lowest = 0,
     .reference = hydroerr_text::kennard, .peers = "HydroErr ed gives the same value", .results = valueResult,
     .kernel = EuclideanDistance},
    {.name = "ned", .cppName = "NormalizedEuclideanDistance", .rName = "ned",
     .title = "normalised Euclidean distance", .formula = "sqrt(sum (o / mean o - s / mean s)^2)", .perfect = 0,
     .lowest = 0, .reference = hydroerr_text::kennard, .peers = "HydroErr ned gives the same value",
     .results = valueResult, .kernel = NormalizedEuclideanDistance},
    {.name = "rmsle", .cppName = "RootMeanSquaredLogError", .rName = "rmsle", .title = "root mean square log error",
     .formula = "sqrt(sum (l(s) - l(o))^2 / n), l(x) = log(1 + x)", .perfect = 0, .lowest = 0,
     .reference = hydroerr_text::tornqvist,
     .peers = "HydroErr rmsle gives the same value (its docstring formula writes ln(S / O); its notes and printed "
              "values take log(1 + x), np.log1p)",
     .results = valueResult, .kernel = LogError<TermAverage::rootMeanSquare>},
    // Normalised and scaled errors (analysis/normalised_errors.h).
    {.name = "nrmse_range", .cppName = "RangeNormalizedRootMeanSquareError",
     .title = "root mean square error normalised by the observed range", .formula = "RMSE / (max o - min o)",
     .perfect = 0, .lowest = 0, .reference = hydroerr_text::pontius,
     .peers = "HydroErr nrmse_range gives the same value", .results = valueResult, .kernel = RangeNormalizedRmse},
    {.name = "nrmse_mean", .cppName = "MeanNormalizedRootMeanSquareError",
     .title = "root mean square error normalised by the observed mean", .formula = "RMSE / mean o", .perfect = 0,
     .lowest = 0, .reference = hydroerr_text::pontius, .peers = "HydroErr nrmse_mean gives the same value",
     .results = valueResult, .kernel = MeanNormalizedRmse},
    {.name = "nrmse_iqr", .cppName = "IqrNormalizedRootMeanSquareError",
     .title = "root mean square error normalised by the observed interquartile range",
     .formula = "RMSE / (Q3 - Q1), the quartiles of o interpolated linearly between ranks (numpy's percentile)",
     .perfect = 0, .lowest = 0, .reference = hydroerr_text::pontius,
     .peers = "HydroErr nrmse_iqr gives the same value", .results = valueResult, .kernel = IqrNormalizedRmse},
    {.name = "irmse", .cppName = "InertialRootMeanSquareError", .rName = "irmse",
     .title = "inertial root mean square error",
     .formula = "RMSE / sd(d), d = o(k+1) - o(k) over consecutive pairs, sd the sample standard deviation",
     .perfect = 0, .lowest = 0,
     .reference = "Daga, M. and Deo, M. C. (2009), Alternative data-driven methods to estimate wind from waves by "
                  "inverse modeling, Natural Hazards 49(2), 293-310",
     .peers = "HydroErr irmse gives the same value", .results = valueResult, .kernel = InertialRmse},
    {.name = "mase", .cppName = "MeanAbsoluteScaledError", .rName = "mase", .title = "mean absolute scaled error",
     .formula = "mean |s - o| / (sum over k > m of |o(k) - o(k - m)| / (n - m)), over consecutive pairs",
     .perfect = 0, .lowest = 0,
     .reference = "Hyndman, R. J. and Koehler, A. B. (2006), Another look at measures of forecast accuracy, "
                  "International Journal of Forecasting 22(4), 679-688",
     .peers = "HydroErr mase(m = 1) gives the same value", .results = valueResult, .options = naivePeriod,
     .kernel = MeanAbsoluteScaledError},
    // Correlation (analysis/anomaly_correlation.h).
    {.name = "acc", .cppName = "AnomalyCorrelationCoefficient", .rName = "acc",
     .title = "anomaly correlation coefficient",
     .formula = "sum (s - mean s)(o - mean o) / (n sd s sd o), sd the sample standard deviations: (n - 1) / n "
                "times Pearson's r",
     .perfect = 1, .lowest = -1, .highest = 1,
     .reference = "Langland, R. H. and Maue, R. N. (2012), Recent Northern Hemisphere mid-latitude medium-range "
                  "deterministic forecast skill, Tellus A 64, 17531",
     .peers = "HydroErr acc gives the same value (a perfect simulation scores (n - 1) / n)", .results = valueResult,
     .kernel = AnomalyCorrelation},
    // Percentage errors (analysis/percentage_errors.h).
    {.name = "mape", .cppName = "MeanAbsolutePercentageError", .rName = "mape",
     .title = "mean absolute percentage error", .formula = "100 / n sum |(s - o) / o|", .unit = measure_unit::percent,
     .perfect = 0, .lowest = 0, .peers = "HydroErr mape gives the same value", .results = valueResult,
     .kernel = MeanAbsolutePercentageError},
    {.name = "mapd", .cppName = "MeanAbsolutePercentageDeviation", .rName = "mapd",
     .title = "mean absolute percentage deviation", .formula = "sum |s - o| / sum |o|, a fraction", .perfect = 0,
     .lowest = 0,
     .peers = "HydroErr mapd gives the same value: its docstring writes 100 % in front, but its printed value, "
              "which this gives, is the fraction",
     .results = valueResult, .kernel = MeanAbsolutePercentageDeviation},
    {.name = "maape", .cppName = "MeanArctangentAbsolutePercentageError", .rName = "maape",
     .title = "mean arctangent absolute percentage error",
     .formula = "sum arctan |(s - o) / o| / n, in radians; a zero observed value gives pi / 2", .unit = "radians",
     .perfect = 0, .lowest = 0, .highest = std::numbers::pi / 2,
     .reference = "Kim, S. and Kim, H. (2016), A new metric of absolute percentage error for intermittent demand "
                  "forecasts, International Journal of Forecasting 32(3), 669-679",
     .peers = "HydroErr maape's formula (its docstring's example prints mape's value instead of its own)",
     .results = valueResult, .kernel = MeanArctangentAbsolutePercentageError},
    {.name = "smape1", .cppName = "SymmetricMeanAbsolutePercentageError1", .rName = "smape1",
     .title = "symmetric mean absolute percentage error (1)", .formula = "100 / n sum |s - o| / (|s| + |o|)",
     .unit = measure_unit::percent, .perfect = 0, .lowest = 0, .highest = 100, .reference = hydroerr_text::flores,
     .peers = "HydroErr smape1 gives the same value", .results = valueResult, .kernel = SymmetricMape1},
    {.name = "smape2", .cppName = "SymmetricMeanAbsolutePercentageError2", .rName = "smape2",
     .title = "symmetric mean absolute percentage error (2)", .formula = "100 / n sum |(s - o) / ((s + o) / 2)|",
     .unit = measure_unit::percent, .perfect = 0, .lowest = 0, .reference = hydroerr_text::flores,
     .peers = "HydroErr smape2 gives the same value", .results = valueResult, .kernel = SymmetricMape2},
    // Efficiencies (analysis/efficiency_indices.h).
    {.name = "watt_m", .cppName = "WattersonM", .title = "Watterson's M",
     .formula = "(2 / pi) arcsin(1 - MSE / (var s + var o + (mean s - mean o)^2)), sample variances", .perfect = 1,
     .lowest = -1, .highest = 1,
     .reference = "Watterson, I. G. (1996), Non-dimensional measures of climate model performance, International "
                  "Journal of Climatology 16(4), 379-391",
     .peers = "HydroErr watt_m gives the same value (its variances are the sample ones, n - 1)",
     .results = valueResult, .kernel = WattersonM},
    {.name = "mb_r", .cppName = "MielkeBerryR", .title = "Mielke-Berry R",
     .formula = "1 - MAE / (sum over every j and i of |s(j) - o(i)| / n^2)", .perfect = 1, .highest = 1,
     .reference = "Berry, K. J. and Mielke, P. W. (1988), A generalization of Cohen's kappa agreement measure to "
                  "interval measurement and multiple raters, Educational and Psychological Measurement 48(4), "
                  "921-933",
     .peers = "HydroErr mb_r gives the same value, in n log n steps where it takes n^2", .results = valueResult,
     .kernel = MielkeBerryR},
    {.name = "lm_index", .cppName = "LegatesMcCabeEfficiency", .title = "Legates-McCabe efficiency index E1'",
     .formula = "1 - sum |s - o| / sum |o - ref|, ref obs_bar_p or the observed mean", .perfect = 1, .highest = 1,
     .reference = hydroerr_text::legates,
     .peers = "HydroErr lm_index gives the same value, without obs_bar_p by default as HydroErr",
     .results = valueResult, .options = observedReference, .kernel = LegatesMcCabeIndex},
    {.name = "d1_p", .cppName = "LegatesMcCabeAgreement", .title = "Legates-McCabe index of agreement d1'",
     .formula = "1 - sum |s - o| / sum (|s - ref| + |o - ref|), ref obs_bar_p or the observed mean", .perfect = 1,
     .lowest = 0, .highest = 1, .reference = hydroerr_text::legates,
     .peers = "HydroErr d1_p gives the same value, without obs_bar_p by default as HydroErr",
     .results = valueResult, .options = observedReference, .kernel = LegatesMcCabeAgreement},
    // Spectral measures (analysis/spectral_measures.h), in radians.
    {.name = "sa", .cppName = "SpectralAngle", .rName = "sa", .title = "spectral angle",
     .formula = "arccos(<s, o> / (|s| |o|))", .unit = "radians", .perfect = 0, .lowest = 0,
     .highest = std::numbers::pi, .reference = hydroerr_text::robila,
     .peers = "HydroErr sa gives the same value (its docstring gives the range as -pi/2 to pi/2; an arccos "
              "lies in 0 to pi)",
     .results = valueResult, .kernel = SpectralAngle},
    {.name = "sc", .cppName = "SpectralCorrelation", .rName = "sc", .title = "spectral correlation",
     .formula = "arccos(<s - mean s, o - mean o> / (|s - mean s| |o - mean o|))", .unit = "radians", .perfect = 0,
     .lowest = 0, .highest = std::numbers::pi, .reference = hydroerr_text::robila,
     .peers = "HydroErr sc gives the same value (its docstring gives the range as -pi/2 to pi/2; an arccos "
              "lies in 0 to pi)",
     .results = valueResult, .kernel = SpectralCorrelation},
    {.name = "sid", .cppName = "SpectralInformationDivergence", .rName = "sid",
     .title = "spectral information divergence",
     .formula = "<o / mean o - s / mean s, log10(o / mean o) - log10(s / mean s)>", .perfect = 0, .lowest = 0,
     .reference = hydroerr_text::robila,
     .peers = "HydroErr sid gives the same value (base-10 logarithms, as it computes)", .results = valueResult,
     .kernel = SpectralInformationDivergence},
    {.name = "sga", .cppName = "SpectralGradientAngle", .rName = "sga", .title = "spectral gradient angle",
     .formula = "the spectral angle of the consecutive differences o(k+1) - o(k) and s(k+1) - s(k)",
     .unit = "radians", .perfect = 0, .lowest = 0, .highest = std::numbers::pi, .reference = hydroerr_text::robila,
     .peers = "HydroErr sga gives the same value (its docstring gives the range as -pi/2 to pi/2; an arccos "
              "lies in 0 to pi)",
     .results = valueResult, .kernel = SpectralGradientAngle},
    // The H family (analysis/relative_change_errors.h): the mean H, the mean |H| and its root mean square.
    RelativeChangeEntry("h1_mhe", "H1MeanError", "mean H1 error",
                        "mean of H1 = (s - o) / o", TermAverage::mean,
                        RelativeChangeError<RelativeChange::h1, TermAverage::mean>,
                        "HydroErr h1_mhe gives the same value"),
    RelativeChangeEntry("h1_mahe", "H1MeanAbsoluteError", "mean absolute H1 error",
                        "mean |H1|, H1 = (s - o) / o", TermAverage::meanAbsolute,
                        RelativeChangeError<RelativeChange::h1, TermAverage::meanAbsolute>,
                        "HydroErr h1_mahe gives the same value"),
    RelativeChangeEntry("h1_rmshe", "H1RootMeanSquareError", "root mean square H1 error",
                        "sqrt(mean H1^2), H1 = (s - o) / o", TermAverage::rootMeanSquare,
                        RelativeChangeError<RelativeChange::h1, TermAverage::rootMeanSquare>,
                        "HydroErr h1_rmshe gives the same value"),
    RelativeChangeEntry("h2_mhe", "H2MeanError", "mean H2 error",
                        "mean of H2 = (s - o) / s", TermAverage::mean,
                        RelativeChangeError<RelativeChange::h2, TermAverage::mean>,
                        "HydroErr h2_mhe gives the same value"),
    RelativeChangeEntry("h2_mahe", "H2MeanAbsoluteError", "mean absolute H2 error",
                        "mean |H2|, H2 = (s - o) / s", TermAverage::meanAbsolute,
                        RelativeChangeError<RelativeChange::h2, TermAverage::meanAbsolute>,
                        "HydroErr h2_mahe gives the same value"),
    RelativeChangeEntry("h2_rmshe", "H2RootMeanSquareError", "root mean square H2 error",
                        "sqrt(mean H2^2), H2 = (s - o) / s", TermAverage::rootMeanSquare,
                        RelativeChangeError<RelativeChange::h2, TermAverage::rootMeanSquare>,
                        "HydroErr h2_rmshe gives the same value"),
    RelativeChangeEntry("h3_mhe", "H3MeanError", "mean H3 error",
                        "mean of H3 = (s - o) / ((s + o) / 2)", TermAverage::mean,
                        RelativeChangeError<RelativeChange::h3, TermAverage::mean>,
                        "HydroErr h3_mhe gives the same value"),
    RelativeChangeEntry("h3_mahe", "H3MeanAbsoluteError", "mean absolute H3 error",
                        "mean |H3|, H3 = (s - o) / ((s + o) / 2)", TermAverage::meanAbsolute,
                        RelativeChangeError<RelativeChange::h3, TermAverage::meanAbsolute>,
                        "HydroErr h3_mahe gives the same value"),
    RelativeChangeEntry("h3_rmshe", "H3RootMeanSquareError", "root mean square H3 error",
                        "sqrt(mean H3^2), H3 = (s - o) / ((s + o) / 2)", TermAverage::rootMeanSquare,
                        RelativeChangeError<RelativeChange::h3, TermAverage::rootMeanSquare>,
                        "HydroErr h3_rmshe gives the same value"),
    RelativeChangeEntry("h4_mhe", "H4MeanError", "mean H4 error",
                        "mean of H4 = (s - o) / sqrt(s o)", TermAverage::mean,
                        RelativeChangeError<RelativeChange::h4, TermAverage::mean>,
                        "HydroErr h4_mhe gives the same value"),
    RelativeChangeEntry("h4_mahe", "H4MeanAbsoluteError", "mean absolute H4 error",
                        "mean |H4|, H4 = (s - o) / sqrt(s o)", TermAverage::meanAbsolute,
                        RelativeChangeError<RelativeChange::h4, TermAverage::meanAbsolute>,
                        "HydroErr h4_mahe gives the same value"),
    RelativeChangeEntry("h4_rmshe", "H4RootMeanSquareError", "root mean square H4 error",
                        "sqrt(mean H4^2), H4 = (s - o) / sqrt(s o)", TermAverage::rootMeanSquare,
                        RelativeChangeError<RelativeChange::h4, TermAverage::rootMeanSquare>,
                        "HydroErr h4_rmshe gives the same value"),
    RelativeChangeEntry("h5_mhe", "H5MeanError", "mean H5 error",
                        "mean of H5 = (s - o) / ((1 / o + 1 / s) / 2)^-1", TermAverage::mean,
                        RelativeChangeError<RelativeChange::h5, TermAverage::mean>,
                        "HydroErr h5_mhe gives the same value"),
    RelativeChangeEntry("h5_mahe", "H5MeanAbsoluteError", "mean absolute H5 error",
                        "mean |H5|, H5 = (s - o) / ((1 / o + 1 / s) / 2)^-1", TermAverage::meanAbsolute,
                        RelativeChangeError<RelativeChange::h5, TermAverage::meanAbsolute>,
                        "HydroErr h5_mahe gives the same value"),
    RelativeChangeEntry("h5_rmshe", "H5RootMeanSquareError", "root mean square H5 error",
                        "sqrt(mean H5^2), H5 = (s - o) / ((1 / o + 1 / s) / 2)^-1", TermAverage::rootMeanSquare,
                        RelativeChangeError<RelativeChange::h5, TermAverage::rootMeanSquare>,
                        "HydroErr h5_rmshe gives the same value"),
    RelativeChangeEntry("h6_mhe", "H6MeanError", "mean H6 error",
                        "mean of H6 = (s / o - 1) / ((1 + (s / o)^k) / 2)^(1 / k)", TermAverage::mean,
                        RelativeChangeError<RelativeChange::h6, TermAverage::mean>,
                        "HydroErr h6_mhe gives the same value", powerMeanOrder),
    RelativeChangeEntry("h6_mahe", "H6MeanAbsoluteError", "mean absolute H6 error",
                        "mean |H6|, H6 = (s / o - 1) / ((1 + (s / o)^k) / 2)^(1 / k)", TermAverage::meanAbsolute,
                        RelativeChangeError<RelativeChange::h6, TermAverage::meanAbsolute>,
                        "HydroErr h6_mahe gives the same value", powerMeanOrder),
    RelativeChangeEntry("h6_rmshe", "H6RootMeanSquareError", "root mean square H6 error",
                        "sqrt(mean H6^2), H6 = (s / o - 1) / ((1 + (s / o)^k) / 2)^(1 / k)",
                        TermAverage::rootMeanSquare,
                        RelativeChangeError<RelativeChange::h6, TermAverage::rootMeanSquare>,
                        "HydroErr h6_rmshe gives the same value", powerMeanOrder),
    RelativeChangeEntry("h7_mhe", "H7MeanError", "mean H7 error",
                        "mean of H7 = (s / o - 1) / min(s / o), the smallest ratio over the pairs", TermAverage::mean,
                        ExtremeRatioError<true, TermAverage::mean>,
                        "HydroErr h7_mhe gives the same value: it divides by the smallest ratio s / o over the "
                        "pairs, where its docstring and Tornqvist et al. write the pair's own min(o, s)"),
    RelativeChangeEntry("h7_mahe", "H7MeanAbsoluteError", "mean absolute H7 error",
                        "mean |H7|, H7 = (s / o - 1) / min(s / o), the smallest ratio over the pairs",
                        TermAverage::meanAbsolute,
                        ExtremeRatioError<true, TermAverage::meanAbsolute>,
                        "HydroErr h7_mahe gives the same value: it divides by the smallest ratio s / o over the "
                        "pairs, where its docstring and Tornqvist et al. write the pair's own min(o, s)"),
    RelativeChangeEntry("h7_rmshe", "H7RootMeanSquareError", "root mean square H7 error",
                        "sqrt(mean H7^2), H7 = (s / o - 1) / min(s / o), the smallest ratio over the pairs",
                        TermAverage::rootMeanSquare,
                        ExtremeRatioError<true, TermAverage::rootMeanSquare>,
                        "HydroErr h7_rmshe gives the same value: it divides by the smallest ratio s / o over the "
                        "pairs, where its docstring and Tornqvist et al. write the pair's own min(o, s)"),
    RelativeChangeEntry("h8_mhe", "H8MeanError", "mean H8 error",
                        "mean of H8 = (s / o - 1) / max(s / o), the largest ratio over the pairs", TermAverage::mean,
                        ExtremeRatioError<false, TermAverage::mean>,
                        "HydroErr h8_mhe gives the same value: it divides by the largest ratio s / o over the "
                        "pairs, where its docstring and Tornqvist et al. write the pair's own max(o, s)"),
    RelativeChangeEntry("h8_mahe", "H8MeanAbsoluteError", "mean absolute H8 error",
                        "mean |H8|, H8 = (s / o - 1) / max(s / o), the largest ratio over the pairs",
                        TermAverage::meanAbsolute,
                        ExtremeRatioError<false, TermAverage::meanAbsolute>,
                        "HydroErr h8_mahe gives the same value: it divides by the largest ratio s / o over the "
                        "pairs, where its docstring and Tornqvist et al. write the pair's own max(o, s)"),
    RelativeChangeEntry("h8_rmshe", "H8RootMeanSquareError", "root mean square H8 error",
                        "sqrt(mean H8^2), H8 = (s / o - 1) / max(s / o), the largest ratio over the pairs",
                        TermAverage::rootMeanSquare,
                        ExtremeRatioError<false, TermAverage::rootMeanSquare>,
                        "HydroErr h8_rmshe gives the same value: it divides by the largest ratio s / o over the "
                        "pairs, where its docstring and Tornqvist et al. write the pair's own max(o, s)"),
    RelativeChangeEntry("h10_mhe", "H10MeanError", "mean H10 error",
                        "mean of H10 = log(1 + s) - log(1 + o)", TermAverage::mean,
                        LogError<TermAverage::mean>,
                        "HydroErr h10_mhe gives the same value (the mle figure); its docstring writes ln(S / O), "
                        "its printed values are of log(1 + x)"),
    RelativeChangeEntry("h10_mahe", "H10MeanAbsoluteError", "mean absolute H10 error",
                        "mean |H10|, H10 = log(1 + s) - log(1 + o)", TermAverage::meanAbsolute,
                        LogError<TermAverage::meanAbsolute>,
                        "HydroErr h10_mahe gives the same value (the male figure); its docstring writes ln(S / "
                        "O), its printed values are of log(1 + x)"),
    RelativeChangeEntry("h10_rmshe", "H10RootMeanSquareError", "root mean square H10 error",
                        "sqrt(mean H10^2), H10 = log(1 + s) - log(1 + o)", TermAverage::rootMeanSquare,
                        LogError<TermAverage::rootMeanSquare>,
                        "HydroErr h10_rmshe gives the same value (the rmsle figure); its docstring writes ln(S / "
                        "O), its printed values are of log(1 + x)"),

    // g_mean_diff and mean_var (analysis/pair_errors.h).
    {.name = "g_mean_diff", .cppName = "GeometricMeanDifference", .title = "geometric mean difference",
     .formula = "exp(G(l(s)) - G(l(o))), G the geometric mean over the pairs, l(x) = log(1 + x)", .perfect = 1,
     .lowest = 0,
     .peers = "HydroErr g_mean_diff gives the same value; its docstring writes the geometric means of ln(S) and "
              "ln(O), its printed value is of log(1 + x)",
     .results = valueResult, .kernel = GeometricMeanDifference},
    {.name = "mean_var", .cppName = "MeanVariance", .title = "mean variance",
     .formula = "the population variance of l(o) - l(s), l(x) = log(1 + x)", .perfect = 0, .lowest = 0,
     .peers = "HydroErr mean_var gives the same value; its docstring writes var(ln O) - var(ln S), its printed value "
              "is the variance of log(1 + o) - log(1 + s)",
     .results = valueResult, .kernel = MeanVariance},

};

namespace causes {
// Given by RunMeasure before the kernel runs, for any entry that sets needsDates. pmr sets it as
// well, though it needs dates for its default window and not to split years.
constexpr const char* needsDates = "the measure splits the series by year, so it needs a date axis";
// One text for two situations, thresholds that are absent and thresholds in the wrong order,
// because RunMeasure sees only the single flag levelsGiven.
constexpr const char* needsLevels =
    "the peaks and the limbs need both thresholds, min_threshold not above max_threshold";
// Does not say which option is meant: RunMeasure stops at the first one that fails and passes no
// name or place along.
constexpr const char* optionNotNumber = "an option is not a number";
// For the options marked whole, which include switches and years as well as true counts.
constexpr const char* optionNotWhole = "an option that counts must be a whole number";
}  // namespace causes

// Searches a list of words separated by single spaces, which is how the table writes several
// aliases. Whole words are compared, so "d" is not found in "md d1". Traced for "d1": the first
// space is at 2, "md" does not match, the view moves on by 3, and the rest, "d1", does.
bool IsWordOf(const char* words, std::string_view name)
{
    // Many entries have no aliases and leave the pointer null. The test has to come before the
    // view is made, since building a string_view from a null pointer is undefined.
    if (!words)
        return false;
    // A view that is shortened from the front as words are passed, so the search allocates nothing
    // and leaves the table's string alone.
    std::string_view rest(words);
    // An empty string ends here at once, and so does a list whose last word is followed by a
    // space, once that space has been removed.
    while (!rest.empty()) {
        // The place of the next space, or npos when the last word has been reached. Only the space
        // separates: a tab or a comma would become part of a word.
        const size_t end = rest.find(' ');
        // With npos as its length substr takes all that is left, so the last word needs no case of
        // its own. The comparison minds upper and lower case.
        if (rest.substr(0, end) == name)
            return true;
        // Must come after the comparison, or the last word would never be tested, and before
        // remove_prefix, because npos + 1 wraps round to 0: nothing would be removed and the loop
        // would not end.
        if (end == std::string_view::npos)
            break;
        // Drops the word and the space after it. The space was found inside rest, so end + 1 is at
        // most its size, as remove_prefix requires.
        rest.remove_prefix(end + 1);
    }
    // Reached when no word matched, whether the list ran out at its last word or at a trailing
    // space.
    return false;
}

}  // namespace

// A view of the static table, valid for as long as the program runs, so callers may keep the span
// and pointers to its entries. The order is that of the table, and FindMeasure depends on the same
// order.
std::span<const MeasureEntry> Measures() { return measureEntries; }

// Settles by which names a measure can be called: its name, its column, its name in C++ and its
// aliases. The name in R is not among them, so "NSE" does not find nse, while "efficiency" and
// "CoefficientOfEfficiency" do.
bool MeasureAnswersTo(const MeasureEntry& entry, std::string_view name)
{
    // The column and the C++ name are tested for null first, because comparing a string_view with
    // a null pointer would read through it. The name needs no such test, as every entry sets one;
    // a new entry must do so too. IsWordOf looks after null aliases itself.
    return name == entry.name || (entry.column && name == entry.column) || (entry.cppName && name == entry.cppName) ||
           IsWordOf(entry.aliases, name);
}

// Walks the table from the top and takes the first entry that answers, so if two entries ever
// shared a name, the upper one would win without a warning. For example "kge" leads to kge_2012,
// through its aliases, and not to kge_2009 above it. With about a hundred entries a plain search
// is enough; a caller with many runs can keep the pointer.
const MeasureEntry* FindMeasure(std::string_view name)
{
    // By reference, which is essential and not just cheaper: the address of the entry is returned,
    // and that of a loop copy would be dangling.
    for (const MeasureEntry& entry : measureEntries)
        if (MeasureAnswersTo(entry, name))
            return &entry;
    // An unknown name is an ordinary outcome, not a failure with a cause. Callers have to test for
    // null before they use the entry.
    return nullptr;
}

// Derives which way a measure improves from its bounds, so that the table does not have to state
// it. An entry's perfect, lowest and highest therefore do more than inform the reader: a bound
// left out or mistyped changes how its scores are ranked.
Direction DirectionOf(const MeasureEntry& entry)
{
    // Measures that only describe, such as a centroid, have no perfect value. The test has to come
    // first: a NaN equals nothing, so without it they would fall through to closer.
    if (std::isnan(entry.perfect))
        return Direction::none;
    // The best value is the ceiling, as for nse with 1 and 1. Exact comparison is right, since
    // both numbers are written as the same literal in the table and neither is computed.
    if (entry.perfect == entry.highest)
        return Direction::higher;
    // The best value is the floor, as for rmse with 0 and 0. An entry may have a ceiling as well,
    // as maape does with half of pi; that does not matter once its perfect value is the lowest.
    if (entry.perfect == entry.lowest)
        return Direction::lower;
    // The best value lies between the bounds, as for an error that may have either sign. A larger
    // or a smaller score is then no better in itself; the distance from the perfect value has to
    // be compared.
    return Direction::closer;
}

// A ready sentence for listings. It goes by the perfect value alone and says nothing of the
// direction, for which there is DirectionOf.
const char* PerfectText(const MeasureEntry& entry)
{
    // Null and not an empty text, so a caller has to test before printing. It is returned for
    // exactly those entries for which DirectionOf answers none.
    if (std::isnan(entry.perfect))
        return nullptr;
    // The efficiencies, correlations and ratios. 1 is represented exactly, so no tolerance is
    // needed.
    if (entry.perfect == 1.0)
        return "1 is perfect";
    // The errors and biases, whether they are signed or not.
    if (entry.perfect == 0.0)
        return "0 is perfect";
    // A general text for any other number. The entries above set either 0 or 1, so an entry with
    // another perfect value would want a sentence of its own here.
    return "its perfect value is in the entry";
}

// Makes the vector from which a caller starts and in which it then replaces what the user gave.
// The places are those of the entry's options, the same by which the kernels read them, so the
// vector must not be reordered or shortened.
std::vector<double> DefaultOptions(const MeasureEntry& entry)
{
    // Belongs to the caller once returned. The table itself is never changed by setting an option.
    std::vector<double> options;
    // The final size is known, so the loop allocates at most once.
    options.reserve(entry.options.size());
    // NaN defaults are copied as they are and keep their meaning of not given. For kgelf the
    // result is 1, 1, 1, 2009, NaN, which RunMeasure accepts unchanged.
    for (const MeasureOption& option : entry.options)
        options.push_back(option.byDefault);
    // Empty for a measure without options, which is just what RunMeasure expects for it, since its
    // loop then does not run.
    return options;
}

// The common way into every kernel. It makes the checks that can be read off the entry, in the
// order options, dates, levels, and stops at the first that fails, so the kernels need not repeat
// them. Calling entry.kernel directly skips all of them. Ranges that only one measure knows stay
// with its kernel.
HRESULT RunMeasure(const MeasureEntry& entry, const MeasureInput& input, MeasureResult* result)
{
    // Runs over the options that the entry declares and not over those that the input brings. The
    // input must therefore hold at least as many, which a vector from DefaultOptions does; further
    // ones would be ignored here.
    for (size_t k = 0; k < entry.options.size(); ++k) {
        // Taken by place: option k of the entry describes value k of the input. There are no names
        // in the input, so a shifted vector shows up only if a check happens to fail.
        const MeasureOption& option = entry.options[k];
        // The value as the caller set it. It is only looked at: nothing is rounded or replaced by
        // a default, and the kernel sees the same number.
        const double value = input.options[k];
        // A NaN is an error only where the default is a number. For sr, with a default of 1, it is
        // refused here; for the offset of log_efficiency, whose default is NaN, it passes and
        // makes the kernel derive the value. Without the second half of the test every call with
        // default options of such a measure would fail.
        if (std::isnan(value) && !std::isnan(option.byDefault))
            return Fail(E_INVALIDARG, &result->cause, causes::optionNotNumber);
        // NaN is left out because it differs from everything, its own truncation included, and
        // would be refused although the test above has just allowed it. An m of 1.5 differs from
        // trunc(1.5) = 1 and is refused; an m of -3 is whole and passes, as only wholeness is
        // tested here.
        if (option.whole && !std::isnan(value) && value != std::trunc(value))
            return Fail(E_INVALIDARG, &result->cause, causes::optionNotWhole);
    }
    // Asked of the input and not of the series, since the numbers on a time axis do not tell by
    // themselves whether they are dates. Measures that merely integrate over time set readsTimes
    // and are not stopped here.
    if (entry.needsDates && !input.dates())
        return Fail(E_INVALIDARG, &result->cause, causes::needsDates);
    // Protects the peak and limb kernels, which pass input.levels on without looking at
    // levelsGiven. Descriptions do not lift the requirement: even when they hold the peaks
    // already, the input has to carry its levels.
    if (entry.needsLevels && !input.levelsGiven)
        return Fail(E_INVALIDARG, &result->cause, causes::needsLevels);
    // From here on code, cause, values and lists are the kernel's work. Its code is returned
    // unchanged, and since the writers above set values and pairs on success only, a result that
    // is used again may still hold old figures after a failure; callers must go by the code.
    return entry.kernel(input, result);
}
