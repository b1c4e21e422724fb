#include "analysis/centroid.h"

#include "analysis/series_reader.h"
#include "platform/comptr.h"
#include "platform/result.h"
#include "tsaccess/records.h"

namespace {

// Minimum of the series over every step that the library serves, and the number of those steps,
// given the value of step 1.
void FindMinimum(SeriesReader& series, double first, double* minimum, LONG* count)
{
    double lowest = first;
    LONG step = 2;
    for (double value = 0.0; SUCCEEDED(series.value(step, &value)); ++step) {
        if (value < lowest)
            lowest = value;
        if (step == lastRepresentableStep) {
            *minimum = lowest;
            *count = step;
            return;
        }
    }
    *minimum = lowest;
    *count = step - 1;
}

}  // namespace

HRESULT CentroidOfItem(ITSItem* item, ITSTimeAxis* timeAxis, double* centroidTime, double* centroidValue)
{
    // One record serves every read of the call, and is cleared once on the way out.
    VariantOwner record;
    SeriesReader series(item, timeAxis, record.get());
    RETURN_IF_FAILED(series.askTypes());

    double first = 0.0;
    RETURN_HR_IF(E_INVALIDARG, FAILED(series.value(1, &first)));
    double minimum = 0.0;
    LONG count = 0;
    FindMinimum(series, first, &minimum, &count);

    if (count == 1) {
        *centroidValue = minimum * 0.5;
        // The item's own time, decoded by the axis's TimeType.
        RETURN_IF_FAILED(item->GetItemTime(record.get()));
        *centroidTime = TimeAsDouble(*record.get(), series.timeType());
        return S_OK;
    }

    double area = 0.0;
    double timeMoment = 0.0;
    double valueMoment = 0.0;
    const double minimumSquared = minimum * minimum;

    double previousTime = 0.0;
    RETURN_IF_FAILED(series.time(1, &previousTime));
    double value = 0.0;
    RETURN_HR_IF(E_UNEXPECTED, FAILED(series.value(2, &value)));
    for (LONG step = 2;; ++step) {
        double time = 0.0;
        RETURN_IF_FAILED(series.time(step, &time));
        const double width = time - previousTime;
        area += width * (value - minimum);
        timeMoment += (value - minimum) * time * width;
        valueMoment += (value * value - minimumSquared) * width;
        previousTime = time;
        if (step == lastRepresentableStep || FAILED(series.value(step + 1, &value)))
            break;
    }

    // A plain equality: a NaN area passes and its NaN coordinates are returned with S_OK.
    RETURN_HR_IF(E_UNEXPECTED, area == 0.0);
    *centroidTime = timeMoment / area;
    *centroidValue = valueMoment / (2.0 * area);
    return S_OK;
}
