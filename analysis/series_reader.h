// One item's values and the shared axis's times, read step by step through cursors
// (tsaccess/cursor.h), decoded by the type codes that the reader asked for. Read value by value,
// every GetValue and GetTime of the reader goes into the caller's one record, which the caller
// clears once, when it is done. The building blocks of a scan each open one of their own, so that
// each asks for its codes itself.
#pragma once

#include "platform/result.h"
#include "tsaccess/cursor.h"
#include "tsaccess/tsaccess.h"

class SeriesReader {
public:
    // item, timeAxis and record are borrowed; timeAxis may be null for a reader of values only.
    SeriesReader(ITSItem* item, ITSTimeAxis* timeAxis, VARIANT* record)
        : values_(item, record), times_(timeAxis, record)
    {
    }

    // GetValueType of the item.
    HRESULT askValueType() { return values_.askType(); }
    // GetValueType of the item, then GetTimeType of the axis.
    HRESULT askTypes()
    {
        RETURN_IF_FAILED(values_.askType());
        return times_.askType();
    }

    LONG timeType() const { return times_.type(); }

    // v(step) and t(step); a failed read gives the library's code and leaves the result alone.
    HRESULT value(LONG step, double* value) { return values_.read(step, value); }
    HRESULT time(LONG step, double* time) { return times_.read(step, time); }

private:
    ValueCursor values_;
    TimeCursor times_;
};
