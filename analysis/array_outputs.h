// Outputs of the peak kernels for callers without COM (the command-line program, the Python
// package): the results as vectors of doubles. The times of peaks are the axis's own doubles, as
// the library's time records hold them (not decoded by the TimeType).
#pragma once

#include <vector>

#include "analysis/series_source.h"
#include "platform/result.h"

// The elements of a peak fit (analysis/peak_fits.h).
struct FitVector {
    std::vector<double> elements;

    HRESULT start(LONG count, double** data)
    {
        elements.assign(size_t(count), 0.0);
        *data = elements.data();
        return S_OK;
    }
};

// The peak values and times of PeakValuesAt, and the second series' values of PeakValuePairsAt
// (analysis/peak_values.h). axis is borrowed; its times are read for the peaks.
struct PeakVectors {
    explicit PeakVectors(const ArraySeries& axis) : axis_(axis) {}

    std::vector<double> values;
    std::vector<double> times;
    std::vector<double> secondValues;

    HRESULT start(LONG count, double** valueData)
    {
        values.assign(size_t(count), 0.0);
        times.assign(size_t(count), 0.0);
        *valueData = values.data();
        return S_OK;
    }
    HRESULT start(LONG count, double** valueData, double** secondData)
    {
        RETURN_IF_FAILED(start(count, valueData));
        secondValues.assign(size_t(count), 0.0);
        *secondData = secondValues.data();
        return S_OK;
    }
    HRESULT readTime(LONG k, LONG step) { return axis_.times.read(step, &times[size_t(k)]); }

private:
    const ArraySeries& axis_;
};
