#include "component/oskelan.h"

#include "component/measure_steps.h"
#include "component/selector.h"
#include "platform/afx.h"
#include "platform/result.h"

namespace {
AFX_MODULE_STATE rivurorudoModuleState{"rivurorudo"};
}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &rivurorudoModuleState; }

Coskelan::Coskelan()
{
    VariantInit(&observedSelector_);
    VariantInit(&simulatedSelector_);
    VariantInit(&mainSelector_);
}

Coskelan::~Coskelan()
{
    container_.reset();
    VariantClear(&observedSelector_);
    VariantClear(&simulatedSelector_);
    VariantClear(&mainSelector_);
}

HRESULT Coskelan::Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError)
{
    constexpr DISPID tsObjectDispid = 1;
    if (dispid == tsObjectDispid && (flags & DISPATCH_PROPERTYPUTREF))
        flags = WORD((flags & ~DISPATCH_PROPERTYPUTREF) | DISPATCH_PROPERTYPUT);
    return ExceptionBarrier(
        [&] { return IDispatchImpl::Invoke(dispid, iid, locale, flags, params, result, exception, argumentError); });
}

// ---- properties ----------------------------------------------------------------------------------

HRESULT Coskelan::get_TSObject(ITSObject** pVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !pVal);
        RETURN_HR_IF(E_INVALIDARG, !container_);
        container_->AddRef();
        *pVal = container_.get();
        return S_OK;
    });
}

HRESULT Coskelan::put_TSObject(ITSObject* newVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        if (newVal != container_.get())
            container_ = ComPtr<ITSObject>(newVal);
        return S_OK;
    });
}

HRESULT Coskelan::readSelector(const VARIANT& selector, VARIANT* pVal)
{
    RETURN_HR_IF(E_POINTER, !pVal);
    RETURN_HR_IF(E_INVALIDARG, selector.vt == VT_EMPTY);
    RETURN_IF_FAILED(VariantClear(pVal));
    return VariantCopy(pVal, &selector);
}

// Stores the dereferenced value: a script host passes its variables as VT_BYREF|VT_VARIANT
// pointing at storage that is gone once the call returns.
HRESULT Coskelan::writeSelector(VARIANT& selector, const VARIANT& newVal)
{
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT copied = VariantCopyInd(&copy, &newVal);
    VariantClear(&selector);
    if (FAILED(copied))
        return copied;
    selector = copy;
    return S_OK;
}

HRESULT Coskelan::get_indexOfSimulatedTSItem(VARIANT* pVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        return readSelector(simulatedSelector_, pVal);
    });
}

HRESULT Coskelan::put_indexOfSimulatedTSItem(VARIANT newVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        return writeSelector(simulatedSelector_, newVal);
    });
}

HRESULT Coskelan::get_indexOfObservedTSItem(VARIANT* pVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        return readSelector(observedSelector_, pVal);
    });
}

HRESULT Coskelan::put_indexOfObservedTSItem(VARIANT newVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        return writeSelector(observedSelector_, newVal);
    });
}

HRESULT Coskelan::get_indexOfMainTSItem(VARIANT* pVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        return readSelector(mainSelector_, pVal);
    });
}

HRESULT Coskelan::put_indexOfMainTSItem(VARIANT newVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        return writeSelector(mainSelector_, newVal);
    });
}

HRESULT Coskelan::get_minThreshold(double* pVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !pVal);
        RETURN_HR_IF(E_INVALIDARG, !minThresholdSet_);
        *pVal = minThreshold_;
        return S_OK;
    });
}

HRESULT Coskelan::put_minThreshold(double newVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        minThreshold_ = newVal;
        minThresholdSet_ = true;
        return S_OK;
    });
}

HRESULT Coskelan::get_maxThreshold(double* pVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        RETURN_HR_IF(E_POINTER, !pVal);
        RETURN_HR_IF(E_INVALIDARG, !maxThresholdSet_);
        *pVal = maxThreshold_;
        return S_OK;
    });
}

HRESULT Coskelan::put_maxThreshold(double newVal)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ExceptionBarrier([&]() -> HRESULT {
        maxThreshold_ = newVal;
        maxThresholdSet_ = true;
        return S_OK;
    });
}

// ---- shared checks -------------------------------------------------------------------------------

bool Coskelan::containerCheck() const { return container_.get() != nullptr; }

bool Coskelan::thresholdCheck() const
{
    if (!minThresholdSet_ || !maxThresholdSet_)
        return false;
    // Asked this way round, a NaN in either threshold passes.
    return !(maxThreshold_ < minThreshold_);
}

bool Coskelan::mainSelectorCheck() const
{
    return SelectorsEqual(mainSelector_, observedSelector_) || SelectorsEqual(mainSelector_, simulatedSelector_);
}

bool Coskelan::mainIsObserved() const { return SelectorsEqual(mainSelector_, observedSelector_); }

bool Coskelan::mainIsSimulated() const { return SelectorsEqual(mainSelector_, simulatedSelector_); }

HRESULT CreateOskelan(Ioskelan** object)
{
    return Coskelan::CreateInstance(nullptr, IID_Ioskelan, reinterpret_cast<void**>(object));
}
