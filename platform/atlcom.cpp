#include "platform/atlcom.h"

#include <deque>
#include <mutex>
#include <new>
#include <vector>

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

namespace {

// A script host passes each variable as VT_BYREF|VT_VARIANT. For a parameter that the type
// library declares as a reference to a plain type ([in, out] double* and the like) the type
// information's Invoke refuses that with DISP_E_TYPEMISMATCH, so that such a method could not be
// called from a script at all. The adapter passes a reference to a temporary of the declared type
// instead, converted from the script's value, and after a successful call stores the temporary
// back into the script's variable. Named arguments (VBA's "firstSlope:=a") are matched to their
// parameters by the dispatch ids that name them, so a call adapts alike however it names them.
class ByReferenceAdapter {
public:
    ByReferenceAdapter() = default;
    ByReferenceAdapter(const ByReferenceAdapter&) = delete;
    ByReferenceAdapter& operator=(const ByReferenceAdapter&) = delete;
    ~ByReferenceAdapter()
    {
        for (Temporary& temporary : temporaries_)
            VariantClear(&temporary.value);
    }

    // The parameters to pass: params itself when nothing needs adapting.
    DISPPARAMS* adapt(ITypeInfo* info, DISPID dispid, WORD flags, DISPPARAMS* params)
    {
        if (!(flags & DISPATCH_METHOD) || !params || params->cArgs == 0 || params->cNamedArgs > params->cArgs ||
            (params->cNamedArgs != 0 && !params->rgdispidNamedArgs))
            return params;
        FUNCDESC* function = find(info, dispid);
        if (!function)
            return params;
        for (UINT argument = 0; argument < params->cArgs; ++argument) {
            const LONG position = ParameterPosition(*params, argument);
            if (position < 0 || position >= function->cParams)
                continue;  // the type information refuses it
            const TYPEDESC& type = function->lprgelemdescParam[position].tdesc;
            VARIANT& given = params->rgvarg[argument];
            if (type.vt != VT_PTR || given.vt != (VT_BYREF | VT_VARIANT) || !given.pvarVal ||
                !IsPlainType(type.lptdesc->vt))
                continue;
            adaptArgument(params, argument, type.lptdesc->vt);
        }
        info->ReleaseFuncDesc(function);
        if (temporaries_.empty())
            return params;
        adapted_ = *params;
        adapted_.rgvarg = arguments_.data();
        return &adapted_;
    }

    // After a successful call: the results go back into the script's variables.
    HRESULT storeResults()
    {
        for (Temporary& temporary : temporaries_) {
            VARIANT* target = temporary.target;
            const HRESULT cleared = VariantClear(target);
            if (FAILED(cleared))
                return cleared;
            *target = temporary.value;  // the variable takes over what the temporary owned
            VariantInit(&temporary.value);
        }
        return S_OK;
    }

private:
    struct Temporary {
        VARIANT value;
        VARIANT* target;
    };

    // The parameter that argument goes to: named arguments come first, each with the dispatch id of
    // its parameter (its position); the positional ones follow, last to first.
    static LONG ParameterPosition(const DISPPARAMS& params, UINT argument)
    {
        if (argument < params.cNamedArgs)
            return LONG(params.rgdispidNamedArgs[argument]);
        return LONG(params.cArgs - 1 - argument);
    }

    static bool IsPlainType(VARTYPE type)
    {
        static const VARTYPE plain[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_INT,
                                        VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_BOOL, VT_ERROR};
        for (VARTYPE candidate : plain)
            if (candidate == type)
                return true;
        return false;
    }

    static FUNCDESC* find(ITypeInfo* info, DISPID dispid)
    {
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes)))
            return nullptr;
        const UINT functions = attributes->cFuncs;
        info->ReleaseTypeAttr(attributes);
        for (UINT index = 0; index < functions; ++index) {
            FUNCDESC* function = nullptr;
            if (FAILED(info->GetFuncDesc(index, &function)))
                continue;
            if (function->memid == dispid && function->invkind == INVOKE_FUNC)
                return function;
            info->ReleaseFuncDesc(function);
        }
        return nullptr;
    }

    void adaptArgument(DISPPARAMS* params, UINT argument, VARTYPE type)
    {
        if (arguments_.empty())
            arguments_.assign(params->rgvarg, params->rgvarg + params->cArgs);
        temporaries_.push_back(Temporary{});
        Temporary& temporary = temporaries_.back();
        VariantInit(&temporary.value);
        temporary.target = params->rgvarg[argument].pvarVal;
        // A value that does not convert is left to the type information to refuse.
        if (FAILED(VariantChangeType(&temporary.value, temporary.target, 0, type))) {
            temporaries_.pop_back();
            return;
        }
        VARIANT& passed = arguments_[argument];
        passed.vt = VT_BYREF | type;
        passed.byref = &temporary.value.llVal;  // the data area, whatever the type
    }

    std::vector<VARIANT> arguments_;
    // Stable addresses: each temporary is referenced by the argument passed for it.
    std::deque<Temporary> temporaries_;
    DISPPARAMS adapted_{};
};

}  // namespace

HRESULT CComTypeInfoHolder::Invoke(IDispatch* self, DISPID dispid, REFIID, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    ITypeInfo* info = nullptr;
    HRESULT hr = GetTI(locale, &info);
    if (FAILED(hr))
        return hr;
    try {
        ByReferenceAdapter adapter;
        DISPPARAMS* passed = adapter.adapt(info, dispid, flags, params);
        hr = info->Invoke(self, dispid, flags, passed, result, exception, argumentError);
        if (SUCCEEDED(hr))
            hr = adapter.storeResults();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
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
