// tsstore.dll: the COM module of the time-series container TSContainer. One object map entry,
// started at load and stopped at unload, and the module's exports, each inside this module's state.
#include "platform/afx.h"
#include "platform/atl.h"
#include "platform/classfactory.h"
#include "platform/registrar.h"
#include "platform/result.h"
#include "tsstore/container.h"
#include "tsstore/module/resource.h"

CComModule _Module;

namespace {

AFX_MODULE_STATE tsstoreModuleState{"tsstore"};

HRESULT UpdateContainerRegistry(BOOL doRegister)
{
    return _Module.UpdateRegistryFromResource(IDR_TSSTORE, doRegister);
}

_ATL_OBJMAP_ENTRY ObjectMap[] = {
    {&CLSID_TSContainer, &UpdateContainerRegistry, &CComClassFactory::CreateInstance, &TSContainer::CreateInstance,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &tsstoreModuleState; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (reason == DLL_PROCESS_ATTACH)
        return SUCCEEDED(_Module.Init(ObjectMap, instance, &LIBID_TSStoreLib));
    if (reason == DLL_PROCESS_DETACH)
        _Module.Term();
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow() == S_OK && _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    try {
        return _Module.GetClassObject(clsid, iid, object);
    }
    CATCH_RETURN()
}

STDAPI DllRegisterServer()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    try {
        return _Module.RegisterServer(TRUE);
    }
    CATCH_RETURN()
}

STDAPI DllUnregisterServer()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    try {
        return _Module.UnregisterServer(TRUE);
    }
    CATCH_RETURN()
}

// "user": registration for the current user only, without administrator rights.
STDAPI DllInstall(BOOL install, LPCOLESTR commandLine)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    try {
        return AtlDllInstall(_Module, install, commandLine);
    }
    CATCH_RETURN()
}
