// The series source over the library's interfaces (the contract: analysis/series_source.h): one
// item and the shared time axis, read through value and time cursors (tsaccess/cursor.h), value by
// value, in blocks or through views, with exactly the calls that a kernel's algorithm makes.
//
// The type codes that a ComSeries holds are the ones that the caller asked for (or 0): readers
// start with them, and a building block's askType asks the library again, as it must.
#pragma once

#include "platform/comptr.h"
#include "platform/result.h"
#include "tsaccess/cursor.h"
#include "tsaccess/records.h"
#include "tsaccess/tsaccess.h"

struct ComSeries {
    ITSItem* item = nullptr;  // borrowed; may be null for a source of times only
    ITSTimeAxis* axis = nullptr;  // borrowed; may be null for a source of values only
    LONG valueType = 0;
    LONG timeType = 0;

    // The one record of a kernel call, cleared when the call is done.
    using Record = VariantOwner;

    class ValueReader : public ValueCursor {
    public:
        ValueReader(const ComSeries& series, Record& record) : ValueCursor(series.item, record.get(), series.valueType) {}
    };

    class TimeReader : public TimeCursor {
    public:
        TimeReader(const ComSeries& series, Record& record) : TimeCursor(series.axis, record.get(), series.timeType) {}
    };

    // GetItemTime into the record, decoded by timeType.
    HRESULT itemTime(Record& record, LONG timeType, double* time) const
    {
        RETURN_IF_FAILED(item->GetItemTime(record.get()));
        *time = TimeAsDouble(*record.get(), timeType);
        return S_OK;
    }
};
