/*
 * Each search walks a series step by step, holding the value of the neighbouring step so that
 * every read completes one pair to test against the level. The rising search goes forward from
 * step 1 and the falling search backward from the given last step; when no pair straddles the
 * level, each starts again from the same end and looks for any rise or fall. The third search
 * starts at any step, goes either way, has no second pass and also accepts a value equal to the
 * level. All reads of a call share one record, and the type codes are asked for before the first
 * of them.
 */
#include "analysis/crossings.h"

#include "analysis/series_reader.h"
#include "platform/comptr.h"

namespace {

// The point at fraction of the way from time t0 to time t1.
double Interpolate(double t0, double t1, double fraction) { return t0 + (t1 - t0) * fraction; }

// Second pass of the rising search: the first step whose value is greater than the one before.
HRESULT FindFirstRise(SeriesReader& series, Crossing* crossing)
{
    double previous = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(1, &previous)));
    for (LONG i = 2;; ++i) {
        double current = 0.0;
        RETURN_HR_IF(E_FAIL, FAILED(series.value(i, &current)));
        if (current > previous) {
            // Values 5, 3, 4 give index 3, but the value 3 and the time of step 2, the low point
            // before the rise.
            crossing->crossingIndex = i;
            crossing->crossingValue = previous;
            return series.time(i - 1, &crossing->crossingTime);
        }
        previous = current;
        RETURN_HR_IF(E_FAIL, i == lastRepresentableStep);
    }
}

// Second pass of the falling search: the last step whose value is greater than the one after.
HRESULT FindLastFall(SeriesReader& series, LONG stepCount, Crossing* crossing)
{
    double next = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(stepCount, &next)));
    // No lower bound is tested: a series that never falls ends at the failing read of step 0, with
    // E_FAIL.
    for (LONG j = stepCount - 1;; --j) {
        double current = 0.0;
        RETURN_HR_IF(E_FAIL, FAILED(series.value(j, &current)));
        if (current > next) {
            crossing->crossingIndex = j;
            crossing->crossingValue = next;
            return series.time(j + 1, &crossing->crossingTime);
        }
        next = current;
    }
}

}  // namespace

HRESULT FindRisingCrossing(ITSItem* item, ITSTimeAxis* timeAxis, double level, Crossing* crossing)
{
    VariantOwner record;
    SeriesReader series(item, timeAxis, record.get());
    RETURN_IF_FAILED(series.askTypes());
    double previous = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(1, &previous)));
    for (LONG i = 2;; ++i) {
        double current = 0.0;
        if (FAILED(series.value(i, &current)))
            break;
        if (previous <= level && level < current) {
            crossing->crossingIndex = i;
            double before = 0.0;
            double after = 0.0;
            RETURN_IF_FAILED(series.time(i - 1, &before));
            RETURN_IF_FAILED(series.time(i, &after));
            // With level 5, values 2 and 8 and times 10 and 20, the fraction is 3 / 6 and the time
            // 15.
            crossing->crossingTime = Interpolate(before, after, (level - previous) / (current - previous));
            crossing->crossingValue = level;
            return S_OK;
        }
        previous = current;
        if (i == lastRepresentableStep)
            break;
    }
    // A failed read also leads here, so a rise before the failing step still counts.
    return FindFirstRise(series, crossing);
}

HRESULT FindFallingCrossing(ITSItem* item, ITSTimeAxis* timeAxis, double level, LONG stepCount, Crossing* crossing)
{
    VariantOwner record;
    SeriesReader series(item, timeAxis, record.get());
    RETURN_IF_FAILED(series.askTypes());
    double next = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(stepCount, &next)));
    // A step below 1 is never served, so the scan ends at step 0 at the latest.
    for (LONG j = stepCount - 1;; --j) {
        double current = 0.0;
        if (FAILED(series.value(j, &current)))
            break;
        // Going backward, next belongs to the later step, so the first match is the last downward
        // crossing.
        if (next <= level && level < current) {
            crossing->crossingIndex = j;
            double before = 0.0;
            double after = 0.0;
            RETURN_IF_FAILED(series.time(j, &before));
            RETURN_IF_FAILED(series.time(j + 1, &after));
            // The fraction runs from the earlier, higher step: 9 at time 10 and 4 at time 20 with
            // level 5 give 4 / 5, hence 18.
            crossing->crossingTime = Interpolate(before, after, (current - level) / (current - next));
            crossing->crossingValue = level;
            return S_OK;
        }
        next = current;
    }
    return FindLastFall(series, stepCount, crossing);
}

std::optional<double> LevelCrossingTime(double level, LONG startIndex, bool forward, ITSItem* item,
                                        ITSTimeAxis* timeAxis)
{
    VariantOwner record;
    SeriesReader series(item, timeAxis, record.get());
    if (FAILED(series.askTypes()))
        return std::nullopt;
    // 0: no step of that kind seen yet.
    LONG aboveIndex = 0;
    LONG belowIndex = 0;
    double aboveValue = 0.0;
    double belowValue = 0.0;
    for (LONG k = startIndex;; k += forward ? 1 : -1) {
        double x = 0.0;
        if (FAILED(series.value(k, &x)))
            return std::nullopt;
        if (x > level) {
            aboveValue = x;
            aboveIndex = k;
        } else if (x == level) {
            double time = 0.0;
            if (FAILED(series.time(k, &time)))
                return std::nullopt;
            return time;
        } else {
            // Below the level, or not comparable with it.
            belowValue = x;
            belowIndex = k;
        }
        // A later step on the same side overwrites the earlier one, so both indexes are set only
        // once two neighbours differ in side.
        if (aboveIndex != 0 && belowIndex != 0) {
            double belowTime = 0.0;
            double aboveTime = 0.0;
            if (FAILED(series.time(belowIndex, &belowTime)) || FAILED(series.time(aboveIndex, &aboveTime)))
                return std::nullopt;
            // The order of the two steps does not matter: 2 at time 20 and 6 at time 10 with level
            // 3 give 20 - 10 × 0.25 = 17.5. A NaN held as the lower value makes the time NaN.
            return Interpolate(belowTime, aboveTime, (level - belowValue) / (aboveValue - belowValue));
        }
        // Only the forward scan needs this stop, before k would overflow.
        if (forward && k == lastRepresentableStep)
            return std::nullopt;
    }
}
