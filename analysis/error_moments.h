// The errors of the simulated series against the observed one over the pairs
// (analysis/pair_kernels.h), in the simulation's sign, e = s - o, positive where the simulation is
// too high (the sign of HydroErr's me and hydroGOF's me; the percent bias of error_measures.h takes
// the other, o - s):
//   MeanError                    ME = sum e / n                                      1 pair or more
//   MeanSquareError              MSE = sum e² / n                                    1 pair or more
//   UnbiasedRootMeanSquareError  ubRMSE = sqrt(sum (e - ME)² / n)                    1 pair or more
// ubRMSE is the population standard deviation of the errors, sqrt(RMSE² - ME²) (Entekhabi et al.
// 2010), taken about the mean error in a second pass so that it never rounds below zero. ME and
// MSE read the pairs once, ubRMSE twice.
#pragma once

#include <cmath>

#include "analysis/pair_kernels.h"

inline HRESULT MeanError(const MeasureInput& input, MeasureResult* result)
{
    double sum = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) { sum += s - o; }));
    return FinishMeasure(result, sum / result->pairs);
}

inline HRESULT MeanSquareError(const MeasureInput& input, MeasureResult* result)
{
    double squares = 0.0;
    RETURN_IF_FAILED(SumPairs(input, result, 1, [&](double o, double s) { squares += (s - o) * (s - o); }));
    return FinishMeasure(result, squares / result->pairs);
}

inline HRESULT UnbiasedRootMeanSquareError(const MeasureInput& input, MeasureResult* result)
{
    double squares = 0.0;
    RETURN_IF_FAILED(SumPairsAboutMeans(input, result, 1, [&](double o, double s, const PairMeans& means) {
        const double deviation = (s - o) - (means.simulated - means.observed);
        squares += deviation * deviation;
    }));
    return FinishMeasure(result, std::sqrt(squares / result->pairs));
}
