#include "tsstore/csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "platform/result.h"
#include "tsstore/iso_date.h"

namespace {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); the native headers do not define it.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

void SetError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

// ---- lines and fields ----------------------------------------------------------------------------

struct ContentError {
    size_t line = 0;
    size_t column = 0;  // 0 when the fault is the row as a whole
    std::string what;
};

std::string Describe(const ContentError& fault)
{
    std::string message = "line " + std::to_string(fault.line);
    if (fault.column != 0)
        message += ", column " + std::to_string(fault.column);
    return message + ": " + fault.what;
}

// A field as a message shows it: quoted, and shortened when long.
std::string Shown(std::string_view field)
{
    constexpr size_t longest = 40;
    const bool shortened = field.size() > longest;
    std::string shown = "'";
    shown.append(field.substr(0, longest));
    shown.append(shortened ? "...'" : "'");
    return shown;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The lines of a text, without their line ends (LF or CRLF).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view* line)
    {
        if (position_ > text_.size())
            return false;
        size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos)
            end = text_.size();
        *line = text_.substr(position_, end - position_);
        if (!line->empty() && line->back() == '\r')
            line->remove_suffix(1);
        position_ = end + 1;
        ++number_;
        return true;
    }
    size_t number() const { return number_; }

private:
    std::string_view text_;
    size_t position_ = 0;
    size_t number_ = 0;
};

// The first comma, semicolon or tab outside quotes; a header without one has a single column.
char FindSeparator(std::string_view header)
{
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';' || c == '\t'))
            return c;
    }
    return ',';
}

// Splits a line into trimmed fields; a quoted field keeps its blanks and separators.
bool SplitFields(std::string_view line, size_t lineNumber, char separator, std::vector<std::string>* fields,
                 ContentError* fault)
{
    fields->clear();
    const auto skipBlanks = [&](size_t position) {
        while (position < line.size() && line[position] != separator && IsBlank(line[position]))
            ++position;
        return position;
    };
    size_t position = 0;
    for (;;) {
        position = skipBlanks(position);
        std::string field;
        if (position < line.size() && line[position] == '"') {
            bool closed = false;
            for (++position; position < line.size() && !closed;) {
                const char c = line[position++];
                if (c != '"')
                    field += c;
                else if (position < line.size() && line[position] == '"')
                    field += line[position++];
                else
                    closed = true;
            }
            position = skipBlanks(position);
            if (!closed || (position < line.size() && line[position] != separator)) {
                *fault = {lineNumber, fields->size() + 1,
                          closed ? "unexpected text after a closing quote" : "a quote is not closed"};
                return false;
            }
        } else {
            size_t end = line.find(separator, position);
            if (end == std::string_view::npos)
                end = line.size();
            field = Trimmed(line.substr(position, end - position));
            position = end;
        }
        fields->push_back(std::move(field));
        if (position >= line.size())
            return true;
        ++position;  // past the separator
    }
}

// ---- numbers and times ---------------------------------------------------------------------------

enum class FieldNumber { Number, Missing, NotNumber, OutOfRange };

// The marks that stand for a missing value besides an empty field: what R, spreadsheets and
// databases write for one.
constexpr std::string_view kMissingMarks[] = {"nan", "na", "n/a", "null"};

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (char(text[i] | 0x20) != lowerCase[i])
            return false;
    return true;
}

bool IsMissingMark(std::string_view field)
{
    if (field.empty())
        return true;
    for (std::string_view mark : kMissingMarks)
        if (EqualsIgnoringCase(field, mark))
            return true;
    return false;
}

// Decimal notation as C writes it, independent of the locale, with an optional leading '+'.
FieldNumber ParseNumber(std::string_view field, double* value)
{
    if (IsMissingMark(field)) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return FieldNumber::Missing;
    }
    std::string_view digits = field;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-' || digits.front() == '+')
            return FieldNumber::NotNumber;
    }
    const char* end = digits.data() + digits.size();
    const auto [stop, status] = std::from_chars(digits.data(), end, *value);
    if (status == std::errc::result_out_of_range)
        return FieldNumber::OutOfRange;
    if (status != std::errc() || stop != end)
        return FieldNumber::NotNumber;
    return FieldNumber::Number;
}

// The values that a reader's caller declared missing: as written, and as numbers, so that
// "-9999" also catches "-9999.0".
class DeclaredMissing {
public:
    DeclaredMissing() = default;
    explicit DeclaredMissing(const std::vector<std::string>& marks)
    {
        for (const std::string& mark : marks) {
            const std::string_view text = Trimmed(mark);
            texts_.emplace_back(text);
            double number = 0.0;
            if (ParseNumber(text, &number) == FieldNumber::Number)
                numbers_.push_back(number);
        }
    }
    bool empty() const { return texts_.empty(); }
    bool holdsText(std::string_view field) const
    {
        return std::find(texts_.begin(), texts_.end(), field) != texts_.end();
    }
    bool holdsNumber(double value) const
    {
        return std::find(numbers_.begin(), numbers_.end(), value) != numbers_.end();
    }

private:
    std::vector<std::string> texts_;
    std::vector<double> numbers_;
};

// A field that someone meant as a date, written in a form other than ISO 8601: digits with dots,
// slashes or dashes between them ("01.10.2023", "2023/10/01", "10-01-2023").
bool LooksLikeOtherDate(std::string_view field)
{
    size_t digits = 0, marks = 0;
    for (char c : field) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' || c == '/' || c == '-' || c == ':')
            ++marks;
    }
    return digits >= 4 && (field.find('/') != std::string_view::npos || field.find(':') != std::string_view::npos ||
                           std::count(field.begin(), field.end(), '.') >= 2 ||
                           std::count(field.begin() + 1, field.end(), '-') >= 2) &&
           marks > 0;
}

constexpr char kDateHint[] = "; dates are read as ISO 8601, e.g. 2023-10-01 or 2023-10-01T06:00";

bool LooksLikeDate(std::string_view field)
{
    if (field.size() < 5 || field[4] != '-')
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (field[i] < '0' || field[i] > '9')
            return false;
    return true;
}

// ---- the table -----------------------------------------------------------------------------------

// The byte order mark at the start of a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether a file's first bytes are UTF-16 text: a UTF-16 byte order mark, or, without one, the
// zero bytes that every ASCII character brings in UTF-16. Read as UTF-8, such a file would be
// answered with its raw bytes in the messages.
bool LooksLikeUtf16(std::string_view head)
{
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")
        return true;
    return head.size() >= 2 && (head[0] == '\0') != (head[1] == '\0');
}

constexpr char kUtf16Refusal[] = "the file is UTF-16 text; save it as UTF-8 (or plain ASCII) CSV";

bool IsFrame(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

// Drops the byte order mark and the empty lines (and blanks) at the end.
std::string_view WithoutFrame(std::string_view text)
{
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    while (!text.empty() && IsFrame(text.back()))
        text.remove_suffix(1);
    return text;
}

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
        for (TSContainer::Series& column : table->series)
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
};

// ---- files ---------------------------------------------------------------------------------------

#ifdef _WIN32
typedef OleString NativePath;  // opened with _wfopen, the one way to reach every file name there
#else
typedef std::string NativePath;  // UTF-8, as the file system takes it
#endif

// A UTF-8 path as the file functions take it.
HRESULT FromUtf8Path(const std::string& path, NativePath* nativePath, std::string* error)
{
#ifdef _WIN32
    if (!Utf8ToOle(path, nativePath)) {
        SetError(error, "the path is not valid UTF-8");
        return E_INVALIDARG;
    }
#else
    *nativePath = path;
#endif
    return S_OK;
}

HRESULT OpenErrorCode(int error)
{
    switch (error) {
    case ENOENT: return kFileNotFound;
    case EACCES: case EPERM: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

class FileCloser {
public:
    explicit FileCloser(FILE* file) : file_(file) {}
    ~FileCloser()
    {
        if (file_)
            std::fclose(file_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* file_;
};

FILE* OpenForReading(const NativePath& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

// Opens a file named by a caller, or says why it cannot: a name that the file functions would cut
// short at a null character is refused before anything is opened.
HRESULT OpenInput(const NativePath& path, const std::string& shownPath, FILE** file, std::string* error)
{
    if (path.empty() || path.find(NativePath::value_type(0)) != NativePath::npos) {
        SetError(error, "the path is empty or holds a null character");
        return E_INVALIDARG;
    }
    *file = OpenForReading(path);
    if (!*file) {
        const int openError = errno;
        SetError(error, "cannot open '" + shownPath + "': " + std::strerror(openError));
        return OpenErrorCode(openError);
    }
    return S_OK;
}

HRESULT ReadWholeFile(const NativePath& path, const std::string& shownPath, std::string* content, std::string* error)
{
    FILE* file = nullptr;
    RETURN_IF_FAILED(OpenInput(path, shownPath, &file, error));
    FileCloser closer(file);
    char buffer[1 << 16];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content->append(buffer, read);
    if (std::ferror(file)) {
        SetError(error, "cannot read '" + shownPath + "'");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT LoadFromPath(const NativePath& path, const std::string& shownPath, TSContainer& container,
                     std::string* error)
{
    std::string content;
    RETURN_IF_FAILED(ReadWholeFile(path, shownPath, &content, error));
    CsvTable table;
    RETURN_IF_FAILED(ParseCsv(content, &table, error));
    return container.ReplaceContents(std::move(table.times), table.timeType, std::move(table.series));
}

// The lines of a part of a file, read a piece at a time: the same lines that LineReader gives for
// that part's text. A line stays valid until the next call.
class FileLineReader {
public:
    FileLineReader(FILE* file, unsigned long long length) : file_(file), remaining_(length) {}

    bool next(std::string_view* line)
    {
        if (finished_ || failed_)
            return false;
        size_t end = std::string::npos;
        for (;;) {
            end = buffer_.find('\n', scanned_);
            if (end != std::string::npos || remaining_ == 0)
                break;
            scanned_ = buffer_.size();
            if (!fill())
                return false;
        }
        if (end == std::string::npos) {
            end = buffer_.size();
            finished_ = true;
        }
        *line = std::string_view(buffer_).substr(start_, end - start_);
        if (!line->empty() && line->back() == '\r')
            line->remove_suffix(1);
        start_ = scanned_ = end + 1;
        ++number_;
        return true;
    }
    size_t number() const { return number_; }
    // The file ended early or could not be read: the lines handed out are not the whole part.
    bool failed() const { return failed_; }

private:
    bool fill()
    {
        constexpr size_t piece = size_t(1) << 20;
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
        const size_t wanted = size_t(std::min<unsigned long long>(piece, remaining_));
        const size_t size = buffer_.size();
        buffer_.resize(size + wanted);
        const size_t read = std::fread(buffer_.data() + size, 1, wanted, file_);
        buffer_.resize(size + read);
        remaining_ -= read;
        if (read == 0)
            failed_ = true;
        return !failed_;
    }

    FILE* file_;
    unsigned long long remaining_;
    std::string buffer_;
    size_t start_ = 0;  // where the next line begins
    size_t scanned_ = 0;  // where the search for its end goes on
    size_t number_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

bool Seek(FILE* file, unsigned long long offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// The file's length, or false when it cannot seek (a pipe).
bool FileLength(FILE* file, unsigned long long* length)
{
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return false;
    const long long end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    const long long end = ftello(file);
#endif
    if (end < 0)
        return false;
    *length = static_cast<unsigned long long>(end);
    return Seek(file, 0);
}

// Where the text ends once the frame (blanks and line ends at the end) is left out, read from the
// back of the file.
bool FrameStart(FILE* file, unsigned long long begin, unsigned long long length, unsigned long long* end)
{
    char block[1 << 16];
    unsigned long long position = length;
    while (position > begin) {
        const size_t size = size_t(std::min<unsigned long long>(sizeof block, position - begin));
        if (!Seek(file, position - size) || std::fread(block, 1, size, file) != size)
            return false;
        for (size_t i = size; i > 0; --i)
            if (!IsFrame(block[i - 1])) {
                *end = position - size + i;
                return true;
            }
        position -= size;
    }
    *end = begin;
    return true;
}

// The number of line ends in [begin, end): the number of rows below the header.
bool CountLineEnds(FILE* file, unsigned long long begin, unsigned long long end, size_t* count)
{
    char block[1 << 16];
    *count = 0;
    if (!Seek(file, begin))
        return false;
    for (unsigned long long position = begin; position < end;) {
        const size_t size = size_t(std::min<unsigned long long>(sizeof block, end - position));
        if (std::fread(block, 1, size, file) != size)
            return false;
        for (size_t i = 0; i < size; ++i)
            *count += block[i] == '\n';
        position += size;
    }
    return true;
}

// The offset just past the first line end at or after from, before limit; limit when there is none.
bool NextLineStart(FILE* file, unsigned long long from, unsigned long long limit, unsigned long long* start)
{
    char block[1 << 16];
    if (!Seek(file, from))
        return false;
    for (unsigned long long position = from; position < limit;) {
        const size_t size = size_t(std::min<unsigned long long>(sizeof block, limit - position));
        if (std::fread(block, 1, size, file) != size)
            return false;
        if (const void* found = std::memchr(block, '\n', size)) {
            *start = position + size_t(static_cast<const char*>(found) - block) + 1;
            return true;
        }
        position += size;
    }
    *start = limit;
    return true;
}

// The smallest part of a file's rows that is parsed on a thread of its own.
constexpr unsigned long long kSmallestPart = 1 << 16;

// One part of a file's rows: the text from begin to end, without its last line end.
struct FilePart {
    unsigned long long begin = 0;
    unsigned long long end = 0;
    size_t firstRow = 0;
    size_t rows = 0;
    HRESULT hr = S_OK;  // E_FAIL: it could not be read; E_INVALIDARG: fault
    ContentError fault;
};

// Reads the rows of a file of rows rows below its header in parts, each on a thread of its own
// with its own handle on the file, into the table, which already holds the header's names and
// time type. The header ends at headerEnd. Gives false (the caller reads it in one piece) when
// the file is too small for parts.
template <class Open>
bool ParseInParts(FILE* file, Open open, unsigned long long headerEnd, unsigned long long end, unsigned threads,
                  const CsvForm& form, const DeclaredMissing* declared, CsvTable* table, FilePart* failed)
{
    const unsigned long long dataBegin = headerEnd + 1;
    const unsigned long long bytes = end > dataBegin ? end - dataBegin : 0;
    const unsigned count = unsigned(std::min<unsigned long long>(threads, bytes / kSmallestPart));
    if (count < 2)
        return false;
    // Parts that start at line starts; a part's text ends before the line end that closes it.
    std::vector<FilePart> parts;
    unsigned long long begin = dataBegin;
    for (unsigned k = 1; k <= count && begin < end; ++k) {
        unsigned long long next = end;
        if (k < count && !NextLineStart(file, dataBegin + bytes / count * k, end, &next)) {
            failed->hr = E_FAIL;
            return true;
        }
        if (next <= begin)
            continue;
        FilePart part;
        part.begin = begin;
        part.end = next == end ? end : next - 1;
        parts.push_back(part);
        begin = next;
    }
    // The rows of each part, then the table sized for them all.
    size_t rows = 0;
    for (FilePart& part : parts) {
        size_t lineEnds = 0;
        if (!CountLineEnds(file, part.begin, part.end, &lineEnds)) {
            failed->hr = E_FAIL;
            return true;
        }
        part.firstRow = rows;
        part.rows = lineEnds + 1;
        rows += part.rows;
    }
    table->times.assign(rows, 0.0);
    for (TSContainer::Series& series : table->series)
        series.values.assign(rows, 0.0);

    auto parse = [&](FilePart& part) {
        try {
            FILE* own = open();
            if (!own || !Seek(own, part.begin)) {
                if (own)
                    std::fclose(own);
                part.hr = E_FAIL;
                return;
            }
            FileLineReader lines(own, part.end - part.begin);
            CsvParser<FileLineReader> parser(lines, 0, declared);
            const bool parsed = parser.parseRows(form, table, part.firstRow, part.rows, 2 + part.firstRow);
            const bool readWell = !lines.failed();
            std::fclose(own);
            if (!readWell)
                part.hr = E_FAIL;
            else if (!parsed) {
                part.hr = E_INVALIDARG;
                part.fault = parser.fault();
            }
        } catch (const std::bad_alloc&) {
            part.hr = E_OUTOFMEMORY;
        } catch (...) {
            part.hr = E_FAIL;
        }
    };
    // A thread that cannot be started leaves its part, and those after it, to this one.
    std::vector<std::thread> workers;
    workers.reserve(parts.size());
    size_t here = parts.size();
    for (size_t k = 1; k < parts.size(); ++k) {
        try {
            workers.emplace_back(parse, std::ref(parts[k]));
        } catch (...) {
            here = k;
            break;
        }
    }
    parse(parts[0]);
    for (size_t k = here; k < parts.size(); ++k)
        parse(parts[k]);
    for (std::thread& worker : workers)
        worker.join();
    // The fault that a reading from the start meets first: that of the first part that has one.
    for (const FilePart& part : parts)
        if (FAILED(part.hr)) {
            *failed = part;
            break;
        }
    return true;
}

// Reads the file's header and first row, then its rows in parts on threads of their own
// (ParseInParts); false when the file is too small for parts, with the file's position anywhere.
template <class Open>
bool ParseHeadThenParts(FILE* file, Open open, unsigned long long begin, unsigned long long end, unsigned threads,
                        const DeclaredMissing* declared, CsvTable* table, HRESULT* hr, std::string* error,
                        const std::string& shownPath)
{
    unsigned long long afterHeader = 0;
    unsigned long long afterFirst = 0;
    if (!NextLineStart(file, begin, end, &afterHeader) || !NextLineStart(file, afterHeader, end, &afterFirst) ||
        afterHeader >= end || end - afterHeader < 2 * kSmallestPart)
        return false;
    // The header and the first row: they set the names, the separator and the kind of times.
    std::string head(size_t(afterFirst - begin), '\0');
    if (!Seek(file, begin) || std::fread(head.data(), 1, head.size(), file) != head.size())
        return false;
    if (afterFirst < end)
        head.pop_back();  // the first row's line end
    LineReader headLines(head);
    CsvParser<LineReader> headParser(headLines, 0, declared);
    CsvTable parsed;
    if (!headParser.parse(&parsed)) {
        SetError(error, Describe(headParser.fault()));
        *hr = E_INVALIDARG;
        return true;
    }
    FilePart failed;
    if (!ParseInParts(file, open, afterHeader - 1, end, threads, headParser.form(), declared, &parsed, &failed))
        return false;
    *hr = failed.hr;
    if (failed.hr == E_FAIL)
        SetError(error, "cannot read '" + shownPath + "'");
    else if (failed.hr == E_INVALIDARG)
        SetError(error, Describe(failed.fault));
    else if (SUCCEEDED(failed.hr))
        *table = std::move(parsed);
    return true;
}

// Parses a whole text, as ParseCsv does, with the caller's declared missing values.
HRESULT ParseText(std::string_view text, const DeclaredMissing* declared, CsvTable* table, std::string* error)
{
    if (LooksLikeUtf16(text)) {
        SetError(error, kUtf16Refusal);
        return E_INVALIDARG;
    }
    LineReader lines(WithoutFrame(text));
    CsvParser<LineReader> parser(lines, 0, declared);
    CsvTable parsed;
    if (!parser.parse(&parsed)) {
        SetError(error, Describe(parser.fault()));
        return E_INVALIDARG;
    }
    *table = std::move(parsed);
    return S_OK;
}

template <class Open>
HRESULT ParseFile(FILE* file, Open open, unsigned threads, const std::vector<std::string>& missingValues,
                  const std::string& shownPath, CsvTable* table, std::string* error)
{
    unsigned long long length = 0;
    unsigned long long begin = 0;
    unsigned long long end = 0;
    size_t rows = 0;
    char start[3] = {};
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
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, read);
        if (std::ferror(file))
            return cannotRead();
        return ParseText(content, declared, table, error);
    }
    if (std::fread(start, 1, size_t(std::min<unsigned long long>(length, sizeof start)), file) !=
        std::min<unsigned long long>(length, sizeof start))
        return cannotRead();
    if (LooksLikeUtf16(std::string_view(start, size_t(std::min<unsigned long long>(length, sizeof start))))) {
        SetError(error, kUtf16Refusal);
        return E_INVALIDARG;
    }
    if (std::string_view(start, sizeof start) == kByteOrderMark && length >= kByteOrderMark.size())
        begin = kByteOrderMark.size();
    if (!FrameStart(file, begin, length, &end))
        return cannotRead();
    HRESULT partsHr = S_OK;
    if (threads > 1 && ParseHeadThenParts(file, open, begin, end, threads, declared, table, &partsHr, error, shownPath))
        return partsHr;
    if (!CountLineEnds(file, begin, end, &rows) || !Seek(file, begin))
        return cannotRead();
    FileLineReader lines(file, end - begin);
    CsvParser<FileLineReader> parser(lines, rows, declared);
    CsvTable parsed;
    const bool parsedWell = parser.parse(&parsed);
    if (lines.failed())
        return cannotRead();
    if (!parsedWell) {
        SetError(error, Describe(parser.fault()));
        return E_INVALIDARG;
    }
    *table = std::move(parsed);
    return S_OK;
}

HRESULT ReadColumnsFromPath(const NativePath& path, const std::string& shownPath, unsigned threads,
                            const std::vector<std::string>& missingValues, CsvTable* table, std::string* error)
{
    FILE* file = nullptr;
    RETURN_IF_FAILED(OpenInput(path, shownPath, &file, error));
    FileCloser closer(file);
    const auto open = [&path] { return OpenForReading(path); };
    return ParseFile(file, open, threads, missingValues, shownPath, table, error);
}

}  // namespace

HRESULT ReadCsvColumns(const std::string& path, CsvTable* table, std::string* error, unsigned threads,
                       const std::vector<std::string>& missingValues)
{
    try {
        RETURN_HR_IF(E_POINTER, !table);
        NativePath nativePath;
        RETURN_IF_FAILED(FromUtf8Path(path, &nativePath, error));
        return ReadColumnsFromPath(nativePath, path, threads, missingValues, table, error);
    }
    CATCH_RETURN()
}

HRESULT ParseCsv(std::string_view text, CsvTable* table, std::string* error)
{
    try {
        RETURN_HR_IF(E_POINTER, !table);
        return ParseText(text, nullptr, table, error);
    }
    CATCH_RETURN()
}

HRESULT LoadCsvFile(const std::string& path, TSContainer& container, std::string* error)
{
    try {
        NativePath nativePath;
        RETURN_IF_FAILED(FromUtf8Path(path, &nativePath, error));
        return LoadFromPath(nativePath, path, container, error);
    }
    CATCH_RETURN()
}

HRESULT LoadCsvFile(const OleString& path, TSContainer& container, std::string* error)
{
    try {
        std::string utf8Path;
#ifdef _WIN32
        OleToUtf8(path, &utf8Path);  // only for messages: the file is opened by its UTF-16 name
        return LoadFromPath(path, utf8Path, container, error);
#else
        if (!OleToUtf8(path, &utf8Path)) {
            SetError(error, "the path is not valid UTF-16");
            return E_INVALIDARG;
        }
        return LoadFromPath(utf8Path, utf8Path, container, error);
#endif
    }
    CATCH_RETURN()
}

HRESULT CreateTSContainerFromCsv(const std::string& path, ITSObject** container, std::string* error)
{
    try {
        RETURN_HR_IF(E_POINTER, !container);
        *container = nullptr;
        ComPtr<ITSObject> created;
        RETURN_IF_FAILED(CreateTSContainer(created.put()));
        // Made stand-alone just above, so the interface belongs to a TSContainer.
        RETURN_IF_FAILED(LoadCsvFile(path, *static_cast<TSContainer*>(created.get()), error));
        *container = created.detach();
        return S_OK;
    }
    CATCH_RETURN()
}
