#include "cli/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double width = 1000, height = 560;
constexpr double left = 80, right = 24, top = 64, bottom = 64;
const char observedColour[] = "#1f4e9c";
const char simulatedColour[] = "#d9480f";

struct Point {
    double time;
    double value;
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A tick step of 1, 2 or 5 times a power of ten that cuts range into at most count pieces.
double NiceStep(double range, int count)
{
    if (!(range > 0))
        return 1;
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= raw)
            return factor * power;
    return 10 * power;
}

// Steps in days for a date axis: hours, days, weeks, months.
double DateStep(double range, int count)
{
    const double steps[] = {1.0 / 24, 2.0 / 24, 3.0 / 24, 6.0 / 24, 12.0 / 24, 1, 2, 7, 14, 28, 56, 91, 182, 364};
    for (double step : steps)
        if (range / step <= count)
            return step;
    return NiceStep(range / 365, count) * 365;
}

class Canvas {
public:
    Canvas(double timeLow, double timeHigh, double valueLow, double valueHigh)
        : timeLow_(timeLow), timeHigh_(timeHigh > timeLow ? timeHigh : timeLow + 1), valueLow_(valueLow),
          valueHigh_(valueHigh > valueLow ? valueHigh : valueLow + 1)
    {
    }
    double x(double time) const { return left + (time - timeLow_) / (timeHigh_ - timeLow_) * (width - left - right); }
    double y(double value) const
    {
        return height - bottom - (value - valueLow_) / (valueHigh_ - valueLow_) * (height - top - bottom);
    }
    std::string at(double time, double value) const { return Number(x(time)) + "," + Number(y(value)); }
    double timeLow() const { return timeLow_; }
    double timeHigh() const { return timeHigh_; }
    double valueLow() const { return valueLow_; }
    double valueHigh() const { return valueHigh_; }

private:
    double timeLow_, timeHigh_, valueLow_, valueHigh_;
};

// The polylines of one series, broken where a value is missing.
std::string SeriesPath(const Canvas& canvas, const std::vector<double>& times, const std::vector<double>& values)
{
    std::string path;
    bool open = false;
    for (size_t i = 0; i < times.size() && i < values.size(); ++i) {
        if (std::isnan(values[i])) {
            open = false;
            continue;
        }
        path += (open ? " L" : " M") + canvas.at(times[i], values[i]);
        open = true;
    }
    return path;
}

std::vector<Point> Peaks(const RunResult& run, const std::string& series)
{
    std::vector<Point> peaks;
    const ReportEntry* entry = FindEntry(run, "PeakValues", series);
    if (!entry || FAILED(entry->result))
        return peaks;
    const ReportField* values = FindField(*entry, "values");
    const ReportField* times = FindField(*entry, "times");
    if (!values || !times)
        return peaks;
    for (size_t i = 0; i < values->numbers.size() && i < times->numbers.size(); ++i)
        peaks.push_back({times->numbers[i], values->numbers[i]});
    return peaks;
}

// The main peaks with the peaks of the second series that PeakValuePairs matched to them. The
// second peak is the one of that value nearest in time, among the second series' own peaks.
std::vector<std::pair<Point, Point>> PeakPairs(const RunResult& run, bool mainIsSimulated)
{
    std::vector<std::pair<Point, Point>> pairs;
    const ReportEntry* entry = FindEntry(run, "PeakValuePairs");
    if (!entry || FAILED(entry->result))
        return pairs;
    const ReportField* mainValues = FindField(*entry, "mainValues");
    const ReportField* secondValues = FindField(*entry, "secondValues");
    const ReportField* mainTimes = FindField(*entry, "mainTimes");
    if (!mainValues || !secondValues || !mainTimes)
        return pairs;
    const std::vector<Point> secondPeaks = Peaks(run, mainIsSimulated ? "observed" : "simulated");
    for (size_t k = 0; k < mainValues->numbers.size() && k < secondValues->numbers.size() &&
                       k < mainTimes->numbers.size();
         ++k) {
        const Point main{mainTimes->numbers[k], mainValues->numbers[k]};
        const Point* nearest = nullptr;
        for (const Point& peak : secondPeaks)
            if (peak.value == secondValues->numbers[k] &&
                (!nearest || std::fabs(peak.time - main.time) < std::fabs(nearest->time - main.time)))
                nearest = &peak;
        if (nearest)
            pairs.emplace_back(main, *nearest);
    }
    return pairs;
}

// The time at which the series first meets level, going from step from towards the start
// (forward false) or the end, interpolated between the two neighbouring steps.
std::optional<double> LevelTime(const std::vector<double>& times, const std::vector<double>& values, size_t from,
                                double level, bool forward)
{
    const bool above = values[from] > level;
    for (size_t i = from; forward ? i + 1 < values.size() : i > 0;) {
        const size_t next = forward ? i + 1 : i - 1;
        if (!std::isnan(values[next]) && (values[next] > level) != above) {
            const double share = (level - values[i]) / (values[next] - values[i]);
            return times[i] + share * (times[next] - times[i]);
        }
        i = next;
    }
    return std::nullopt;
}

// The two segments of a limb whose slopes the component measured, placed on the series: the
// levels at a third and two thirds between the foot (the lower threshold) and the peak, the level
// time nearest the peak found on the series, the other ends following from the slopes.
std::vector<std::pair<Point, Point>> LimbSegments(const PlotInput& input, const InputColumn& column,
                                                  const std::string& series, bool rising)
{
    std::vector<std::pair<Point, Point>> segments;
    const ReportEntry* entry = FindEntry(input.run, rising ? "SlopeOfTSRisingLimb" : "SlopeOfTSFallingLimb", series);
    const std::vector<Point> peaks = Peaks(input.run, series);
    if (!entry || FAILED(entry->result) || peaks.empty() || !input.minThreshold)
        return segments;
    const ReportField* first = FindField(*entry, "firstSlope");
    const ReportField* second = FindField(*entry, "secondSlope");
    const std::vector<double>& times = input.table.times;
    const Point peak = rising ? peaks.front() : peaks.back();
    const auto step = std::find(times.begin(), times.end(), peak.time);
    if (!first || !second || step == times.end() || column.values.size() != times.size())
        return segments;
    const double slope1 = first->numbers.front(), slope2 = second->numbers.front();
    if (!(std::isfinite(slope1) && std::isfinite(slope2) && slope1 != 0 && slope2 != 0))
        return segments;
    const size_t from = size_t(step - times.begin());
    const double foot = *input.minThreshold;
    if (rising) {
        const double third = (peak.value - foot) / 3, l1 = foot + third, l2 = foot + 2 * third;
        const std::optional<double> t2 = LevelTime(times, column.values, from, l2, false);
        if (!t2)
            return segments;
        const double t1 = *t2 - (l2 - l1) / slope2, t0 = t1 - (l1 - foot) / slope1;
        segments.push_back({{t0, foot}, {t1, l1}});
        segments.push_back({{t1, l1}, {*t2, l2}});
    } else {
        const double third = (foot - peak.value) / 3, l1 = peak.value + third, l2 = peak.value + 2 * third;
        const std::optional<double> t1 = LevelTime(times, column.values, from, l1, true);
        if (!t1)
            return segments;
        const double t2 = *t1 + (l2 - l1) / slope1, t0 = t2 + (foot - l2) / slope2;
        segments.push_back({{*t1, l1}, {t2, l2}});
        segments.push_back({{t2, l2}, {t0, foot}});
    }
    return segments;
}

std::optional<Point> Centroid(const RunResult& run, const std::string& series)
{
    const ReportEntry* entry = FindEntry(run, "CentroidCoordinatesForTS", series);
    if (!entry || FAILED(entry->result))
        return std::nullopt;
    const ReportField* time = FindField(*entry, "time");
    const ReportField* value = FindField(*entry, "value");
    if (!time || !value || time->numbers.empty() || value->numbers.empty())
        return std::nullopt;
    return Point{time->numbers.front(), value->numbers.front()};
}

std::string TimeLabel(double time, double step, bool dates)
{
    if (!dates) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", time);
        return text;
    }
    const std::string date = FormatDate(time);  // YYYY-MM-DDThh:mm:ss
    return step >= 1 ? date.substr(0, 10) : date.substr(5, 5) + " " + date.substr(11, 5);
}

std::string Axes(const Canvas& canvas, bool dates, const std::string& unit)
{
    std::string svg = "<g id=\"axes\" font-size=\"13\" fill=\"#333\">\n";
    const double plotRight = width - right, plotBottom = height - bottom;
    svg += "<rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(plotRight - left) +
           "\" height=\"" + Number(plotBottom - top) + "\" fill=\"none\" stroke=\"#888\"/>\n";
    const double timeStep =
        dates ? DateStep(canvas.timeHigh() - canvas.timeLow(), 8) : NiceStep(canvas.timeHigh() - canvas.timeLow(), 8);
    svg += "<g id=\"x-axis\">\n";
    for (double tick = std::ceil(canvas.timeLow() / timeStep) * timeStep; tick <= canvas.timeHigh() + 1e-9;
         tick += timeStep) {
        const std::string x = Number(canvas.x(tick));
        svg += "<line x1=\"" + x + "\" y1=\"" + Number(top) + "\" x2=\"" + x + "\" y2=\"" + Number(plotBottom) +
               "\" stroke=\"#e4e4e4\"/>\n";
        svg += "<text x=\"" + x + "\" y=\"" + Number(plotBottom + 18) + "\" text-anchor=\"middle\">" +
               TimeLabel(tick, timeStep, dates) + "</text>\n";
    }
    svg += "<text x=\"" + Number((left + plotRight) / 2) + "\" y=\"" + Number(height - 16) +
           "\" text-anchor=\"middle\" font-size=\"14\">" + (dates ? "date and time" : "time") + "</text>\n</g>\n";
    const double valueStep = NiceStep(canvas.valueHigh() - canvas.valueLow(), 8);
    svg += "<g id=\"y-axis\">\n";
    for (double tick = std::ceil(canvas.valueLow() / valueStep) * valueStep; tick <= canvas.valueHigh() + 1e-9;
         tick += valueStep) {
        const std::string y = Number(canvas.y(tick));
        char label[32];
        std::snprintf(label, sizeof label, "%g", std::fabs(tick) < valueStep * 1e-9 ? 0.0 : tick);
        svg += "<line x1=\"" + Number(left) + "\" y1=\"" + y + "\" x2=\"" + Number(plotRight) + "\" y2=\"" + y +
               "\" stroke=\"#e4e4e4\"/>\n";
        svg += "<text x=\"" + Number(left - 8) + "\" y=\"" + Number(canvas.y(tick) + 4) +
               "\" text-anchor=\"end\">" + label + "</text>\n";
    }
    const std::string label = unit.empty() ? "value" : "value (" + Escaped(unit) + ")";
    svg += "<text transform=\"translate(20," + Number((top + plotBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"14\">" + label + "</text>\n</g>\n</g>\n";
    return svg;
}

std::string Marker(const Canvas& canvas, const Point& point, const char* colour, bool square)
{
    const double x = canvas.x(point.time), y = canvas.y(point.value);
    if (square)
        return "<rect x=\"" + Number(x - 5) + "\" y=\"" + Number(y - 5) +
               "\" width=\"10\" height=\"10\" fill=\"white\" stroke=\"" + colour + "\" stroke-width=\"2\"/>\n";
    return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"5.5\" fill=\"white\" stroke=\"" + colour +
           "\" stroke-width=\"2\"/>\n";
}

std::string Cross(const Canvas& canvas, const Point& point, const char* colour)
{
    const double x = canvas.x(point.time), y = canvas.y(point.value);
    return "<path d=\"M" + Number(x - 7) + "," + Number(y) + " L" + Number(x) + "," + Number(y - 7) + " L" +
           Number(x + 7) + "," + Number(y) + " L" + Number(x) + "," + Number(y + 7) + " Z\" fill=\"" + colour +
           "\" stroke=\"white\" stroke-width=\"1.5\"/>\n";
}

std::string Segment(const Canvas& canvas, const Point& from, const Point& to, const std::string& style)
{
    return "<line x1=\"" + Number(canvas.x(from.time)) + "\" y1=\"" + Number(canvas.y(from.value)) + "\" x2=\"" +
           Number(canvas.x(to.time)) + "\" y2=\"" + Number(canvas.y(to.value)) + "\" " + style + "/>\n";
}

// The legend's rows: a sample of the drawing and its text.
std::string Legend(const std::vector<std::pair<std::string, std::string>>& rows)
{
    const double rowHeight = 18, boxWidth = 250;
    const double x = width - right - boxWidth - 8, y = top + 8;
    std::string svg = "<g id=\"legend\" font-size=\"12\">\n<rect x=\"" + Number(x) + "\" y=\"" + Number(y) +
                      "\" width=\"" + Number(boxWidth) + "\" height=\"" + Number(rows.size() * rowHeight + 10) +
                      "\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#aaa\"/>\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const double rowY = y + 14 + double(i) * rowHeight;
        svg += "<g transform=\"translate(" + Number(x + 22) + "," + Number(rowY - 4) + ")\">" + rows[i].first + "</g>";
        svg += "<text x=\"" + Number(x + 44) + "\" y=\"" + Number(rowY) + "\">" + Escaped(rows[i].second) +
               "</text>\n";
    }
    return svg + "</g>\n";
}

std::string Header(const PlotInput& input)
{
    std::string title = "Hydrograph: observed '" + input.observed.name + "', simulated '" + input.simulated.name + "'";
    const ReportEntry* efficiency = FindEntry(input.run, "CoefficientOfEfficiency");
    if (efficiency && SUCCEEDED(efficiency->result) && !efficiency->fields.empty()) {
        char text[48];
        std::snprintf(text, sizeof text, ", efficiency %.3f", efficiency->fields.front().numbers.front());
        title += text;
    }
    return "<text id=\"title\" x=\"" + Number(left) + "\" y=\"30\" font-size=\"18\" font-weight=\"bold\">" +
           Escaped(title) + "</text>\n";
}

}  // namespace

std::string HydrographSvg(const PlotInput& input)
{
    const std::vector<double>& times = input.table.times;
    double valueLow = 0, valueHigh = 0;
    for (const InputColumn* column : {&input.observed, &input.simulated})
        for (double value : column->values)
            if (std::isfinite(value)) {
                valueLow = std::min(valueLow, value);
                valueHigh = std::max(valueHigh, value);
            }
    for (const std::optional<double>& threshold : {input.minThreshold, input.maxThreshold})
        if (threshold && std::isfinite(*threshold))
            valueHigh = std::max(valueHigh, *threshold);
    valueHigh += (valueHigh - valueLow) * 0.08;
    const Canvas canvas(times.empty() ? 0 : times.front(), times.empty() ? 1 : times.back(), valueLow, valueHigh);

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
                      Number(height) + "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + Header(input) + Axes(canvas, input.table.dates(), input.unit);

    svg += "<g id=\"thresholds\" stroke-width=\"1.2\" stroke-dasharray=\"7 5\" font-size=\"12\">\n";
    const struct {
        const std::optional<double>& level;
        const char* id;
        const char* colour;
    } thresholds[] = {{input.minThreshold, "min-threshold", "#2b8a3e"}, {input.maxThreshold, "max-threshold", "#862e9c"}};
    for (const auto& threshold : thresholds) {
        if (!threshold.level || !std::isfinite(*threshold.level))
            continue;
        const Point from{canvas.timeLow(), *threshold.level}, to{canvas.timeHigh(), *threshold.level};
        svg += Segment(canvas, from, to, std::string("id=\"") + threshold.id + "\" stroke=\"" + threshold.colour + "\"");
    }
    svg += "</g>\n";

    svg += "<path id=\"observed-series\" d=\"" + SeriesPath(canvas, times, input.observed.values) +
           "\" fill=\"none\" stroke=\"" + observedColour + "\" stroke-width=\"2\"/>\n";
    svg += "<path id=\"simulated-series\" d=\"" + SeriesPath(canvas, times, input.simulated.values) +
           "\" fill=\"none\" stroke=\"" + simulatedColour + "\" stroke-width=\"1.6\" stroke-dasharray=\"6 3\"/>\n";

    svg += "<g id=\"limb-slopes\" stroke-width=\"5\" stroke-linecap=\"round\" stroke-opacity=\"0.55\">\n";
    for (const auto& [column, series, colour] :
         {std::tuple{&input.observed, "observed", "#0b7285"}, std::tuple{&input.simulated, "simulated", "#e67700"}})
        for (bool rising : {true, false})
            for (const auto& [from, to] : LimbSegments(input, *column, series, rising))
                svg += Segment(canvas, from, to, std::string("stroke=\"") + colour + "\" class=\"" +
                                                     (rising ? "rising" : "falling") + "-limb " + series + "\"");
    svg += "</g>\n";

    svg += "<g id=\"peak-pairs\" stroke=\"#222\" stroke-width=\"1.8\">\n";
    for (const auto& [main, second] : PeakPairs(input.run, input.mainIsSimulated))
        svg += Segment(canvas, main, second, "class=\"pair\"");
    svg += "</g>\n<g id=\"peaks\">\n";
    for (const Point& peak : Peaks(input.run, "observed"))
        svg += Marker(canvas, peak, observedColour, false);
    for (const Point& peak : Peaks(input.run, "simulated"))
        svg += Marker(canvas, peak, simulatedColour, true);
    svg += "</g>\n<g id=\"centroids\">\n";
    if (const std::optional<Point> centroid = Centroid(input.run, "observed"))
        svg += Cross(canvas, *centroid, observedColour);
    if (const std::optional<Point> centroid = Centroid(input.run, "simulated"))
        svg += Cross(canvas, *centroid, simulatedColour);
    svg += "</g>\n";

    const auto line = [](const std::string& style) {
        return "<line x1=\"-12\" y1=\"0\" x2=\"12\" y2=\"0\" " + style + "/>";
    };
    std::vector<std::pair<std::string, std::string>> legend = {
        {line(std::string("stroke=\"") + observedColour + "\" stroke-width=\"2\""), "observed: " + input.observed.name},
        {line(std::string("stroke=\"") + simulatedColour + "\" stroke-width=\"1.6\" stroke-dasharray=\"6 3\""),
         "simulated: " + input.simulated.name},
    };
    if (input.maxThreshold)
        legend.push_back({line("stroke=\"#862e9c\" stroke-dasharray=\"7 5\""), "upper threshold (maxThreshold)"});
    if (input.minThreshold)
        legend.push_back({line("stroke=\"#2b8a3e\" stroke-dasharray=\"7 5\""), "lower threshold (minThreshold)"});
    legend.push_back({std::string("<circle r=\"5\" fill=\"white\" stroke=\"") + observedColour +
                          "\" stroke-width=\"2\"/><rect x=\"8\" y=\"-4.5\" width=\"9\" height=\"9\" fill=\"white\" "
                          "stroke=\"" + simulatedColour + "\" stroke-width=\"2\"/>",
                      "peaks: observed, simulated"});
    legend.push_back({line("stroke=\"#222\" stroke-width=\"1.8\""), "matched peak pair"});
    legend.push_back({std::string("<path d=\"M-6,0 L0,-6 L6,0 L0,6 Z\" fill=\"") + observedColour +
                          "\"/><path d=\"M8,0 L14,-6 L20,0 L14,6 Z\" fill=\"" + simulatedColour + "\"/>",
                      "centroids: observed, simulated"});
    legend.push_back({line("stroke=\"#e67700\" stroke-width=\"5\" stroke-opacity=\"0.55\""), "limb-slope segments"});
    svg += Legend(legend);
    return svg + "</svg>\n";
}
