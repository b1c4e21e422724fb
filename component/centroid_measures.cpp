// Time to centroid and centroid coordinates.
#include "component/oskelan.h"
#include "platform/afx.h"

HRESULT Coskelan::FitMeasureForTimeToCentroid(double*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}

HRESULT Coskelan::CentroidCoordinatesForTS(VARIANT, VARIANT*, double*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return E_NOTIMPL;
}
