// Tables of series in CSV files, read into a CsvTable (tsstore/table.h), from which the container
// loads (LoadCsvFile, tsstore/container.h) and the command-line program takes its columns.
//
// The format: a header row, then one row per time step. The first column is the time: plain
// numbers (an axis of TimeType 0), or ISO 8601 dates "YYYY-MM-DD" and date-times
// "YYYY-MM-DDThh:mm" or "YYYY-MM-DDThh:mm:ss" (a space may stand for the "T"), which make an axis
// of TimeType 3 holding automation dates (days since 1899-12-30, the time of day as the fraction).
// The first data row decides which of the two a file holds. Every further column is an item of
// ValueType 2 named by its header field. The separator is the first comma, semicolon or tab of the
// header row outside quotes. Fields may be quoted ("" stands for a quote) and are trimmed of
// surrounding blanks. An empty field, NaN, NA, N/A or null (any case) is a missing value; a time is
// never missing. A UTF-16 file (with or without its byte order mark) is refused as such, and a time
// that looks like a date in another form gets a hint at the ISO 8601 forms.
// A UTF-8 byte order mark, CRLF line ends and empty lines at the end are accepted. Item names are
// UTF-8, must not be empty and must differ from each other (exactly, case counting).
//
// Codes:
// - HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (0x80070002) when the file or its folder is missing;
// - E_ACCESSDENIED when it may not be read, E_FAIL when reading fails otherwise;
// - E_INVALIDARG for bad content, and for a path that is empty or not valid Unicode;
// - E_OUTOFMEMORY.
// The message of a content error names the line (1 is the header) and, where there is one, the
// column (1 is the time): "line 7, column 3: 'abc' is not a number". A failed read leaves the
// table as it was: the whole file is read and checked before anything is handed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "tsstore/table.h"

// Parses the text of a whole file.
HRESULT ParseCsv(std::string_view text, CsvTable* table, std::string* error);

// Reads the file's columns without a container, for a program that makes its own containers
// from them: the same table and the same messages as ParseCsv on the file's text, read a piece at
// a time, so that no more than the values and one piece of text per thread are held at once. With
// threads above 1, a file of more than a few hundred KiB of rows is read in that many parts at
// once, each on a thread of its own; the fault reported is still the first in the file. The path
// is UTF-8. error may be null. A value field that equals one of missingValues as written, or as a
// number (so "-9999" also catches "-9999.0"), is missing too.
HRESULT ReadCsvColumns(const std::string& path, CsvTable* table, std::string* error, unsigned threads = 1,
                       const std::vector<std::string>& missingValues = {});

// Reads the whole file and parses it as ParseCsv does. The path is UTF-8 in the first form and
// UTF-16 in the second. error may be null.
HRESULT ReadCsvFile(const std::string& path, CsvTable* table, std::string* error);
HRESULT ReadCsvFile(const OleString& path, CsvTable* table, std::string* error);
