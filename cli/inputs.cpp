#include "cli/inputs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "cli/report.h"

namespace {

std::string RowText(size_t row) { return "line " + std::to_string(row + 2); }  // the header is line 1

// The first row at which other's times differ from the first file's, or "" when they agree.
std::string TimeMismatch(const InputTable& table, const CsvTable& other, const std::string& file)
{
    const bool otherDates = other.timeType == 3 || other.timeType == 4;
    if (otherDates != table.dates())
        return file + (otherDates ? " has dates in its time column, " : " has numbers in its time column, ") +
               table.files.front() + (table.dates() ? " dates" : " numbers");
    const size_t common = std::min(table.times.size(), other.times.size());
    for (size_t row = 0; row < common; ++row) {
        if (table.times[row] != other.times[row])
            return file + ": " + RowText(row) + " has the time " + ShownTime(other.times[row], otherDates) +
                   " where " + table.files.front() + " has " + ShownTime(table.times[row], table.dates());
    }
    if (other.times.size() != table.times.size()) {
        const bool shorter = other.times.size() < table.times.size();
        return file + ": " + RowText(common) + (shorter ? " is missing" : " is one row too many") + ": it has " +
               std::to_string(other.times.size()) + " rows, " + table.files.front() + " has " +
               std::to_string(table.times.size());
    }
    return "";
}

bool WholeNumber(const std::string& text, size_t* number)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *number = size_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// One character class at pattern[position], '[' already seen; position ends past the ']'.
bool MatchesClass(const std::string& pattern, size_t* position, char c, bool* valid)
{
    size_t i = *position;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool found = false;
    bool first = true;
    for (; i < pattern.size() && (pattern[i] != ']' || first); ++i, first = false) {
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            found = found || (pattern[i] <= c && c <= pattern[i + 2]);
            i += 2;
        } else {
            found = found || pattern[i] == c;
        }
    }
    *valid = i < pattern.size();
    *position = i + 1;
    return found != negated;
}

}  // namespace

std::string ShownTime(double time, bool dates)
{
    if (dates)
        return FormatDate(time);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", time);
    return text;
}

bool LoadInputs(const std::vector<std::string>& files, unsigned threads, InputTable* table, std::string* error)
{
    std::set<std::string> names;
    for (const std::string& file : files) {
        CsvTable read;
        std::string message;
        if (FAILED(ReadCsvColumns(file, &read, &message, threads))) {
            *error = file + ": " + message;
            return false;
        }
        if (table->files.empty()) {
            table->times = std::move(read.times);
            table->timeType = read.timeType;
        } else if (std::string mismatch = TimeMismatch(*table, read, file); !mismatch.empty()) {
            *error = mismatch;
            return false;
        }
        table->files.push_back(file);
        for (TSContainer::Series& series : read.series) {
            InputColumn column;
            OleToUtf8(series.name, &column.name);  // the loader took it from UTF-8
            if (!names.insert(column.name).second) {
                *error = file + ": the column '" + column.name + "' is in an earlier file too";
                return false;
            }
            column.oleName = std::move(series.name);
            column.file = file;
            column.values = std::move(series.values);
            for (double value : column.values)
                column.missing += std::isnan(value);
            table->columns.push_back(std::move(column));
        }
    }
    if (table->columns.empty()) {
        *error = files.front() + ": there is no column besides the time";
        return false;
    }
    return true;
}

bool MatchesPattern(const std::string& pattern, const std::string& name)
{
    // Iterative matching with one back-track point for the last '*'.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '[') {
            size_t next = p + 1;
            bool valid = false;
            if (MatchesClass(pattern, &next, name[n], &valid) && valid) {
                p = next;
                ++n;
                continue;
            }
            if (!valid && name[n] == '[') {  // an unclosed '[' stands for itself
                ++p;
                ++n;
                continue;
            }
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
            continue;
        }
        if (starP == std::string::npos)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool FindColumn(const InputTable& table, const std::string& text, size_t* column, std::string* error)
{
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == text) {
            *column = i;
            return true;
        }
    size_t number = 0;
    if (WholeNumber(text, &number) && number >= 1 && number <= table.columns.size()) {
        *column = number - 1;
        return true;
    }
    *error = "no column is named '" + text + "'";
    if (WholeNumber(text, &number))
        *error += " and there are " + std::to_string(table.columns.size()) + " series columns";
    return false;
}

bool SelectRuns(const InputTable& table, size_t observed, const std::vector<std::string>& patterns,
                std::vector<size_t>* runs, std::string* error)
{
    std::vector<bool> chosen(table.columns.size(), patterns.empty());
    for (const std::string& pattern : patterns) {
        size_t column = 0;
        bool matched = false;
        std::string ignored;
        if (FindColumn(table, pattern, &column, &ignored)) {
            chosen[column] = matched = true;
        } else {
            for (size_t i = 0; i < table.columns.size(); ++i)
                if (MatchesPattern(pattern, table.columns[i].name))
                    chosen[i] = matched = true;
        }
        if (!matched) {
            *error = "--simulated '" + pattern + "' matches no column (the columns are";
            for (size_t i = 0; i < table.columns.size() && i < 8; ++i)
                *error += (i ? ", " : " ") + table.columns[i].name;
            *error += table.columns.size() > 8 ? ", ...)" : ")";
            return false;
        }
    }
    chosen[observed] = false;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i])
            runs->push_back(i);
    if (runs->empty()) {
        *error = "there is no simulated column besides the observed one '" + table.columns[observed].name + "'";
        return false;
    }
    return true;
}
