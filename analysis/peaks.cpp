#include "analysis/peaks.h"

#include "analysis/crossings.h"
#include "analysis/series_reader.h"
#include "platform/comptr.h"

namespace {

// The scan's state, local to one call.
struct PeakScan {
    LONG candidate = 0;  // the step of the highest value seen so far in the current run
    double runMaximum = 0.0;  // the value at candidate; kept after a run closes
    double reference = 0.0;  // see the file's comment
    LONG confirmed = 0;  // candidate when a later step of its run was strictly below runMaximum

    void step(LONG i, double v, double maxThreshold, bool preferLaterPeak, PeakIndexList* peaks)
    {
        if (v > maxThreshold) {
            if (v > reference) {
                if (candidate == 0 || v > runMaximum) {
                    runMaximum = v;
                    candidate = i;
                } else if (preferLaterPeak && runMaximum != 0.0 && v == runMaximum) {
                    candidate = i;
                }
            } else {
                reference = v;
            }
            if (v < runMaximum)
                confirmed = candidate;
        } else if (candidate != 0) {
            reference = v;
            peaks->push_back(candidate);
            candidate = 0;
            confirmed = 0;
        }
    }
};

}  // namespace

PeakIndexList FindPeaks(ITSItem* item, ITSTimeAxis* timeAxis, LONG stepCount, double maxThreshold,
                        double minThreshold, bool preferLaterPeak)
{
    PeakIndexList peaks;
    // The window is read with one record.
    VariantOwner record;
    SeriesReader series(item, nullptr, record.get());
    if (FAILED(series.askValueType()))
        return peaks;
    Crossing rising;
    if (FAILED(FindRisingCrossing(item, timeAxis, minThreshold, &rising)))
        return peaks;
    Crossing falling;
    if (FAILED(FindFallingCrossing(item, timeAxis, minThreshold, stepCount, &falling)))
        return peaks;
    const LONG firstStep = rising.crossingIndex;
    const LONG lastStep = falling.crossingIndex + 1;

    PeakScan scan;
    scan.reference = rising.crossingValue;
    if (firstStep > lastStep)
        return peaks;
    for (LONG i = firstStep;; ++i) {
        double v = 0.0;
        if (FAILED(series.value(i, &v)))
            break;
        scan.step(i, v, maxThreshold, preferLaterPeak, &peaks);
        if (i == lastStep)
            break;
    }
    if (scan.confirmed != 0)
        peaks.push_back(scan.confirmed);
    return peaks;
}
