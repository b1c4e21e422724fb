#include "tsstore/csv_parts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "tsstore/csv_lines.h"
#include "tsstore/csv_parser.h"

namespace csv_detail {

namespace {

// Reads the bytes from begin to end in blocks, in order, and calls visit(block, size, position) for
// each, position being the block's offset in the file, until visit returns false. False when the
// file cannot be read.
template <class Visit>
bool ReadBlocks(FILE* file, unsigned long long begin, unsigned long long end, Visit&& visit)
{
    char block[1 << 16];
    if (!Seek(file, begin))
        return false;
    for (unsigned long long position = begin; position < end;) {
        const size_t size = size_t(std::min<unsigned long long>(sizeof block, end - position));
        if (std::fread(block, 1, size, file) != size)
            return false;
        if (!visit(static_cast<const char*>(block), size, position))
            break;
        position += size;
    }
    return true;
}

// The offset just past the first line end at or after from, before limit; limit when there is none.
bool NextLineStart(FILE* file, unsigned long long from, unsigned long long limit, unsigned long long* start)
{
    *start = limit;
    return ReadBlocks(file, from, limit, [&](const char* block, size_t size, unsigned long long position) {
        const void* found = std::memchr(block, '\n', size);
        if (found)
            *start = position + size_t(static_cast<const char*>(found) - block) + 1;
        return !found;
    });
}

// The smallest part of a file's rows that is parsed on a thread of its own.
constexpr unsigned long long kSmallestPart = 1 << 16;

// One part of a file's rows: the text from begin to end, without its last line end.
struct FilePart {
    unsigned long long begin = 0;
    unsigned long long end = 0;
    size_t firstRow = 0;
    size_t rows = 0;
    InputFile file;  // the part's own handle on the file
    HRESULT hr = S_OK;  // E_FAIL: it could not be read; E_INVALIDARG: fault
    ContentError fault;
};

// Calls work(k) for every k below count, on threads of their own but for k = 0, which runs on
// this one, and returns once all are done. A thread that cannot be started leaves its k, and
// those after it, to this one. work must not throw.
template <class Work>
void OnThreads(size_t count, const Work& work)
{
    std::vector<std::thread> workers;
    workers.reserve(count);
    size_t here = count;
    for (size_t k = 1; k < count; ++k) {
        try {
            workers.emplace_back(std::cref(work), k);
        } catch (...) {
            here = k;
            break;
        }
    }
    if (count > 0)
        work(size_t(0));
    for (size_t k = here; k < count; ++k)
        work(k);
    for (std::thread& worker : workers)
        worker.join();
}

// Reads the rows of a file of rows rows below its header in parts, each on a thread of its own
// with its own handle on the file, into the table, which already holds the header's names and
// time type. The header ends at headerEnd. Gives false (the caller reads it in one piece) when
// the file is too small for parts.
//
// Every pass over the rows runs on the parts' threads: counting each part's rows, sizing the
// columns (a share of them on each thread, so that their memory is first touched in parallel),
// then parsing each part into its rows.
bool ParseInParts(FILE* file, const NativePath& path, unsigned long long headerEnd, unsigned long long end, unsigned threads,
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
        parts.push_back(std::move(part));
        begin = next;
    }
    // The rows of each part, each counted through the part's own handle.
    OnThreads(parts.size(), [&parts, &path](size_t k) {
        FilePart& part = parts[k];
        size_t lineEnds = 0;
        part.file = OpenForReading(path);
        if (!part.file || !CountLineEnds(part.file.get(), part.begin, part.end, &lineEnds))
            part.hr = E_FAIL;
        part.rows = lineEnds + 1;
    });
    size_t rows = 0;
    for (FilePart& part : parts) {
        if (FAILED(part.hr)) {
            failed->hr = E_FAIL;
            return true;
        }
        part.firstRow = rows;
        rows += part.rows;
    }
    // The table sized for them all.
    std::atomic<bool> outOfMemory{false};
    OnThreads(parts.size(), [&](size_t k) {
        try {
            if (k == 0)
                table->times.assign(rows, 0.0);
            const size_t columns = table->series.size();
            for (size_t column = columns * k / parts.size(); column < columns * (k + 1) / parts.size(); ++column)
                table->series[column].values.assign(rows, 0.0);
        } catch (...) {
            outOfMemory = true;
        }
    });
    if (outOfMemory)
        throw std::bad_alloc();

    OnThreads(parts.size(), [&](size_t k) {
        FilePart& part = parts[k];
        try {
            if (!Seek(part.file.get(), part.begin)) {
                part.hr = E_FAIL;
                return;
            }
            FileLineReader lines(part.file.get(), part.end - part.begin);
            CsvParser<FileLineReader> parser(lines, 0, declared);
            const bool parsed = parser.parseRows(form, table, part.firstRow, part.rows, 2 + part.firstRow);
            const bool readWell = !lines.failed();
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
    });
    // The fault that a reading from the start meets first: that of the first part that has one.
    for (FilePart& part : parts)
        if (FAILED(part.hr)) {
            failed->hr = part.hr;
            failed->fault = std::move(part.fault);
            break;
        }
    return true;
}

}  // namespace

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

bool CountLineEnds(FILE* file, unsigned long long begin, unsigned long long end, size_t* count)
{
    *count = 0;
    return ReadBlocks(file, begin, end, [&](const char* block, size_t size, unsigned long long) {
        for (size_t i = 0; i < size; ++i)
            *count += block[i] == '\n';
        return true;
    });
}

bool ParseHeadThenParts(FILE* file, const NativePath& path, unsigned long long begin, unsigned long long end, unsigned threads,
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
    if (!ParseInParts(file, path, afterHeader - 1, end, threads, headParser.form(), declared, &parsed, &failed))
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

}  // namespace csv_detail
