// The results of one run: every measure with its series, its numbers or its failure, printed as a
// table for people or as JSON for programs.
#pragma once

#include <string>
#include <vector>

#include "component/ioskelan.h"
#include "tsstore/container.h"

// A labelled result: one number, or a list (a peak per entry). Times that the axis holds as
// dates print as ISO 8601 date-times.
struct ReportField {
    std::string label;
    std::vector<double> numbers;
    bool list = false;
    bool dates = false;
};

struct ReportEntry {
    std::string measure;
    std::string series;  // empty when the measure compares the two series
    HRESULT result = S_OK;
    std::vector<ReportField> fields;
};

class Report {
public:
    Report(std::string file, std::string observed, std::string simulated)
        : file_(std::move(file)), observed_(std::move(observed)), simulated_(std::move(simulated))
    {
    }
    void add(ReportEntry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<ReportEntry>& entries() const { return entries_; }

    std::string table() const;
    std::string json() const;

private:
    std::string file_;
    std::string observed_;
    std::string simulated_;
    std::vector<ReportEntry> entries_;
};

// Calls every measure of the analysis object, whose properties are set, and adds its results.
void CollectMeasures(Ioskelan* analysis, const VARIANT& observed, const VARIANT& simulated, Report* report);

// What a failure code means to someone running a measure.
std::string DescribeFailure(HRESULT hr);

// An automation date (days since 1899-12-30) as "YYYY-MM-DDThh:mm:ss".
std::string FormatDate(double date);
