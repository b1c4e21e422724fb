// Numbers, dates and codes as the writers print them.
#pragma once

#include <string>

#include "cli/report.h"

// The shortest text that reads back as the same double.
std::string Exact(double value);
// At most width characters, with as many significant digits as fit.
std::string Compact(double value, int width);
// A figure as the CSV and the picture print it: its date on a date axis, else its exact value.
std::string Shown(const ScalarFigure& figure);
