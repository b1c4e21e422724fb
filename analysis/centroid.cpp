#include "analysis/centroid.h"

#include "platform/comptr.h"
#include "platform/result.h"
#include "tsaccess/records.h"

namespace {

// Minimum of the series over every step that GetValue serves, and the number of those steps.
// The first value has already been read into record.
void FindMinimum(ITSItem* item, LONG valueType, VARIANT* record, double* minimum, LONG* count)
{
    double lowest = ValueAsDouble(*record, valueType);
    LONG step = 2;
    for (; SUCCEEDED(item->GetValue(step, record)); ++step) {
        const double value = ValueAsDouble(*record, valueType);
        if (value < lowest)
            lowest = value;
    }
    *minimum = lowest;
    *count = step - 1;
}

}  // namespace

HRESULT CentroidOfItem(ITSItem* item, ITSTimeAxis* timeAxis, double* centroidTime, double* centroidValue)
{
    // One record serves every read of the call; the library overwrites it each time, and the owner
    // clears it once on the way out, whichever way that is.
    VariantOwner record;

    LONG valueType = 0;
    RETURN_IF_FAILED(item->GetValueType(&valueType));
    LONG timeType = 0;
    RETURN_IF_FAILED(timeAxis->GetTimeType(&timeType));

    RETURN_HR_IF(E_INVALIDARG, FAILED(item->GetValue(1, record.get())));
    double minimum = 0.0;
    LONG count = 0;
    FindMinimum(item, valueType, record.get(), &minimum, &count);

    if (count == 1) {
        *centroidValue = minimum * 0.5;
        RETURN_IF_FAILED(item->GetItemTime(record.get()));
        *centroidTime = TimeAsDouble(*record.get(), timeType);
        return S_OK;
    }

    double area = 0.0;
    double timeMoment = 0.0;
    double valueMoment = 0.0;
    const double minimumSquared = minimum * minimum;

    RETURN_IF_FAILED(timeAxis->GetTime(1, record.get()));
    double previousTime = TimeAsDouble(*record.get(), timeType);
    RETURN_HR_IF(E_UNEXPECTED, FAILED(item->GetValue(2, record.get())));
    for (LONG step = 2;; ++step) {
        // The value must be taken before GetTime overwrites the shared record.
        const double value = ValueAsDouble(*record.get(), valueType);
        RETURN_IF_FAILED(timeAxis->GetTime(step, record.get()));
        const double time = TimeAsDouble(*record.get(), timeType);
        const double width = time - previousTime;
        area += width * (value - minimum);
        timeMoment += (value - minimum) * time * width;
        valueMoment += (value * value - minimumSquared) * width;
        previousTime = time;
        if (FAILED(item->GetValue(step + 1, record.get())))
            break;
    }

    // A plain equality: a NaN area passes and its NaN coordinates are returned with S_OK.
    RETURN_HR_IF(E_UNEXPECTED, area == 0.0);
    *centroidTime = timeMoment / area;
    *centroidValue = valueMoment / (2.0 * area);
    return S_OK;
}
