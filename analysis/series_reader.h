// One item's values and the shared axis's times, read step by step through the library with one
// record for every read of a call, decoded by the type codes that the reader asked for. The
// building blocks of a scan each open one of their own, so that each asks for its codes itself.
#pragma once

#include "platform/comptr.h"
#include "platform/result.h"
#include "tsaccess/records.h"
#include "tsaccess/tsaccess.h"

class SeriesReader {
public:
    // item and timeAxis are borrowed; timeAxis may be null for a reader of values only.
    SeriesReader(ITSItem* item, ITSTimeAxis* timeAxis) : item_(item), timeAxis_(timeAxis) {}
    SeriesReader(const SeriesReader&) = delete;
    SeriesReader& operator=(const SeriesReader&) = delete;

    // GetValueType of the item.
    HRESULT askValueType() { return item_->GetValueType(&valueType_); }
    // GetValueType of the item, then GetTimeType of the axis.
    HRESULT askTypes()
    {
        RETURN_IF_FAILED(askValueType());
        return timeAxis_->GetTimeType(&timeType_);
    }

    // v(step) and t(step); a failed read gives the library's code and leaves the result alone.
    HRESULT value(LONG step, double* value) { return ReadValue(item_, step, valueType_, record_.get(), value); }
    HRESULT time(LONG step, double* time) { return ReadTime(timeAxis_, step, timeType_, record_.get(), time); }

private:
    ITSItem* item_;
    ITSTimeAxis* timeAxis_;
    LONG valueType_ = 0;
    LONG timeType_ = 0;
    VariantOwner record_;
};
