/*
 * Scores one run through the COM analysis object. CallComponent copies the rows into a new
 * container, hands that container and the two item indexes to a new analysis object, and then
 * calls the method that the measure selects. The setters have to come before that call, since they
 * tell the object what to read. A failed step ends the call with its own HRESULT.
 */
#include "python/component_calls.h"

#include <new>
#include <vector>

#include "component/oskelan.h"
#include "platform/atl.h"
#include "platform/comptr.h"
#include "tsstore/container.h"

// The module state of the analysis objects made in this process.
CComModule _Module;

namespace rivurorudo_python {

namespace {

std::vector<double> Copy(const Row& row)
{
    std::vector<double> values(row.size);
    for (std::size_t i = 0; i < row.size; ++i)
        values[i] = row[i];
    return values;
}

VARIANT ItemIndex(LONG index)
{
    VARIANT selector;
    VariantInit(&selector);
    selector.vt = VT_I4;
    selector.lVal = index;
    return selector;
}

}  // namespace

HRESULT CallComponent(ComponentMeasure measure, const Row& observed, const Row& simulated, const Row* times,
                      double* result)
{
    try {
        std::vector<double> axis;
        if (times) {
            axis = Copy(*times);
        } else {
            axis.resize(observed.size);
            for (std::size_t i = 0; i < axis.size(); ++i)
                axis[i] = double(i);
        }
        // The order of this list fixes the item indexes set below: observed comes first and is
        // item 1, simulated is item 2.
        std::vector<TSContainer::Series> series{{u"observed", Copy(observed)}, {u"simulated", Copy(simulated)}};
        ComPtr<ITSObject> container;
        RETURN_IF_FAILED(CreateTSContainer(container.put()));
        // The cast relies on CreateTSContainer having made a TSContainer. axis and series are
        // moved from and must not be read afterwards.
        RETURN_IF_FAILED(static_cast<TSContainer*>(container.get())->ReplaceContents(std::move(axis), 0, std::move(series)));
        ComPtr<Ioskelan> analysis;
        RETURN_IF_FAILED(CreateOskelan(analysis.put()));
        RETURN_IF_FAILED(analysis->put_TSObject(container.get()));
        RETURN_IF_FAILED(analysis->put_indexOfObservedTSItem(ItemIndex(1)));
        RETURN_IF_FAILED(analysis->put_indexOfSimulatedTSItem(ItemIndex(2)));
        switch (measure) {
        case ComponentMeasure::Efficiency: return analysis->CoefficientOfEfficiency(result);
        case ComponentMeasure::Determination: return analysis->CoefficientOfDetermination(result);
        case ComponentMeasure::Volume: return analysis->FitMeasureForVolume(result);
        }
        // Reached only by a value outside the enumerators, as each case returns.
        return E_UNEXPECTED;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace rivurorudo_python
