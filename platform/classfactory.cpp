#include "platform/classfactory.h"

#include <new>

#include "platform/result.h"

HRESULT CComClassFactory::CreateInstance(AtlCreateFunction createInstance, REFIID iid, void** object)
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    RETURN_HR_IF(E_INVALIDARG, !createInstance);
    auto* factory = new (std::nothrow) CComClassFactory(createInstance);
    RETURN_HR_IF(E_OUTOFMEMORY, !factory);
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

HRESULT CComClassFactory::QueryInterface(REFIID iid, void** object)
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
        return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG CComClassFactory::AddRef()
{
    const ULONG count = ++references_;
    if (count == 2)
        _pAtlModule->Lock();
    return count;
}

ULONG CComClassFactory::Release()
{
    const ULONG count = --references_;
    if (count == 1)
        _pAtlModule->Unlock();
    if (count == 0)
        delete this;
    return count;
}

HRESULT CComClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    RETURN_HR_IF(CLASS_E_NOAGGREGATION, outer && !IsEqualIID(iid, IID_IUnknown));
    try {
        return createInstance_(outer, iid, object);
    }
    CATCH_RETURN()
}

HRESULT CComClassFactory::LockServer(BOOL lock)
{
    if (lock)
        _pAtlModule->Lock();
    else
        _pAtlModule->Unlock();
    return S_OK;
}
