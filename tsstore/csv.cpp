// The public ways into CSV reading (tsstore/csv.h), over the pieces that do the work: the field
// grammar (csv_fields.h), the line readers (csv_lines.h), the table parser (csv_parser.h), the
// files (csv_file.h) and the reading of a large file in parts (csv_parts.h).
#include "tsstore/csv.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/result.h"
#include "tsstore/csv_fields.h"
#include "tsstore/csv_file.h"
#include "tsstore/csv_lines.h"
#include "tsstore/csv_parser.h"
#include "tsstore/csv_parts.h"

using namespace csv_detail;

namespace {

// Parses a whole text, as ParseCsv does, with the caller's declared missing values.
HRESULT ParseText(std::string_view text, const DeclaredMissing* declared, CsvTable* table, std::string* error)
{
    // Tested on the raw text, before WithoutFrame strips anything, so UTF-16 input gets its own
    // message instead of a parser fault.
    if (LooksLikeUtf16(text)) {
        SetError(error, kUtf16Refusal);
        return E_INVALIDARG;
    }
    // The 0 stands where ParseFile passes its count of line ends; here no lines are counted
    // beforehand.
    LineReader lines(WithoutFrame(text));
    CsvParser<LineReader> parser(lines, 0, declared);
    // Parsing fills a local table that is moved out only on success, so a refused text leaves the
    // caller's table as it was.
    CsvTable parsed;
    if (!parser.parse(&parsed)) {
        SetError(error, Describe(parser.fault()));
        return E_INVALIDARG;
    }
    *table = std::move(parsed);
    return S_OK;
}

// Narrows the file to the bytes from begin to end, then parses them in parts when threads allow
// it, or else in one pass through FileLineReader. A file whose length cannot be had goes through
// ParseText instead.
HRESULT ParseFile(FILE* file, const NativePath& path, unsigned threads, const std::vector<std::string>& missingValues,
                  const std::string& shownPath, CsvTable* table, std::string* error)
{
    unsigned long long length = 0;
    unsigned long long begin = 0;
    unsigned long long end = 0;
    size_t rows = 0;
    char start[3] = {};
    // The parsers get a pointer to this local, so it has to outlive them; a null pointer stands
    // for an empty list.
    const DeclaredMissing declaredMarks(missingValues);
    const DeclaredMissing* declared = declaredMarks.empty() ? nullptr : &declaredMarks;
    const auto cannotRead = [&] {
        SetError(error, "cannot read '" + shownPath + "'");
        return E_FAIL;
    };
    if (!FileLength(file, &length)) {
        // Not a regular file: the text as a whole.
        std::string content;
        char buffer[1 << 16];
        size_t read = 0;
        // fread returns 0 both at the end and on an error, so only the ferror test below tells a
        // complete text from a cut one.
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, read);
        if (std::ferror(file))
            return cannotRead();
        return ParseText(content, declared, table, error);
    }
    // A file shorter than three bytes is no error: with length 2 both sides are 2, and an empty
    // file compares 0 with 0.
    if (std::fread(start, 1, size_t(std::min<unsigned long long>(length, sizeof start)), file) !=
        std::min<unsigned long long>(length, sizeof start))
        return cannotRead();
    // The view covers only the bytes really read, not the zeros that pad start for a short file.
    if (LooksLikeUtf16(std::string_view(start, size_t(std::min<unsigned long long>(length, sizeof start))))) {
        SetError(error, kUtf16Refusal);
        return E_INVALIDARG;
    }
    // With a mark present begin becomes 3, so the later steps start at the first byte after it.
    if (std::string_view(start, sizeof start) == kByteOrderMark && length >= kByteOrderMark.size())
        begin = kByteOrderMark.size();
    if (!FrameStart(file, begin, length, &end))
        return cannotRead();
    // The return value says whether the attempt settled the matter, and partsHr carries its
    // outcome, success or failure. On false the single pass below does the whole range again.
    HRESULT partsHr = S_OK;
    if (threads > 1 && ParseHeadThenParts(file, path, begin, end, threads, declared, table, &partsHr, error, shownPath))
        return partsHr;
    // Counting comes first because the parser takes the number of rows at construction; the file
    // must then be put back to begin, where FileLineReader starts.
    if (!CountLineEnds(file, begin, end, &rows) || !Seek(file, begin))
        return cannotRead();
    FileLineReader lines(file, end - begin);
    CsvParser<FileLineReader> parser(lines, rows, declared);
    CsvTable parsed;
    const bool parsedWell = parser.parse(&parsed);
    // Asked before the parser's verdict: a failed read can look like an early end of the text,
    // which might parse well or be blamed on the content.
    if (lines.failed())
        return cannotRead();
    if (!parsedWell) {
        SetError(error, Describe(parser.fault()));
        return E_INVALIDARG;
    }
    *table = std::move(parsed);
    return S_OK;
}

// The file is opened by path, while shownPath serves the messages.
HRESULT ReadColumnsFromPath(const NativePath& path, const std::string& shownPath, unsigned threads,
                            const std::vector<std::string>& missingValues, CsvTable* table, std::string* error)
{
    InputFile file;
    RETURN_IF_FAILED(OpenInput(path, shownPath, &file, error));
    return ParseFile(file.get(), path, threads, missingValues, shownPath, table, error);
}

// Holds the whole file in memory and parses it in one pass, without declared missing values.
HRESULT ReadWholeTable(const NativePath& path, const std::string& shownPath, CsvTable* table, std::string* error)
{
    std::string content;
    RETURN_IF_FAILED(ReadWholeFile(path, shownPath, &content, error));
    return ParseText(content, nullptr, table, error);
}

}  // namespace

// A null table is refused before the path is converted or opened, and error is then left unset.
HRESULT ReadCsvColumns(const std::string& path, CsvTable* table, std::string* error, unsigned threads,
                       const std::vector<std::string>& missingValues)
{
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !table);
        NativePath nativePath;
        RETURN_IF_FAILED(FromUtf8Path(path, &nativePath, error));
        return ReadColumnsFromPath(nativePath, path, threads, missingValues, table, error);
    });
}

HRESULT ParseCsv(std::string_view text, CsvTable* table, std::string* error)
{
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !table);
        return ParseText(text, nullptr, table, error);
    });
}

HRESULT ReadCsvFile(const std::string& path, CsvTable* table, std::string* error)
{
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !table);
        NativePath nativePath;
        RETURN_IF_FAILED(FromUtf8Path(path, &nativePath, error));
        return ReadWholeTable(nativePath, path, table, error);
    });
}

HRESULT ReadCsvFile(const OleString& path, CsvTable* table, std::string* error)
{
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !table);
        std::string utf8Path;
#ifdef _WIN32
        // A failed conversion is ignored here, since it can only spoil the wording of a message.
        OleToUtf8(path, &utf8Path);  // only for messages: the file is opened by its UTF-16 name
        return ReadWholeTable(path, utf8Path, table, error);
#else
        // Here the UTF-8 form is itself the name used to open the file, so a path that does not
        // convert has to be refused.
        if (!OleToUtf8(path, &utf8Path)) {
            SetError(error, "the path is not valid UTF-16");
            return E_INVALIDARG;
        }
        return ReadWholeTable(utf8Path, utf8Path, table, error);
#endif
    });
}
