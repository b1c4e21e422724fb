/*
 * Turns scored runs into a text table, JSON or CSV, and sorts them by a chosen figure. One array
 * of rows drives the table, the CSV, the legend and the sort: a row says which measure, series and
 * field to read, and FigureOf fetches that number or the failure code from the run. The JSON
 * writer and the detail lines bypass that array and walk the run's entries directly. The table
 * collects distinct failure codes while its rows are built and explains them underneath, so the
 * rows must come first.
 */
#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/display_width.h"

namespace {

// ---- numbers as text ----------------------------------------------------------------------------

// The shortest text that reads back as the same double.
std::string Exact(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // to_chars cannot run out of room. It writes no terminating zero, hence the string is built
    // from the end pointer.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// At most width characters, with as many significant digits as fit.
std::string Compact(double value, int width)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[40];
    // Tries four significant digits first and drops one at a time. For -0.01234 in six columns,
    // "-0.01234" and "-0.0123" are too wide and "-0.012" fits.
    for (int digits = 4; digits >= 1; --digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (int(std::string(text).size()) <= width)
            return text;
    }
    std::snprintf(text, sizeof text, "%.0e", value);
    return text;
}

std::string Shown(const Figure& figure)
{
    return figure.date ? FormatDate(figure.value) : Exact(figure.value);
}

// ---- the figures --------------------------------------------------------------------------------

// How a figure is drawn from its measure's entry: a field's first number, the count of a field's
// numbers, or the mean or largest absolute value of a per-peak field (NaN when there is none or
// one is NaN).
enum class Draw { Field, Count, MeanAbs, MaxAbs, Element };
// Which way a figure is better, for --sort: the higher value, the smaller absolute value, or not
// a figure to sort by.
enum class Better { Higher, Smaller, Unsorted };

// One scalar figure of a run, as every writer and --sort show it. The CSV has a column per figure
// in this order, and after the last figure of each measure that measure's code column; the table
// has a column per figure with a header, in this order, and a figure that shares a cell follows
// the one before it after a '/'; the legend below the table joins the legends in this order.
struct FigureRow {
    const char* name;  // the CSV column, and the name --sort takes
    const char* header;  // the table's column header; null for a figure that the table leaves out
    int width;  // the table cell's width
    Better better;
    const char* measure;  // the entry it comes from, with its series ("" when it compares the two)
    const char* series;
    const char* label;  // the entry's field
    Draw draw;
    const char* codeColumn;  // after the last figure of its measure: the CSV column of the code
    bool sharesCell;  // shown in the cell of the figure before it
    const char* legend;  // for the table's legend, or null
    int element = 0;  // for Draw::Element: which number of the field
    // Whether the table shows it without --measures: the short table, within 120 characters.
    bool shownByDefault = true;
};

// Neighbouring rows depend on each other: SummaryRow steps forward to the rows that share a cell,
// and LegendOf steps back to a row with a legend. A row put between observed_peaks and
// simulated_peaks would split their common cell. Moving or adding a row also moves the CSV
// columns.
const FigureRow figureRows[] = {
    {"efficiency", "NSE", 6, Better::Higher, "CoefficientOfEfficiency", "", "value", Draw::Field, "efficiency_code",
     false, "NSE efficiency"},
    {"determination", "r2", 6, Better::Higher, "CoefficientOfDetermination", "", "value", Draw::Field,
     "determination_code", false, "r2 determination"},
    {"volume_error", "vol%", 6, Better::Smaller, "FitMeasureForVolume", "", "percent", Draw::Field, "volume_error_code",
     false, "vol% volume error"},
    {"centroid_time_error", "ctr%", 6, Better::Smaller, "FitMeasureForTimeToCentroid", "", "percent", Draw::Field,
     "centroid_time_error_code", false, "ctr% time-to-centroid error"},
    {"centroid_time", nullptr, 0, Better::Unsorted, "CentroidCoordinatesForTS", "simulated", "time", Draw::Field,
     nullptr, false, nullptr},
    {"centroid_value", nullptr, 0, Better::Unsorted, "CentroidCoordinatesForTS", "simulated", "value", Draw::Field,
     "centroid_code", false, nullptr},
    {"observed_peaks", "peaks", 7, Better::Unsorted, "PeakValues", "observed", "values", Draw::Count,
     "observed_peaks_code", false, "peaks observed/simulated"},
    {"simulated_peaks", nullptr, 0, Better::Unsorted, "PeakValues", "simulated", "values", Draw::Count,
     "simulated_peaks_code", true, nullptr},
    {"peak_magnitude_error_mean_abs", "|mag|%", 6, Better::Smaller, "FitMeasureForMagnitudeOfPeak", "", "percent",
     Draw::MeanAbs, nullptr, false, "|mag|% and |tpk|% mean absolute peak magnitude and time-to-peak errors"},
    {"peak_magnitude_error_max_abs", nullptr, 0, Better::Smaller, "FitMeasureForMagnitudeOfPeak", "", "percent",
     Draw::MaxAbs, "peak_magnitude_error_code", false, nullptr},
    {"peak_time_error_mean_abs", "|tpk|%", 6, Better::Smaller, "FitMeasureForTimeToPeak", "", "percent",
     Draw::MeanAbs, nullptr, false, nullptr},
    {"peak_time_error_max_abs", nullptr, 0, Better::Smaller, "FitMeasureForTimeToPeak", "", "percent", Draw::MaxAbs,
     "peak_time_error_code", false, nullptr},
    {"rising_slope_first", "rise1", 6, Better::Unsorted, "SlopeOfTSRisingLimb", "simulated", "firstSlope",
     Draw::Field, nullptr, false, "rise1 rise2 fall1 fall2 the limb slopes of the simulated series"},
    {"rising_slope_second", "rise2", 6, Better::Unsorted, "SlopeOfTSRisingLimb", "simulated", "secondSlope",
     Draw::Field, "rising_slope_code", false, nullptr},
    {"falling_slope_first", "fall1", 6, Better::Unsorted, "SlopeOfTSFallingLimb", "simulated", "firstSlope",
     Draw::Field, nullptr, false, nullptr},
    {"falling_slope_second", "fall2", 6, Better::Unsorted, "SlopeOfTSFallingLimb", "simulated", "secondSlope",
     Draw::Field, "falling_slope_code", false, nullptr},
    // The calibration measures: Kling-Gupta with its components, the error measures, the log
    // efficiency and the flow-duration signatures.
    {"kge_2009", "KGE09", 6, Better::Higher, "KlingGupta2009", "", "components", Draw::Element, nullptr, false,
     "KGE09 Kling-Gupta efficiency (2009)", 0, false},
    {"kge_2009_r", nullptr, 0, Better::Higher, "KlingGupta2009", "", "components", Draw::Element, nullptr, false,
     nullptr, 1, false},
    {"kge_2009_alpha", nullptr, 0, Better::Unsorted, "KlingGupta2009", "", "components", Draw::Element, nullptr,
     false, nullptr, 2, false},
    {"kge_2009_beta", nullptr, 0, Better::Unsorted, "KlingGupta2009", "", "components", Draw::Element,
     "kge_2009_code", false, nullptr, 3, false},
    {"kge_2012", "KGE", 6, Better::Higher, "KlingGupta2012", "", "components", Draw::Element, "kge_2012_code", false,
     "KGE Kling-Gupta efficiency (2012)", 0, true},
    {"kge_2021", "KGE21", 6, Better::Higher, "KlingGupta2021", "", "components", Draw::Element, "kge_2021_code",
     false, "KGE21 Kling-Gupta efficiency (2021)", 0, false},
    {"kge_np", "KGEnp", 6, Better::Higher, "NonParametricKlingGupta", "", "components", Draw::Element, "kge_np_code",
     false, "KGEnp non-parametric Kling-Gupta efficiency", 0, false},
    {"rmse", "RMSE", 6, Better::Smaller, "RootMeanSquareError", "", "value", Draw::Field, "rmse_code", false,
     "RMSE root mean square error", 0, true},
    {"mae", "MAE", 6, Better::Smaller, "MeanAbsoluteError", "", "value", Draw::Field, "mae_code", false,
     "MAE mean absolute error", 0, false},
    {"pbias", "PBIAS%", 6, Better::Smaller, "PercentBias", "", "value", Draw::Field, "pbias_code", false,
     "PBIAS% percent bias", 0, true},
    {"index_of_agreement", "d", 6, Better::Higher, "IndexOfAgreement", "", "value", Draw::Field,
     "index_of_agreement_code", false, "d index of agreement", 0, false},
    {"log_efficiency", "logNSE", 6, Better::Higher, "LogarithmicEfficiency", "", "components", Draw::Element,
     "log_efficiency_code", false, "logNSE efficiency of the log flows", 0, false},
    {"high_flow_volume_bias", "FHV%", 6, Better::Smaller, "FitMeasureForHighFlowVolume", "", "value", Draw::Field,
     "high_flow_volume_bias_code", false, "FHV% flow-duration high-flow volume bias", 0, false},
    {"low_flow_volume_bias", "FLV%", 6, Better::Smaller, "FitMeasureForLowFlowVolume", "", "value", Draw::Field,
     "low_flow_volume_bias_code", false, "FLV% low-flow volume bias", 0, false},
    {"mid_segment_slope_bias", "FMS%", 6, Better::Smaller, "FitMeasureForMidSegmentSlope", "", "value", Draw::Field,
     "mid_segment_slope_bias_code", false, "FMS% mid-segment slope bias", 0, false},
};

// Reads one figure out of a run. A failed measure gives NaN with its code, while a measure that
// succeeded without the wanted number gives NaN with S_OK, so writers show the first as a code and
// the second as NaN.
Figure FigureOf(const RunResult& run, const FigureRow& row)
{
    const ReportEntry* entry = FindEntry(run, row.measure, row.series);
    if (!entry)
        return {NAN, E_UNEXPECTED, false};
    if (FAILED(entry->result))
        return {NAN, entry->result, false};
    // The field may be null here, and each case below deals with that in its own way.
    const ReportField* field = FindField(*entry, row.label);
    switch (row.draw) {
    case Draw::Field:
        if (!field || field->numbers.empty())
            return {NAN, S_OK, false};
        return {field->numbers.front(), S_OK, field->dates};
    // A missing field counts as zero peaks, not as NaN.
    case Draw::Count: return {field ? double(field->numbers.size()) : 0.0, S_OK, false};
    case Draw::Element:
        // The element is an index from zero: kge_2009_beta asks for element 3, so the field needs
        // at least four numbers.
        if (!field || int(field->numbers.size()) <= row.element)
            return {NAN, S_OK, false};
        return {field->numbers[size_t(row.element)], S_OK, false};
    case Draw::MeanAbs:
    case Draw::MaxAbs: break;
    }
    // Shared by the mean and the maximum; it also keeps the division by the count below from
    // dividing by zero.
    if (!field || field->numbers.empty())
        return {NAN, S_OK, false};
    double sum = 0, top = 0;
    for (double error : field->numbers) {
        sum += std::fabs(error);
        // Once NaN is met, top stays NaN. A plain std::max would keep or lose the NaN depending on
        // the argument order, whereas the sum carries it on by itself.
        top = std::isnan(error) || std::isnan(top) ? NAN : std::max(top, std::fabs(error));
    }
    return {row.draw == Draw::MeanAbs ? sum / double(field->numbers.size()) : top, S_OK, false};
}

// Finds a row by its CSV name, or null when no row has that name. The pointer leads into the
// static array and stays valid.
const FigureRow* FigureNamed(const std::string& name)
{
    for (const FigureRow& row : figureRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

// The table's columns: the figures that --measures names, in its order, or those shown by default.
std::vector<const FigureRow*> TableColumns(const std::vector<std::string>& chosen)
{
    std::vector<const FigureRow*> columns;
    if (chosen.empty()) {
        for (const FigureRow& row : figureRows)
            if (row.header && row.shownByDefault)
                columns.push_back(&row);
        return columns;
    }
    // The outer loop runs over the chosen names, which is what gives the columns the caller's
    // order. A name that is unknown or has no header adds nothing, and a name given twice adds its
    // column twice.
    for (const std::string& name : chosen)
        for (const FigureRow& row : figureRows)
            if (row.header && name == row.name)
                columns.push_back(&row);
    return columns;
}

// The legend of a column: its own, or that of the nearest figure before it that has one.
const char* LegendOf(const FigureRow* column)
{
    // The column must point into figureRows itself, not at a copy. The first row has a legend,
    // which stops the walk before it leaves the array. For peak_time_error_mean_abs it goes back
    // two rows, to the text that explains both |mag|% and |tpk|%.
    for (const FigureRow* row = column; row >= figureRows; --row)
        if (row->legend)
            return row->legend;
    return nullptr;
}

// The legend below the table, for its columns, wrapped within its width.
std::string Legend(const std::vector<const FigureRow*>& columns)
{
    std::string joined;
    std::vector<const char*> said;
    for (const FigureRow* column : columns) {
        const char* legend = LegendOf(column);
        // Compares pointers, not texts. That is enough, because columns that share a legend get
        // the pointer of the same row, as the four limb slopes do.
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
        // The 1 is the space before the word. After 90 characters a word of 4 still fits, making
        // 95, and a word of 5 starts a new line. A word longer than the limit gets a line to
        // itself, since an empty line is never broken.
        if (!line.empty() && line.size() + 1 + word.size() > lineWidth) {
            text += line;
            text += '\n';
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
        // Steps over the space. After the last word start lies past the end, which ends the loop.
        start = end + 1;
    }
    text += line;
    text += '\n';
    return text;
}

// Quotes a CSV field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
std::string CsvText(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// ---- the table ----------------------------------------------------------------------------------

// A failure as a table cell shows it, with the legend line below the table.
struct CodeName {
    // Unsigned, because HRESULT is signed and failure codes have the top bit set; the lookups cast
    // before they compare.
    unsigned code;
    const char* cell;
    const char* name;
};
// The cell texts have at most six characters, so that a code fits the narrowest table column.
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
    // Codes outside the list share this cell text, but each still gets a legend line of its own
    // with its number.
    return "ERROR";
}

std::string CodeLegend(HRESULT hr)
{
    for (const CodeName& name : codeNames)
        if (name.code == static_cast<unsigned>(hr))
            return std::string(name.cell) + " = " + name.name + " " + CodeText(hr) + ": " + DescribeFailure(hr);
    return "ERROR = " + CodeText(hr) + ": " + DescribeFailure(hr);
}

// Both widths count columns on the screen, not bytes.
constexpr int nameWidth = 14;
constexpr int cellWidth = 6;

// Gives a figure's text and notes its failure code once, in the order of first appearance, which
// is the order of the legend lines below the table.
std::string Cell(const Figure& figure, std::vector<HRESULT>* failures)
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
    // A text that is too wide goes out whole and pushes the rest of its row to the right; cutting
    // is left to ShortName.
    if (shown >= size_t(width))
        return text;
    const std::string padding(size_t(width) - shown, ' ');
    return right ? padding + text : text + padding;
}

std::string ShortName(const std::string& name)
{
    // Asks for one column less than the limit, which leaves room for the '~' that marks a cut
    // name.
    return DisplayWidth(name) <= size_t(nameWidth) ? name : FitToWidth(name, nameWidth - 1) + "~";
}

std::string FigureCell(const Figure& figure, const FigureRow& row, std::vector<HRESULT>* failures)
{
    // Counts bypass Compact, which would shorten 12345 peaks to "1e+04" to fit six columns.
    if (row.draw == Draw::Count && SUCCEEDED(figure.code))
        return std::to_string(long(figure.value));
    return Cell(figure, failures);
}

// Builds one table line. The columns must be pointers into figureRows, because the rows that share
// a cell are found by stepping on from the column's own address.
std::string SummaryRow(const RunResult& run, const std::vector<const FigureRow*>& columns,
                       std::vector<HRESULT>* failures)
{
    std::string row = Padded(ShortName(run.simulated), nameWidth, false);
    for (const FigureRow* column : columns) {
        const Figure first = FigureOf(run, *column);
        std::string cell = FigureCell(first, *column, failures);
        // The figures that share its cell follow it; both failing for one reason (no thresholds):
        // the code once, so that the cell keeps its width.
        for (const FigureRow* next = column + 1; next < std::end(figureRows) && next->sharesCell; ++next) {
            const Figure value = FigureOf(run, *next);
            const std::string text = FigureCell(value, *next, failures);
            // Three observed and four simulated peaks give "3/4", and two equal counts are kept,
            // as in "3/3". If both fail with E_INVALIDARG, the cell reads "INVARG" rather than
            // "INVARG/INVARG", which would not fit its seven columns. Two different failures are
            // both shown.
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

// Goes by the label, so a new field that holds times under another label would print with four
// digits at most and never as a date.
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
        // A field marked as dates prints so by itself; the run's date axis matters just for the
        // time labels.
        if (field.dates || (time && dates)) {
            text += FormatDate(field.numbers[i]);
        } else if (time) {
            // Compact would print 45000.25 and 45000.5 alike, as 4.5e+04; ten significant digits
            // keep them apart.
            char number[40];
            std::snprintf(number, sizeof number, "%.10g", field.numbers[i]);
            text += number;
        } else {
            text += Compact(field.numbers[i], 10);
        }
    }
    // An empty list prints as "[]", while a single value without a number leaves nothing after its
    // label.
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
            // The entry's own cause comes before the general text for the code, as it does in the
            // JSON.
            result = "failed " + CodeText(entry.result) + ": " +
                     (entry.cause.empty() ? DescribeFailure(entry.result) : entry.cause);
        } else {
            for (const ReportField& field : entry.fields)
                result += (result.empty() ? "" : "  ") + field.label + " " + FieldText(field, dates);
        }
        // Just the two leading columns go through the fixed buffer. The result is appended as a
        // string, since a list with many peaks could be longer than the buffer and would be cut.
        std::snprintf(line, sizeof line, "%-30s %-10s ", entry.measure.c_str(), entry.series.c_str());
        text += line + result + "\n";
    }
    return text;
}

// Joins the names for the table's first line, for example "a.csv + b.csv".
std::string FilesText(const std::vector<std::string>& files)
{
    std::string text;
    for (size_t i = 0; i < files.size(); ++i)
        text += (i ? " + " : "") + files[i];
    return text;
}

nlohmann::json JsonNumber(double value, bool date)
{
    if (!std::isfinite(value))
        return nullptr;  // JSON has no NaN or infinity
    return date ? nlohmann::json(FormatDate(value)) : nlohmann::json(value);
}

// An entry becomes an object with either an "error" or its fields, never both. The "series" key is
// left out for a measure that compares the two series.
nlohmann::json JsonEntry(const ReportEntry& entry)
{
    nlohmann::json measure = nlohmann::json::object();
    measure["measure"] = entry.measure;
    if (!entry.series.empty())
        measure["series"] = entry.series;
    if (FAILED(entry.result)) {
        measure["error"] = {{"code", CodeText(entry.result)},
                            {"message", entry.cause.empty() ? DescribeFailure(entry.result) : entry.cause}};
        return measure;
    }
    for (const ReportField& field : entry.fields) {
        if (!field.list) {
            // A single value without a number becomes null, whereas an empty list below stays an
            // empty array. The explicit json around nullptr gives both branches the same type.
            measure[field.label] = field.numbers.empty() ? nlohmann::json(nullptr)
                                                         : JsonNumber(field.numbers.front(), field.dates);
            continue;
        }
        nlohmann::json list = nlohmann::json::array();
        for (double number : field.numbers)
            list.push_back(JsonNumber(number, field.dates));
        measure[field.label] = std::move(list);
    }
    return measure;
}

}  // namespace

// An empty optional means that the name is unknown. A known figure whose measure failed still
// comes back, with NaN and the failure code.
std::optional<Figure> RunFigure(const RunResult& run, const std::string& name)
{
    for (const FigureRow& row : figureRows)
        if (name == row.name)
            return FigureOf(run, row);
    return std::nullopt;
}

// Returns the first entry that matches both names; an empty series matches just the entries that
// have none. The pointer leads into the run's own entries and is valid as long as they are not
// changed.
const ReportEntry* FindEntry(const RunResult& run, const std::string& measure, const std::string& series)
{
    for (const ReportEntry& entry : run.entries)
        if (entry.measure == measure && entry.series == series)
            return &entry;
    return nullptr;
}

const ReportField* FindField(const ReportEntry& entry, const std::string& label)
{
    for (const ReportField& field : entry.fields)
        if (field.label == label)
            return &field;
    return nullptr;
}

// Uses the same header test as TableColumns, so a name from this list always gives a column.
// Figures hidden by default are included; simulated_peaks is not, as it appears just inside the
// cell of observed_peaks. The list is built on the first call and kept.
const std::vector<std::string>& TableMeasures()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const FigureRow& row : figureRows)
            if (row.header)
                list.push_back(row.name);
        return list;
    }();
    return names;
}

// Uses the same test as SortRuns, so each of these names does sort. Some of them, such as
// kge_2009_r, have no column in the table.
const std::vector<std::string>& SortMeasures()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const FigureRow& row : figureRows)
            if (row.better != Better::Unsorted)
                list.push_back(row.name);
        return list;
    }();
    return names;
}

void SortRuns(const std::string& measure, std::vector<RunResult>* runs)
{
    const FigureRow* key = FigureNamed(measure);
    // An unknown name, or a figure without a better direction, leaves the runs in the order they
    // came.
    if (!key || key->better == Better::Unsorted)
        return;
    // Smaller is better: the negated value for a measure where higher is better, the absolute
    // value for an error; a failed or NaN figure after every number.
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < runs->size(); ++i) {
        const Figure figure = FigureOf((*runs)[i], *key);
        // The smallest rank goes first. Efficiencies 0.7 and 0.9 rank as -0.7 and -0.9, so 0.9
        // leads; volume errors -5 and 3 rank as 5 and 3, so 3 leads.
        double rank = key->better == Better::Higher ? -figure.value : std::fabs(figure.value);
        // A NaN in the comparison would break the strict ordering that std::stable_sort requires,
        // so it is replaced before sorting.
        if (FAILED(figure.code) || std::isnan(rank))
            rank = INFINITY;
        order.emplace_back(rank, i);
    }
    // Stable, so that runs with equal ranks, the failed ones among them, keep their order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first == INFINITY || b.first == INFINITY)
            return a.first != INFINITY && b.first == INFINITY;
        return a.first < b.first;
    });
    // The sort works on ranks and indexes, and the runs are then moved once each into their new
    // places. The moved-from ones are dropped after the swap.
    std::vector<RunResult> sorted;
    sorted.reserve(runs->size());
    for (const auto& [rank, index] : order)
        sorted.push_back(std::move((*runs)[index]));
    runs->swap(sorted);
}

// Writes the heading, the header line, one line per run, then the legend and the failure codes.
// Header and rows use the same column list and widths, which keeps them aligned.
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
    // Shared by all rows, so a code that many runs have in common is explained once.
    std::vector<HRESULT> failures;
    for (const RunResult& run : runs)
        text += SummaryRow(run, columns, &failures);
    text += '\n';
    text += Legend(columns);
    for (HRESULT failure : failures)
        text += CodeLegend(failure) + "\n";
    // The full list of measures follows just for a single run; with more runs the table stands
    // alone.
    if (runs.size() == 1) {
        text += '\n';
        text += DetailLines(runs.front(), heading.dates);
    }
    return text;
}

std::string JsonReport(const ReportHeading& heading, const std::vector<RunResult>& runs)
{
    nlohmann::json report = nlohmann::json::object();
    // One file gives a plain string and any other number an array, so a reader of "file" has to
    // accept both.
    report["file"] = heading.files.size() == 1 ? nlohmann::json(heading.files.front()) : nlohmann::json(heading.files);
    report["observed"] = heading.observed;
    if (heading.sortedBy)
        report["sort"] = *heading.sortedBy;
    nlohmann::json list = nlohmann::json::array();
    for (const RunResult& run : runs) {
        nlohmann::json measures = nlohmann::json::array();
        for (const ReportEntry& entry : run.entries)
            measures.push_back(JsonEntry(entry));
        // nlohmann::json takes a braced list of pairs that start with a string as an object, here
        // with three keys.
        list.push_back({{"simulated", run.simulated}, {"rows", run.rows}, {"measures", std::move(measures)}});
    }
    report["runs"] = std::move(list);
    // The 2 is the indent. dump throws on text that is not valid UTF-8, so file, column and cause
    // texts must be UTF-8 by now.
    return report.dump(2) + "\n";
}

// The header loop and the row loop go through figureRows in the same way and test codeColumn
// alike, which keeps each value under its name. A change to one loop needs the same change in the
// other.
std::string CsvReport(const std::vector<RunResult>& runs)
{
    std::string text = "simulated";
    for (const FigureRow& row : figureRows) {
        text += std::string(",") + row.name;
        if (row.codeColumn)
            text += std::string(",") + row.codeColumn;
    }
    text += "\n";
    for (const RunResult& run : runs) {
        text += CsvText(run.simulated);
        for (const FigureRow& row : figureRows) {
            const Figure figure = FigureOf(run, row);
            text += ',';
            // A failed figure leaves its value empty and puts the code in the code column: a
            // failed efficiency adds ",,0x80070057". A success leaves the code column empty, and a
            // NaN that did not fail is written as NaN.
            if (SUCCEEDED(figure.code))
                text += Shown(figure);
            if (row.codeColumn) {
                text += ',';
                if (FAILED(figure.code))
                    text += CodeText(figure.code);
            }
        }
        text += "\n";
    }
    return text;
}

// The cast makes the signed code print as its bit pattern: -2147024809 becomes 0x80070057. With
// "0x" and eight digits the text takes ten characters.
std::string CodeText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string DescribeFailure(HRESULT hr)
{
    // Switches on the unsigned value, because these constants do not fit the signed HRESULT.
    switch (static_cast<unsigned>(hr)) {
    case 0x80070057u: return "a property is unset, a check failed, or a series has no values";
    case 0x80004005u: return "the series has no shape this measure can use";
    case 0x8000FFFFu: return "a denominator is zero";
    case 0x80004001u: return "not available in this version";
    case 0x8002000Bu: return "a series ends before the steps it is compared over";
    case 0x8007000Eu: return "out of memory";
    default: return "failed";
    }
}

// Formats a day count from 1899-12-30, with the time of day as its fraction, as ISO date and time.
// For example, 45292.5 gives 2024-01-01T12:00:00.
std::string FormatDate(double date)
{
    constexpr double lastRepresentableDay = 2958465.0;  // 9999-12-31
    // Values outside the range are printed as plain numbers. The limit also keeps the product with
    // 86400 far inside what a long long holds.
    if (!std::isfinite(date) || std::fabs(date) > lastRepresentableDay + 1.0)
        return Exact(date);
    // Whole seconds since 1899-12-30, rounded, then the civil date of the day count.
    const long long totalSeconds = std::llround(date * 86400.0);
    // Rounding comes before the split, so half a second or less before midnight carries into the
    // next day instead of showing 60 seconds.
    long long days = totalSeconds / 86400;
    long long seconds = totalSeconds % 86400;
    // Division truncates towards zero, so a negative remainder borrows a day: -0.25 is -21600
    // seconds, which becomes day -1 and 64800 seconds, or 1899-12-29T18:00:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Counting from 1 March puts the leap day at the end of the year, where it shifts no later
    // month. For 45292 this gives 739191.
    long long z = days - 25569 + 719468;  // days from 1970-01-01, shifted to 0000-03-01
    // The Gregorian calendar repeats after 146097 days, or 400 years. The subtraction makes the
    // division round down for negative days as well. 739191 lies in era 5, at day 8706.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365: day 8706 loses 5, and 8701 / 365 gives year
    // 23.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, five months in a row have 153 days, which this formula uses to find the month
    // without a table. Day 306 of the year gives index 10 and, on the next line, day 1.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 0 is March and index 10 is January. January and February belong to the next calendar
    // year, hence the added one below: 23 + 2000 + 1 = 2024.
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", year, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}
