#include "platform/afx.h"

namespace {
AFX_MODULE_STATE processState{"process"};
thread_local AFX_MODULE_STATE* currentState = nullptr;
}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() { return currentState ? currentState : &processState; }

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state)
{
    AFX_MODULE_STATE* previous = currentState;
    currentState = state;
    return previous;
}

HRESULT AfxDllCanUnloadNow() { return S_OK; }
