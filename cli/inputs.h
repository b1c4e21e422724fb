// The series that a run scores: one or more CSV files joined on their time column, and the
// choice of the observed column and of the simulated columns among them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tsaccess/tsaccess.h"
#include "tsstore/csv.h"

struct InputColumn {
    std::string name;  // UTF-8, as the header holds it
    OleString oleName;
    std::string file;
    std::vector<double> values;
    size_t missing = 0;  // values that are NaN (an empty field, NaN, NA, N/A, null or a declared mark)
    // The common no-data mark (-9999, 9999, -999, ...) that the column holds most often, when it
    // holds one in more than one row: a value that was most likely meant as missing.
    double likelyMark = 0.0;
    size_t likelyMarkRows = 0;
};

struct InputTable {
    std::vector<std::string> files;
    std::vector<double> times;
    LONG timeType = 0;  // 3: the times are automation dates
    std::vector<InputColumn> columns;  // every value column of every file, in file and column order

    bool dates() const { return IsDateTimeType(timeType); }
};

struct InputOptions {
    unsigned threads = 1;  // a large file is read on that many threads at once
    std::vector<std::string> missingValues;  // further no-data marks, as written or as numbers
    bool sortTimes = false;  // sort each file's rows by time instead of refusing an unsorted file
};

// Reads every file; the second and later files must have the first file's times, row by row, and
// column names that no earlier file has. Each file's times must increase from row to row: the
// first that does not is refused with its line, unless sortTimes sorts the rows (a time that two
// rows have is refused either way). False with a message naming the file (and the line) otherwise.
bool LoadInputs(const std::vector<std::string>& files, const InputOptions& options, InputTable* table,
                std::string* error);

// A shell-style pattern: '*' any text, '?' one character, [abc], [a-z] and [!abc] one of a set.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The column that text names: a column of that name, else a 1-based series number. False with
// a message when there is none.
bool FindColumn(const InputTable& table, const std::string& text, size_t* column, std::string* error);

// The simulated columns: every column that one of the patterns names (by name, series number or
// pattern), in column order, without the observed one; with no pattern every column but the
// observed one. False with a message for a pattern that names no column, or when none is left.
bool SelectRuns(const InputTable& table, size_t observed, const std::vector<std::string>& patterns,
                std::vector<size_t>* runs, std::string* error);

// A time of the table as it shows in a message: a date-time, or the number.
std::string ShownTime(double time, bool dates);
