// The analysis object of this process called on one run: a container made of the run's series
// (tsstore), observed item 1, simulated item 2, and one method. This is how the module reaches a
// measure whose arithmetic is still inside its COM method.
#pragma once

#include "platform/result.h"
#include "python/series.h"

namespace rivurorudo_python {

enum class ComponentMeasure { Efficiency, Determination, Volume };

// times may be null: the steps are then numbered 0, 1, 2, ...
HRESULT CallComponent(ComponentMeasure measure, const Row& observed, const Row& simulated, const Row* times,
                      double* result);

}  // namespace rivurorudo_python
