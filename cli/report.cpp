#include "cli/report.h"

#include <cmath>
#include <cstdio>

#include "platform/comptr.h"

namespace {

std::string CodeText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string Number(double value, const char* format)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FieldText(const ReportField& field, const char* format)
{
    std::string text;
    for (size_t i = 0; i < field.numbers.size(); ++i) {
        if (i)
            text += ", ";
        text += field.dates ? FormatDate(field.numbers[i]) : Number(field.numbers[i], format);
    }
    return field.list ? "[" + text + "]" : text;
}

std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "\"";
}

std::string JsonValue(double value, bool date)
{
    if (!std::isfinite(value))
        return "null";  // JSON has no NaN or infinity
    return date ? JsonString(FormatDate(value)) : Number(value, "%.17g");
}

// ---- reading results ----

// A VARIANT result: a number, a time, or an array of either.
ReportField FieldFromVariant(const std::string& label, const VARIANT& value)
{
    ReportField field{label, {}, false, false};
    auto add = [&field](const VARIANT& element) {
        if (element.vt == VT_DATE)
            field.dates = true;
        field.numbers.push_back(element.vt == VT_R8 || element.vt == VT_DATE ? element.dblVal : NAN);
    };
    if (!(value.vt & VT_ARRAY)) {
        if (value.vt != VT_EMPTY)
            add(value);
        return field;
    }
    field.list = true;
    SAFEARRAY* array = value.parray;
    LONG lower = 0, upper = -1;
    if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return field;
    for (LONG i = lower; i <= upper; ++i) {
        VariantOwner element;
        if ((value.vt & VT_TYPEMASK) == VT_VARIANT) {
            SafeArrayGetElement(array, &i, element.get());
        } else if ((value.vt & VT_TYPEMASK) == VT_R8) {
            element->vt = VT_R8;
            SafeArrayGetElement(array, &i, &element->dblVal);
        }
        add(*element.get());
    }
    return field;
}

ReportField NumberField(const std::string& label, double value) { return {label, {value}, false, false}; }

void AddNumber(Report* report, const char* measure, const char* label,
               HRESULT (STDMETHODCALLTYPE Ioskelan::*method)(double*), Ioskelan* analysis)
{
    double value = 0;
    ReportEntry entry{measure, "", (analysis->*method)(&value), {}};
    if (SUCCEEDED(entry.result))
        entry.fields.push_back(NumberField(label, value));
    report->add(entry);
}

void AddSeriesMeasures(Report* report, Ioskelan* analysis, const std::string& series, const VARIANT& selector)
{
    {
        VariantOwner time;
        double value = 0;
        ReportEntry entry{"CentroidCoordinatesForTS", series,
                          analysis->CentroidCoordinatesForTS(selector, time.get(), &value), {}};
        if (SUCCEEDED(entry.result)) {
            entry.fields.push_back(FieldFromVariant("time", *time.get()));
            entry.fields.push_back(NumberField("value", value));
        }
        report->add(entry);
    }
    struct Limb {
        const char* name;
        HRESULT (STDMETHODCALLTYPE Ioskelan::*method)(VARIANT, double*, double*);
    } limbs[] = {{"SlopeOfTSRisingLimb", &Ioskelan::SlopeOfTSRisingLimb},
                 {"SlopeOfTSFallingLimb", &Ioskelan::SlopeOfTSFallingLimb}};
    for (const Limb& limb : limbs) {
        double first = 0, second = 0;
        ReportEntry entry{limb.name, series, (analysis->*limb.method)(selector, &first, &second), {}};
        if (SUCCEEDED(entry.result)) {
            entry.fields.push_back(NumberField("firstSlope", first));
            entry.fields.push_back(NumberField("secondSlope", second));
        }
        report->add(entry);
    }
    {
        VariantOwner values, times;
        ReportEntry entry{"PeakValues", series, analysis->PeakValues(selector, values.get(), times.get()), {}};
        if (SUCCEEDED(entry.result)) {
            entry.fields.push_back(FieldFromVariant("values", *values.get()));
            entry.fields.push_back(FieldFromVariant("times", *times.get()));
        }
        report->add(entry);
    }
}

}  // namespace

void CollectMeasures(Ioskelan* analysis, const VARIANT& observed, const VARIANT& simulated, Report* report)
{
    AddNumber(report, "CoefficientOfEfficiency", "value", &Ioskelan::CoefficientOfEfficiency, analysis);
    AddNumber(report, "CoefficientOfDetermination", "value", &Ioskelan::CoefficientOfDetermination, analysis);
    AddNumber(report, "FitMeasureForVolume", "percent", &Ioskelan::FitMeasureForVolume, analysis);
    AddNumber(report, "FitMeasureForTimeToCentroid", "percent", &Ioskelan::FitMeasureForTimeToCentroid, analysis);
    struct PeakFit {
        const char* name;
        HRESULT (STDMETHODCALLTYPE Ioskelan::*method)(VARIANT*);
    } fits[] = {{"FitMeasureForMagnitudeOfPeak", &Ioskelan::FitMeasureForMagnitudeOfPeak},
                {"FitMeasureForTimeToPeak", &Ioskelan::FitMeasureForTimeToPeak}};
    for (const PeakFit& fit : fits) {
        VariantOwner result;
        ReportEntry entry{fit.name, "", (analysis->*fit.method)(result.get()), {}};
        if (SUCCEEDED(entry.result))
            entry.fields.push_back(FieldFromVariant("percent", *result.get()));
        report->add(entry);
    }
    {
        VariantOwner mainValues, secondValues, mainTimes;
        ReportEntry entry{"PeakValuePairs", "",
                          analysis->PeakValuePairs(mainValues.get(), secondValues.get(), mainTimes.get()), {}};
        if (SUCCEEDED(entry.result)) {
            entry.fields.push_back(FieldFromVariant("mainValues", *mainValues.get()));
            entry.fields.push_back(FieldFromVariant("secondValues", *secondValues.get()));
            entry.fields.push_back(FieldFromVariant("mainTimes", *mainTimes.get()));
        }
        report->add(entry);
    }
    AddSeriesMeasures(report, analysis, "observed", observed);
    AddSeriesMeasures(report, analysis, "simulated", simulated);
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
        return Number(date, "%.17g");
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

std::string Report::table() const
{
    std::string text = "rivurorudo: " + file_ + " (observed " + observed_ + ", simulated " + simulated_ + ")\n\n";
    char line[512];
    std::snprintf(line, sizeof line, "%-30s %-10s %s\n", "measure", "series", "result");
    text += line;
    for (const ReportEntry& entry : entries_) {
        std::string result;
        if (FAILED(entry.result)) {
            result = "failed " + CodeText(entry.result) + ": " + DescribeFailure(entry.result);
        } else {
            for (const ReportField& field : entry.fields) {
                if (!result.empty())
                    result += "  ";
                result += field.label + " " + FieldText(field, "%.6g");
            }
        }
        std::snprintf(line, sizeof line, "%-30s %-10s ", entry.measure.c_str(), entry.series.c_str());
        text += line + result + "\n";
    }
    return text;
}

std::string Report::json() const
{
    std::string text = "{\n  \"file\": " + JsonString(file_) + ",\n  \"observed\": " + JsonString(observed_) +
                       ",\n  \"simulated\": " + JsonString(simulated_) + ",\n  \"measures\": [";
    for (size_t e = 0; e < entries_.size(); ++e) {
        const ReportEntry& entry = entries_[e];
        text += e ? ",\n    {" : "\n    {";
        text += "\"measure\": " + JsonString(entry.measure);
        if (!entry.series.empty())
            text += ", \"series\": " + JsonString(entry.series);
        if (FAILED(entry.result)) {
            text += ", \"error\": {\"code\": " + JsonString(CodeText(entry.result)) +
                    ", \"message\": " + JsonString(DescribeFailure(entry.result)) + "}}";
            continue;
        }
        for (const ReportField& field : entry.fields) {
            text += ", " + JsonString(field.label) + ": ";
            if (!field.list) {
                text += field.numbers.empty() ? "null" : JsonValue(field.numbers[0], field.dates);
                continue;
            }
            text += "[";
            for (size_t i = 0; i < field.numbers.size(); ++i)
                text += (i ? ", " : "") + JsonValue(field.numbers[i], field.dates);
            text += "]";
        }
        text += "}";
    }
    return text + "\n  ]\n}\n";
}
