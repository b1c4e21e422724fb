// The table for people: a row per run with the figures that --measures chooses (or the short form
// that fits 120 columns), each failed figure as a short code explained below the table, and with a
// single run every measure in full.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cli/display_width.h"
#include "cli/figure_table.h"
#include "cli/report.h"
#include "cli/report_text.h"

namespace {

// The legend below the table, for its columns, wrapped within its width.
std::string Legend(const std::vector<const FigureRow*>& columns)
{
    std::string joined;
    std::vector<const char*> said;
    for (const FigureRow* column : columns) {
        const char* legend = LegendOf(column);
        if (!legend || std::find(said.begin(), said.end(), legend) != said.end())
            continue;
        said.push_back(legend);
        if (!joined.empty())
            joined += ", ";
        joined += legend;
    }
    joined += '.';
    constexpr size_t lineWidth = 95;
    std::string text, line;
    size_t start = 0;
    while (start < joined.size()) {
        size_t end = joined.find(' ', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string word = joined.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > lineWidth) {
            text += line;
            text += '\n';
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
        start = end + 1;
    }
    text += line;
    text += '\n';
    return text;
}

// A failure as a table cell shows it, with the legend line below the table.
struct CodeName {
    unsigned code;
    const char* cell;
    const char* name;
};
const CodeName codeNames[] = {
    {0x80070057u, "INVARG", "E_INVALIDARG"}, {0x80004005u, "FAIL", "E_FAIL"},
    {0x8000FFFFu, "UNEXP", "E_UNEXPECTED"},  {0x80004001u, "NOTIMP", "E_NOTIMPL"},
    {0x8002000Bu, "BADIDX", "DISP_E_BADINDEX"}, {0x8007000Eu, "NOMEM", "E_OUTOFMEMORY"},
};

std::string CodeCell(HRESULT hr)
{
    for (const CodeName& name : codeNames)
        if (name.code == static_cast<unsigned>(hr))
            return name.cell;
    return "ERROR";
}

std::string CodeLegend(HRESULT hr)
{
    for (const CodeName& name : codeNames)
        if (name.code == static_cast<unsigned>(hr))
            return std::string(name.cell) + " = " + name.name + " " + CodeText(hr) + ": " + DescribeFailure(hr);
    return "ERROR = " + CodeText(hr) + ": " + DescribeFailure(hr);
}

constexpr int nameWidth = 14;
constexpr int cellWidth = 6;

std::string Cell(const ScalarFigure& figure, std::vector<HRESULT>* failures)
{
    if (FAILED(figure.code)) {
        if (std::find(failures->begin(), failures->end(), figure.code) == failures->end())
            failures->push_back(figure.code);
        return CodeCell(figure.code);
    }
    return Compact(figure.value, cellWidth);
}

// Padded to width columns as the text shows (a CJK character takes two), not as it is stored.
std::string Padded(const std::string& text, int width, bool right)
{
    const size_t shown = DisplayWidth(text);
    if (shown >= size_t(width))
        return text;
    const std::string padding(size_t(width) - shown, ' ');
    return right ? padding + text : text + padding;
}

std::string ShortName(const std::string& name)
{
    return DisplayWidth(name) <= size_t(nameWidth) ? name : FitToWidth(name, nameWidth - 1) + "~";
}

std::string FigureCell(const ScalarFigure& figure, const FigureRow& row, std::vector<HRESULT>* failures)
{
    if (row.draw == Draw::Count && SUCCEEDED(figure.code))
        return std::to_string(long(figure.value));
    return Cell(figure, failures);
}

std::string SummaryRow(const RunResult& run, const std::vector<const FigureRow*>& columns,
                       std::vector<HRESULT>* failures)
{
    std::string row = Padded(ShortName(run.simulated), nameWidth, false);
    for (const FigureRow* column : columns) {
        const ScalarFigure first = FigureOf(run, *column);
        std::string cell = FigureCell(first, *column, failures);
        // The figures that share its cell follow it; both failing for one reason (no thresholds):
        // the code once, so that the cell keeps its width.
        for (const FigureRow* next = column + 1; next < FigureRows().data() + FigureRows().size() && next->sharesCell; ++next) {
            const ScalarFigure value = FigureOf(run, *next);
            const std::string text = FigureCell(value, *next, failures);
            if (FAILED(value.code) && text == cell)
                continue;
            cell += '/';
            cell += text;
        }
        row += ' ';
        row += Padded(cell, column->width, true);
    }
    row += '\n';
    return row;
}

bool IsTimeField(const ReportField& field)
{
    return field.label == "time" || field.label == "times" || field.label == "mainTimes";
}

// A time prints as a date on a date axis, otherwise with every digit that tells steps apart.
std::string FieldText(const ReportField& field, bool dates)
{
    const bool time = IsTimeField(field);
    std::string text;
    for (size_t i = 0; i < field.numbers.size(); ++i) {
        if (i)
            text += ", ";
        if (field.dates || (time && dates)) {
            text += FormatDate(field.numbers[i]);
        } else if (time) {
            char number[40];
            std::snprintf(number, sizeof number, "%.10g", field.numbers[i]);
            text += number;
        } else {
            text += Compact(field.numbers[i], 10);
        }
    }
    return field.list ? "[" + text + "]" : text;
}

// Every measure of one run, one line each, with the per-peak lists in full.
std::string DetailLines(const RunResult& run, bool dates)
{
    std::string text;
    char line[512];
    std::snprintf(line, sizeof line, "%-30s %-10s %s\n", "measure", "series", "result");
    text += line;
    for (const ReportEntry& entry : run.entries) {
        std::string result;
        if (FAILED(entry.result)) {
            result = "failed " + CodeText(entry.result) + ": " +
                     (entry.cause.empty() ? DescribeFailure(entry.result) : entry.cause);
        } else {
            for (const ReportField& field : entry.fields)
                result += (result.empty() ? "" : "  ") + field.label + " " + FieldText(field, dates);
        }
        std::snprintf(line, sizeof line, "%-30s %-10s ", entry.measure.c_str(), entry.series.c_str());
        text += line + result + "\n";
    }
    return text;
}

std::string FilesText(const std::vector<std::string>& files)
{
    std::string text;
    for (size_t i = 0; i < files.size(); ++i)
        text += (i ? " + " : "") + files[i];
    return text;
}

}  // namespace

std::string TableReport(const ReportHeading& heading, const std::vector<RunResult>& runs)
{
    std::string text = "rivurorudo: " + FilesText(heading.files) + ", observed '" + heading.observed + "', " +
                       std::to_string(runs.size()) + (runs.size() == 1 ? " simulated column" : " simulated columns");
    if (heading.sortedBy)
        text += ", best " + *heading.sortedBy + " first";
    text += "\n\n";
    text += Padded("simulated", nameWidth, false);
    const std::vector<const FigureRow*> columns = TableColumns(heading.measures);
    for (const FigureRow* column : columns) {
        text += ' ';
        text += Padded(column->header, column->width, true);
    }
    text += "\n";
    std::vector<HRESULT> failures;
    for (const RunResult& run : runs)
        text += SummaryRow(run, columns, &failures);
    text += '\n';
    text += Legend(columns);
    for (HRESULT failure : failures)
        text += CodeLegend(failure) + "\n";
    if (runs.size() == 1) {
        text += '\n';
        text += DetailLines(runs.front(), heading.dates);
    }
    return text;
}
