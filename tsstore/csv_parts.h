// Reading a large file's rows in parts, each on a thread of its own with its own handle on the
// file: where the parts begin (at line starts), how many rows each holds, the table sized for all
// of them at once, and the first fault of the file as a reading from the start would meet it.
#pragma once

#include <cstdio>
#include <string>

#include "platform/com.h"
#include "tsstore/csv_fields.h"
#include "tsstore/csv_file.h"
#include "tsstore/table.h"

namespace csv_detail {

class DeclaredMissing;

// Where the text ends once the frame (blanks and line ends at the end) is left out, read from the
// back of the file.
bool FrameStart(FILE* file, unsigned long long begin, unsigned long long length, unsigned long long* end);
// The number of line ends in [begin, end): the number of rows below the header.
bool CountLineEnds(FILE* file, unsigned long long begin, unsigned long long end, size_t* count);

// Reads the file's header and first row, then its rows in parts on threads of their own, each
// opening path again; false when the file is too small for parts, with the file's position
// anywhere. Otherwise *hr is the outcome, with its message in error.
bool ParseHeadThenParts(FILE* file, const NativePath& path, unsigned long long begin, unsigned long long end,
                        unsigned threads, const DeclaredMissing* declared, CsvTable* table, HRESULT* hr,
                        std::string* error, const std::string& shownPath);

}  // namespace csv_detail
