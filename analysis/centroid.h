// Centroid of one item's hydrograph: the area that the value series encloses above its own
// minimum m, plotted against the shared time axis.
//
// Step i (from 2 on) stands for a rectangle over [t(i-1), t(i)] of height v(i) - m, weighted in
// time at its right end t(i); v(1) only enters through the minimum. With all sums over i = 2..n
// and dt = t(i) - t(i-1):
//   A              = sum dt * (v(i) - m)
//   centroid time  = sum dt * t(i) * (v(i) - m) / A
//   centroid value = sum dt * (v(i)^2 - m^2) / (2 A)      (measured from zero, not from m)
// Decreasing times give negative widths and are summed as they come. The minimum follows a strict
// comparison, so a NaN never replaces it. An item of a single value has centroid value v(1) / 2 at
// the item's own time (GetItemTime).
//
// The series is read through the library twice (a pass for the minimum, a pass for the sums) and
// ends at the first failing GetValue; the axis's count is not consulted.
#pragma once

#include "tsaccess/tsaccess.h"

// Results: S_OK; E_INVALIDARG when the item has no value at step 1; E_UNEXPECTED when the area is
// exactly 0 or step 2 cannot be read again in the second pass; otherwise the library's failure
// code. Out-parameters are written only on S_OK, except that a single-value item whose own time
// cannot be read still has centroidValue written. item and timeAxis are borrowed.
HRESULT CentroidOfItem(ITSItem* item, ITSTimeAxis* timeAxis, double* centroidTime, double* centroidValue);
