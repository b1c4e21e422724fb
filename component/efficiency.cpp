// Coefficient of efficiency (Nash-Sutcliffe), coefficient of determination and volume error.
#include "component/oskelan.h"
#include "platform/afx.h"

HRESULT Coskelan::CoefficientOfEfficiency(double*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}

HRESULT Coskelan::CoefficientOfDetermination(double*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}

HRESULT Coskelan::FitMeasureForVolume(double*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}
