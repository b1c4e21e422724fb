#include "platform/atl.h"

CComModule* _pAtlModule = nullptr;

CComModule::CComModule() { _pAtlModule = this; }

CComModule::~CComModule()
{
    if (_pAtlModule == this)
        _pAtlModule = nullptr;
}

HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libid)
{
    objectMap_ = objectMap;
    instance_ = instance;
    libid_ = libid;
    return S_OK;
}

void CComModule::Term()
{
    for (_ATL_OBJMAP_ENTRY* entry = objectMap_; entry && entry->clsid; ++entry) {
        if (IUnknown* factory = entry->classFactory) {
            entry->classFactory = nullptr;
            factory->Release();
        }
    }
    objectMap_ = nullptr;
}

HRESULT CComModule::GetClassObject(REFCLSID, REFIID, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::RegisterServer(BOOL, const CLSID*) { return E_NOTIMPL; }

HRESULT CComModule::UnregisterServer(BOOL, const CLSID*) { return E_NOTIMPL; }

HRESULT CComObjectRootBase::InternalQueryInterface(void* self, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                                   void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const _ATL_INTMAP_ENTRY* entry = entries; entry->iid; ++entry) {
        if (entry == entries ? (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *entry->iid))
                             : IsEqualIID(iid, *entry->iid)) {
            auto* found = reinterpret_cast<IUnknown*>(static_cast<char*>(self) + entry->offset);
            found->AddRef();
            *object = found;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}
