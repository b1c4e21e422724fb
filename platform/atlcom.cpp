#include "platform/atlcom.h"

#include <mutex>

#include "platform/atl.h"

#ifdef _WIN32

namespace {
// Guards the first load and the release of every holder's type information.
std::mutex typeInfoGuard;

void ClearHolder(void* holder) { static_cast<CComTypeInfoHolder*>(holder)->Clear(); }
}  // namespace

// Loads the interface's type information from the registered type library on first use and keeps
// it until the module stops (CComModule::Term runs Clear).
HRESULT CComTypeInfoHolder::GetTI(LCID locale, ITypeInfo** typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    std::lock_guard<std::mutex> guard(typeInfoGuard);
    if (!m_pInfo) {
        ITypeLib* library = nullptr;
        HRESULT hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, locale, &library);
        if (FAILED(hr))
            return hr;
        ITypeInfo* loaded = nullptr;
        hr = library->GetTypeInfoOfGuid(*m_pguid, &loaded);
        library->Release();
        if (FAILED(hr))
            return hr;
        if (_pAtlModule && FAILED(_pAtlModule->AddTermFunc(&ClearHolder, this))) {
            loaded->Release();
            return E_OUTOFMEMORY;
        }
        m_pInfo = loaded;
    }
    m_pInfo->AddRef();
    *typeInfo = m_pInfo;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* dispids)
{
    ITypeInfo* info = nullptr;
    HRESULT hr = GetTI(locale, &info);
    if (FAILED(hr))
        return hr;
    hr = info->GetIDsOfNames(names, count, dispids);
    info->Release();
    return hr;
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch* self, DISPID dispid, REFIID, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    ITypeInfo* info = nullptr;
    HRESULT hr = GetTI(locale, &info);
    if (FAILED(hr))
        return hr;
    hr = info->Invoke(self, dispid, flags, params, result, exception, argumentError);
    info->Release();
    return hr;
}

void CComTypeInfoHolder::Clear()
{
    ITypeInfo* info = nullptr;
    {
        std::lock_guard<std::mutex> guard(typeInfoGuard);
        info = m_pInfo;
        m_pInfo = nullptr;
    }
    if (info)
        info->Release();
}

#else

HRESULT CComTypeInfoHolder::GetTI(LCID locale, ITypeInfo** typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    ITypeLib* library = nullptr;
    return LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, locale, &library);
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID locale, DISPID*)
{
    ITypeInfo* info = nullptr;
    return GetTI(locale, &info);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch*, DISPID, REFIID, LCID locale, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*)
{
    ITypeInfo* info = nullptr;
    return GetTI(locale, &info);
}

void CComTypeInfoHolder::Clear() {}

#endif

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo)
{
    if (!typeInfo)
        return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    return GetTI(locale, typeInfo);
}
