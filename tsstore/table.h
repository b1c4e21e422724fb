// What reading a CSV file gives: the time column and the series, named by their headers, as plain
// vectors. No COM object is involved: the command-line program reads its columns into this, and the
// container loads its axis and items from it (TSContainer::ReplaceContents).
#pragma once

#include <vector>

#include "platform/text.h"

// One column of a table: its header as the item's name, and its values (NaN where missing).
struct TableSeries {
    OleString name;
    std::vector<double> values;
};

struct CsvTable {
    std::vector<double> times;
    LONG timeType = 0;  // TSTimeNumber; TSTimeDate (3) when the times are ISO 8601 dates
    std::vector<TableSeries> series;
};
