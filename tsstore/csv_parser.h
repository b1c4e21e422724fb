// The table parser: the header row's names, then every row's time and values, from the lines that a
// line reader (tsstore/csv_lines.h) hands out; the whole text at once, or the rows of one part of a
// file into a table already sized for all of them.
#pragma once

#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "tsaccess/tsaccess.h"
#include "tsstore/csv_fields.h"
#include "tsstore/iso_date.h"
#include "tsstore/table.h"

namespace csv_detail {

// The form of a file's rows, as its header and first row set it, for parsers of parts of it.
struct CsvForm {
    char separator = ',';
    size_t columns = 0;
    bool datesOnAxis = false;
};

// Parses the lines that Lines hands out (LineReader, or FileLineReader for a file read in pieces).
template <class Lines>
class CsvParser {
public:
    explicit CsvParser(Lines& lines, size_t expectedRows = 0, const DeclaredMissing* declared = nullptr)
        : lines_(lines), expectedRows_(expectedRows), declared_(declared)
    {
    }

    CsvForm form() const { return {separator_, columns_, datesOnAxis_}; }

    // Parses the rows of one part of a file, whose lines come after the file's first
    // firstLine - 1 lines, into the rows from firstRow on of table, which is sized for them all;
    // count is the number of rows of the part. False for a fault, or for a part that holds
    // another number of rows (the file changed while it was read).
    bool parseRows(const CsvForm& form, CsvTable* table, size_t firstRow, size_t count, size_t firstLine)
    {
        separator_ = form.separator;
        columns_ = form.columns;
        datesOnAxis_ = form.datesOnAxis;
        lineOffset_ = firstLine - 1;
        columnData_.clear();
        for (TableSeries& series : table->series)
            columnData_.push_back(series.values.data());
        size_t row = firstRow;
        std::string_view line;
        while (lines_.next(&line)) {
            if (row == firstRow + count)
                return fail(0, "the file changed while it was read");
            if (!readRow(line, table, &row))
                return false;
        }
        return row == firstRow + count || fail(0, "the file changed while it was read");
    }

    bool parse(CsvTable* table)
    {
        std::string_view header;
        if (!lines_.next(&header) || Trimmed(header).empty())
            return fail(0, "the header row is missing");
        separator_ = FindSeparator(header);
        if (!readHeader(header, table))
            return false;
        std::string_view row;
        while (lines_.next(&row))
            if (!readRow(row, table))
                return false;
        return true;
    }

    const ContentError& fault() const { return fault_; }

private:
    bool fail(size_t column, std::string what)
    {
        fault_ = {lineOffset_ + (lines_.number() == 0 ? 1 : lines_.number()), column, std::move(what)};
        return false;
    }

    bool readHeader(std::string_view header, CsvTable* table)
    {
        if (!SplitFields(header, lines_.number(), separator_, &fields_, &fault_))
            return false;
        columns_ = fields_.size();
        std::set<OleString, std::less<>> names;
        table->series.resize(columns_ - 1);
        // Storage for every row at once, when the caller knows how many there are: a table of
        // many long columns then needs no room beyond its values while it grows.
        table->times.reserve(expectedRows_);
        for (TableSeries& column : table->series)
            column.values.reserve(expectedRows_);
        for (size_t column = 1; column < columns_; ++column) {
            OleString& name = table->series[column - 1].name;
            if (fields_[column].empty())
                return fail(column + 1, "the item name is empty");
            if (!Utf8ToOle(fields_[column], &name))
                return fail(column + 1, "the item name is not valid UTF-8");
            if (!names.insert(name).second)
                return fail(column + 1, "the item name " + Shown(fields_[column]) + " appears twice");
        }
        return true;
    }

    // Appends the row to table, or, with at, stores it in row *at of the table's sized columns and
    // counts *at on.
    bool readRow(std::string_view row, CsvTable* table, size_t* at = nullptr)
    {
        if ((at || !table->times.empty()) && readPlainRow(row, table, at))
            return true;
        if (!SplitFields(row, lineOffset_ + lines_.number(), separator_, &fields_, &fault_))
            return false;
        if (fields_.size() != columns_)
            return fail(0, std::to_string(fields_.size()) + (fields_.size() == 1 ? " field" : " fields") +
                               ", expected " + std::to_string(columns_));
        if (!at && table->times.empty()) {
            datesOnAxis_ = LooksLikeDate(fields_[0]);
            table->timeType = datesOnAxis_ ? TSTimeDate : TSTimeNumber;
        }
        double time = 0.0;
        if (!readTime(fields_[0], &time))
            return false;
        if (at)
            table->times[*at] = time;
        else
            table->times.push_back(time);
        for (size_t column = 1; column < columns_; ++column) {
            double value = 0.0;
            if (declared_ && declared_->holdsText(fields_[column])) {
                value = std::numeric_limits<double>::quiet_NaN();
            } else switch (ParseNumber(fields_[column], &value)) {
            case FieldNumber::Number:
            case FieldNumber::Missing: break;
            case FieldNumber::NotNumber: return fail(column + 1, Shown(fields_[column]) + " is not a number");
            case FieldNumber::OutOfRange: return fail(column + 1, Shown(fields_[column]) + " is out of range");
            }
            if (declared_ && declared_->holdsNumber(value))
                value = std::numeric_limits<double>::quiet_NaN();
            if (at)
                table->series[column - 1].values[*at] = value;
            else
                table->series[column - 1].values.push_back(value);
        }
        if (at)
            ++*at;
        return true;
    }

    // The common row, without quotes, read straight from the line: its fields are the texts between
    // the separators, trimmed, as SplitFields gives them, and no field is copied. False, with
    // nothing stored, for any other row and for one that does not read in full (a field that is not
    // a number, a field too many or too few): readRow then reads it the general way, which gives
    // the row's outcome and its message.
    bool readPlainRow(std::string_view row, CsvTable* table, size_t* at)
    {
        if (row.find('"') != std::string_view::npos)
            return false;
        values_.resize(columns_ - 1);
        double time = 0.0;
        size_t column = 0;
        for (size_t position = 0;; ++column) {
            size_t end = position;
            while (end < row.size() && row[end] != separator_)
                ++end;
            if (column == columns_)
                return false;
            const std::string_view field = Trimmed(row.substr(position, end - position));
            if (column == 0) {
                if (datesOnAxis_ ? !tsstore::ParseIsoDateTime(field, &time)
                                 : ParseNumber(field, &time) != FieldNumber::Number)
                    return false;
            } else if (!readValue(field, &values_[column - 1])) {
                return false;
            }
            if (end == row.size())
                break;
            position = end + 1;
        }
        if (column + 1 != columns_)
            return false;
        if (at) {
            table->times[*at] = time;
            for (size_t k = 0; k < values_.size(); ++k)
                columnData_[k][*at] = values_[k];
            ++*at;
        } else {
            table->times.push_back(time);
            for (size_t k = 0; k < values_.size(); ++k)
                table->series[k].values.push_back(values_[k]);
        }
        return true;
    }

    // A value field as readRow reads it; false when it is not a number.
    bool readValue(std::string_view field, double* value) const
    {
        if (declared_ && declared_->holdsText(field)) {
            *value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        switch (ParseNumber(field, value)) {
        case FieldNumber::Number:
        case FieldNumber::Missing: break;
        case FieldNumber::NotNumber:
        case FieldNumber::OutOfRange: return false;
        }
        if (declared_ && declared_->holdsNumber(*value))
            *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }

    bool readTime(const std::string& field, double* time)
    {
        if (datesOnAxis_) {
            if (!tsstore::ParseIsoDateTime(field, time))
                return fail(1, Shown(field) + " is not a date" + kDateHint);
            return true;
        }
        switch (ParseNumber(field, time)) {
        case FieldNumber::Number: return true;
        case FieldNumber::Missing: return fail(1, "the time is missing");
        case FieldNumber::NotNumber:
            return fail(1, Shown(field) + " is not a number" + (LooksLikeOtherDate(field) ? kDateHint : ""));
        case FieldNumber::OutOfRange: return fail(1, Shown(field) + " is out of range");
        }
        return false;
    }

    Lines& lines_;
    size_t expectedRows_;
    const DeclaredMissing* declared_;
    size_t lineOffset_ = 0;  // the lines of the file before the first that lines_ hands out
    ContentError fault_;
    char separator_ = ',';
    size_t columns_ = 0;
    bool datesOnAxis_ = false;
    std::vector<std::string> fields_;
    std::vector<double> values_;  // a plain row's values, stored once the whole row has read
    std::vector<double*> columnData_;  // the sized columns that parseRows stores into
};

}  // namespace csv_detail
