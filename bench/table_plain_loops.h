// The plain loops that the table's benchmark (bench/table_bench.cpp) times each measure against:
// for a measure of the table, a loop over two plain double arrays that computes its first result
// with the same passes (the pairs with a NaN or an infinity left out), written as anyone would
// write it, with no project code. Each family of measures registers its loops from a file of its
// own with one PlainLoops object:
//
//   const PlainLoops gofLoops({{"me", PlainMeanError}, {"mse", PlainMeanSquareError}});
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>

using PlainLoop = double (*)(const double* observed, const double* simulated, size_t steps);

struct PlainLoopRow {
    const char* measure;  // the entry's name in the table
    PlainLoop loop;
};

// Registers its rows when constructed (a static object of a file of loops).
struct PlainLoops {
    PlainLoops(std::initializer_list<PlainLoopRow> rows);
};

// The loop registered for the measure, or null.
PlainLoop PlainLoopFor(const char* measure);

// Whether a pair's values are both numbers (not NaN, not infinite): the pairs every loop takes.
inline bool PlainPair(double observed, double simulated)
{
    return std::isfinite(observed) && std::isfinite(simulated);
}

// The observed and simulated means over the pairs, and their count: the first pass of a loop
// about the means.
struct Means {
    double observed = 0, simulated = 0, count = 0;
};

inline Means PlainMeans(const double* o, const double* s, size_t n)
{
    Means means;
    for (size_t k = 0; k < n; ++k)
        if (PlainPair(o[k], s[k])) {
            means.observed += o[k];
            means.simulated += s[k];
            means.count += 1;
        }
    means.observed /= means.count;
    means.simulated /= means.count;
    return means;
}
