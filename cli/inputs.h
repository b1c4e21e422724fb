// The series that a run scores: one or more CSV files joined on their time column, and the
// choice of the observed column and of the simulated columns among them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tsstore/csv.h"

struct InputColumn {
    std::string name;  // UTF-8, as the header holds it
    OleString oleName;
    std::string file;
    std::vector<double> values;
    size_t missing = 0;  // values that are NaN (an empty field or NaN in the file)
};

struct InputTable {
    std::vector<std::string> files;
    std::vector<double> times;
    LONG timeType = 0;  // 3: the times are automation dates
    std::vector<InputColumn> columns;  // every value column of every file, in file and column order

    bool dates() const { return timeType == 3 || timeType == 4; }
};

// Reads every file; the second and later files must have the first file's times, row by row, and
// column names that no earlier file has. False with a message naming the file (and the first row
// whose time differs) otherwise.
// A large file is read on threads threads at once.
bool LoadInputs(const std::vector<std::string>& files, unsigned threads, InputTable* table, std::string* error);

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
