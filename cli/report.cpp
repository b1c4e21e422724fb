#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>


namespace {

// ---- numbers as text ----------------------------------------------------------------------------

// The shortest text that reads back as the same double.
std::string Exact(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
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

// ---- summaries ----------------------------------------------------------------------------------

Figure FieldFigure(const RunResult& run, const std::string& measure, const std::string& series,
                   const std::string& label)
{
    const ReportEntry* entry = FindEntry(run, measure, series);
    if (!entry)
        return {NAN, E_UNEXPECTED, false};
    if (FAILED(entry->result))
        return {NAN, entry->result, false};
    const ReportField* field = FindField(*entry, label);
    if (!field || field->numbers.empty())
        return {NAN, S_OK, false};
    return {field->numbers.front(), S_OK, field->dates};
}

Figure CountFigure(const RunResult& run, const std::string& series)
{
    const ReportEntry* entry = FindEntry(run, "PeakValues", series);
    if (!entry)
        return {NAN, E_UNEXPECTED, false};
    if (FAILED(entry->result))
        return {NAN, entry->result, false};
    const ReportField* values = FindField(*entry, "values");
    return {values ? double(values->numbers.size()) : 0.0, S_OK, false};
}

// The mean and the largest of the absolute per-peak errors; NaN when there is none or one is NaN.
void ErrorFigures(const RunResult& run, const std::string& measure, Figure* mean, Figure* largest)
{
    const ReportEntry* entry = FindEntry(run, measure);
    const HRESULT code = entry ? entry->result : E_UNEXPECTED;
    *mean = *largest = {NAN, code, false};
    if (FAILED(code))
        return;
    const ReportField* field = FindField(*entry, "percent");
    if (!field || field->numbers.empty())
        return;
    double sum = 0, top = 0;
    for (double error : field->numbers) {
        sum += std::fabs(error);
        top = std::isnan(error) || std::isnan(top) ? NAN : std::max(top, std::fabs(error));
    }
    mean->value = sum / double(field->numbers.size());
    largest->value = top;
}

// ---- the measures that --sort and the CSV know --------------------------------------------------

struct SortKey {
    const char* name;
    Figure RunSummary::*figure;
    bool higherIsBetter;
};

const SortKey sortKeys[] = {
    {"efficiency", &RunSummary::efficiency, true},
    {"determination", &RunSummary::determination, true},
    {"volume_error", &RunSummary::volumeError, false},
    {"centroid_time_error", &RunSummary::centroidTimeError, false},
    {"peak_magnitude_error_mean_abs", &RunSummary::magnitudeErrorMean, false},
    {"peak_magnitude_error_max_abs", &RunSummary::magnitudeErrorMax, false},
    {"peak_time_error_mean_abs", &RunSummary::timeErrorMean, false},
    {"peak_time_error_max_abs", &RunSummary::timeErrorMax, false},
};

// The CSV's columns: each group is one measure, its values and then its code.
struct CsvGroup {
    const char* code;
    std::vector<std::pair<const char*, Figure RunSummary::*>> values;
};

const std::vector<CsvGroup>& CsvGroups()
{
    static const std::vector<CsvGroup> groups = {
        {"efficiency_code", {{"efficiency", &RunSummary::efficiency}}},
        {"determination_code", {{"determination", &RunSummary::determination}}},
        {"volume_error_code", {{"volume_error", &RunSummary::volumeError}}},
        {"centroid_time_error_code", {{"centroid_time_error", &RunSummary::centroidTimeError}}},
        {"centroid_code", {{"centroid_time", &RunSummary::centroidTime}, {"centroid_value", &RunSummary::centroidValue}}},
        {"observed_peaks_code", {{"observed_peaks", &RunSummary::observedPeaks}}},
        {"simulated_peaks_code", {{"simulated_peaks", &RunSummary::simulatedPeaks}}},
        {"peak_magnitude_error_code",
         {{"peak_magnitude_error_mean_abs", &RunSummary::magnitudeErrorMean},
          {"peak_magnitude_error_max_abs", &RunSummary::magnitudeErrorMax}}},
        {"peak_time_error_code",
         {{"peak_time_error_mean_abs", &RunSummary::timeErrorMean},
          {"peak_time_error_max_abs", &RunSummary::timeErrorMax}}},
        {"rising_slope_code",
         {{"rising_slope_first", &RunSummary::risingFirst}, {"rising_slope_second", &RunSummary::risingSecond}}},
        {"falling_slope_code",
         {{"falling_slope_first", &RunSummary::fallingFirst}, {"falling_slope_second", &RunSummary::fallingSecond}}},
    };
    return groups;
}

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

std::string Cell(const Figure& figure, std::vector<HRESULT>* failures)
{
    if (FAILED(figure.code)) {
        if (std::find(failures->begin(), failures->end(), figure.code) == failures->end())
            failures->push_back(figure.code);
        return CodeCell(figure.code);
    }
    return Compact(figure.value, cellWidth);
}

std::string Padded(const std::string& text, int width, bool right)
{
    if (int(text.size()) >= width)
        return text;
    const std::string padding(size_t(width) - text.size(), ' ');
    return right ? padding + text : text + padding;
}

std::string ShortName(const std::string& name)
{
    return int(name.size()) <= nameWidth ? name : name.substr(0, nameWidth - 1) + "~";
}

std::string PeaksCell(const RunSummary& summary, std::vector<HRESULT>* failures)
{
    const auto count = [&](const Figure& figure) {
        return FAILED(figure.code) ? Cell(figure, failures) : std::to_string(long(figure.value));
    };
    return count(summary.observedPeaks) + "/" + count(summary.simulatedPeaks);
}

std::string SummaryRow(const RunResult& run, std::vector<HRESULT>* failures)
{
    const RunSummary summary = Summarize(run);
    const Figure* cells[] = {&summary.efficiency,         &summary.determination, &summary.volumeError,
                             &summary.centroidTimeError,  nullptr,                &summary.magnitudeErrorMean,
                             &summary.timeErrorMean,      &summary.risingFirst,   &summary.risingSecond,
                             &summary.fallingFirst,       &summary.fallingSecond};
    std::string row = Padded(ShortName(run.simulated), nameWidth, false);
    for (const Figure* figure : cells) {
        const std::string cell = figure ? Cell(*figure, failures) : PeaksCell(summary, failures);
        row += ' ';
        row += Padded(cell, figure ? cellWidth : 7, true);
    }
    return row + "\n";
}

std::string FieldText(const ReportField& field)
{
    std::string text;
    for (size_t i = 0; i < field.numbers.size(); ++i) {
        if (i)
            text += ", ";
        text += field.dates ? FormatDate(field.numbers[i]) : Compact(field.numbers[i], 10);
    }
    return field.list ? "[" + text + "]" : text;
}

// Every measure of one run, one line each, with the per-peak lists in full.
std::string DetailLines(const RunResult& run)
{
    std::string text;
    char line[512];
    std::snprintf(line, sizeof line, "%-30s %-10s %s\n", "measure", "series", "result");
    text += line;
    for (const ReportEntry& entry : run.entries) {
        std::string result;
        if (FAILED(entry.result)) {
            result = "failed " + CodeText(entry.result) + ": " + DescribeFailure(entry.result);
        } else {
            for (const ReportField& field : entry.fields)
                result += (result.empty() ? "" : "  ") + field.label + " " + FieldText(field);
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

nlohmann::json JsonNumber(double value, bool date)
{
    if (!std::isfinite(value))
        return nullptr;  // JSON has no NaN or infinity
    return date ? nlohmann::json(FormatDate(value)) : nlohmann::json(value);
}

nlohmann::json JsonEntry(const ReportEntry& entry)
{
    nlohmann::json measure = nlohmann::json::object();
    measure["measure"] = entry.measure;
    if (!entry.series.empty())
        measure["series"] = entry.series;
    if (FAILED(entry.result)) {
        measure["error"] = {{"code", CodeText(entry.result)}, {"message", DescribeFailure(entry.result)}};
        return measure;
    }
    for (const ReportField& field : entry.fields) {
        if (!field.list) {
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

RunSummary Summarize(const RunResult& run)
{
    RunSummary summary;
    summary.efficiency = FieldFigure(run, "CoefficientOfEfficiency", "", "value");
    summary.determination = FieldFigure(run, "CoefficientOfDetermination", "", "value");
    summary.volumeError = FieldFigure(run, "FitMeasureForVolume", "", "percent");
    summary.centroidTimeError = FieldFigure(run, "FitMeasureForTimeToCentroid", "", "percent");
    summary.centroidTime = FieldFigure(run, "CentroidCoordinatesForTS", "simulated", "time");
    summary.centroidValue = FieldFigure(run, "CentroidCoordinatesForTS", "simulated", "value");
    summary.observedPeaks = CountFigure(run, "observed");
    summary.simulatedPeaks = CountFigure(run, "simulated");
    ErrorFigures(run, "FitMeasureForMagnitudeOfPeak", &summary.magnitudeErrorMean, &summary.magnitudeErrorMax);
    ErrorFigures(run, "FitMeasureForTimeToPeak", &summary.timeErrorMean, &summary.timeErrorMax);
    summary.risingFirst = FieldFigure(run, "SlopeOfTSRisingLimb", "simulated", "firstSlope");
    summary.risingSecond = FieldFigure(run, "SlopeOfTSRisingLimb", "simulated", "secondSlope");
    summary.fallingFirst = FieldFigure(run, "SlopeOfTSFallingLimb", "simulated", "firstSlope");
    summary.fallingSecond = FieldFigure(run, "SlopeOfTSFallingLimb", "simulated", "secondSlope");
    return summary;
}

const std::vector<std::string>& SortMeasures()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const SortKey& key : sortKeys)
            list.push_back(key.name);
        return list;
    }();
    return names;
}

void SortRuns(const std::string& measure, std::vector<RunResult>* runs)
{
    const SortKey* key = nullptr;
    for (const SortKey& candidate : sortKeys)
        if (measure == candidate.name)
            key = &candidate;
    if (!key)
        return;
    // Smaller is better: the negated value for a measure where higher is better, the absolute
    // value for an error; a failed or NaN figure after every number.
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < runs->size(); ++i) {
        const Figure figure = Summarize((*runs)[i]).*(key->figure);
        double rank = key->higherIsBetter ? -figure.value : std::fabs(figure.value);
        if (FAILED(figure.code) || std::isnan(rank))
            rank = INFINITY;
        order.emplace_back(rank, i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first == INFINITY || b.first == INFINITY)
            return a.first != INFINITY && b.first == INFINITY;
        return a.first < b.first;
    });
    std::vector<RunResult> sorted;
    sorted.reserve(runs->size());
    for (const auto& [rank, index] : order)
        sorted.push_back(std::move((*runs)[index]));
    runs->swap(sorted);
}

std::string TableReport(const ReportHeading& heading, const std::vector<RunResult>& runs)
{
    std::string text = "rivurorudo: " + FilesText(heading.files) + ", observed '" + heading.observed + "', " +
                       std::to_string(runs.size()) + (runs.size() == 1 ? " simulated column" : " simulated columns");
    if (heading.sortedBy)
        text += ", best " + *heading.sortedBy + " first";
    text += "\n\n";
    const char* headers[] = {"NSE", "r2", "vol%", "ctr%", "peaks", "|mag|%", "|tpk|%", "rise1", "rise2", "fall1", "fall2"};
    text += Padded("simulated", nameWidth, false);
    for (const char* header : headers) {
        text += ' ';
        text += Padded(header, std::string(header) == "peaks" ? 7 : cellWidth, true);
    }
    text += "\n";
    std::vector<HRESULT> failures;
    for (const RunResult& run : runs)
        text += SummaryRow(run, &failures);
    text += "\nNSE efficiency, r2 determination, vol% volume error, ctr% time-to-centroid error, peaks\n"
            "observed/simulated, |mag|% and |tpk|% mean absolute peak magnitude and time-to-peak errors,\n"
            "rise1 rise2 fall1 fall2 the limb slopes of the simulated series.\n";
    for (HRESULT failure : failures)
        text += CodeLegend(failure) + "\n";
    if (runs.size() == 1) {
        text += '\n';
        text += DetailLines(runs.front());
    }
    return text;
}

std::string JsonReport(const ReportHeading& heading, const std::vector<RunResult>& runs)
{
    nlohmann::json report = nlohmann::json::object();
    report["file"] = heading.files.size() == 1 ? nlohmann::json(heading.files.front()) : nlohmann::json(heading.files);
    report["observed"] = heading.observed;
    if (heading.sortedBy)
        report["sort"] = *heading.sortedBy;
    nlohmann::json list = nlohmann::json::array();
    for (const RunResult& run : runs) {
        nlohmann::json measures = nlohmann::json::array();
        for (const ReportEntry& entry : run.entries)
            measures.push_back(JsonEntry(entry));
        list.push_back({{"simulated", run.simulated}, {"rows", run.rows}, {"measures", std::move(measures)}});
    }
    report["runs"] = std::move(list);
    return report.dump(2) + "\n";
}

std::string CsvReport(const std::vector<RunResult>& runs)
{
    std::string text = "simulated";
    for (const CsvGroup& group : CsvGroups()) {
        for (const auto& [name, figure] : group.values)
            text += std::string(",") + name;
        text += std::string(",") + group.code;
    }
    text += "\n";
    for (const RunResult& run : runs) {
        const RunSummary summary = Summarize(run);
        text += CsvText(run.simulated);
        for (const CsvGroup& group : CsvGroups()) {
            HRESULT code = S_OK;
            for (const auto& [name, member] : group.values) {
                const Figure& figure = summary.*member;
                code = figure.code;
                text += ',';
                if (SUCCEEDED(figure.code))
                    text += Shown(figure);
            }
            text += ',';
            if (FAILED(code))
                text += CodeText(code);
        }
        text += "\n";
    }
    return text;
}

std::string CodeText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string DescribeFailure(HRESULT hr)
{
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

std::string FormatDate(double date)
{
    constexpr double lastRepresentableDay = 2958465.0;  // 9999-12-31
    if (!std::isfinite(date) || std::fabs(date) > lastRepresentableDay + 1.0)
        return Exact(date);
    // Whole seconds since 1899-12-30, rounded, then the civil date of the day count.
    const long long totalSeconds = std::llround(date * 86400.0);
    long long days = totalSeconds / 86400;
    long long seconds = totalSeconds % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long long z = days - 25569 + 719468;  // days from 1970-01-01, shifted to 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", year, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}
