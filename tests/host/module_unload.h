// The analysis module's own unload test, asked of the module that COM loaded into this process.
#pragma once

#include <windows.h>

// DllCanUnloadNow of rivurorudo.dll as loaded by COM; S_OK when it is not loaded at all, since then
// nothing of it can be alive.
inline HRESULT AnalysisModuleCanUnloadNow()
{
    HMODULE module = GetModuleHandleW(L"rivurorudo.dll");
    if (!module)
        return S_OK;
    typedef HRESULT(STDAPICALLTYPE * CanUnloadNowFunction)();
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return canUnloadNow ? canUnloadNow() : E_NOTIMPL;
}
