// Peak fit measures, peak values and peak pairs: not built yet.
#include "component/oskelan.h"
#include "platform/afx.h"

// Each of the four methods switches to the module's MFC state until it returns, then gives
// E_NOTIMPL without reading or writing its arguments, so a caller must test the HRESULT before
// using an out-parameter.
HRESULT Coskelan::FitMeasureForMagnitudeOfPeak(VARIANT*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}

HRESULT Coskelan::FitMeasureForTimeToPeak(VARIANT*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}

HRESULT Coskelan::PeakValues(VARIANT, VARIANT*, VARIANT*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}

HRESULT Coskelan::PeakValuePairs(VARIANT*, VARIANT*, VARIANT*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}
