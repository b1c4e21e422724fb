#include "bench/hiding_library.h"

#include <vector>

#include "platform/comptr.h"

namespace {

template <class Interface>
class Wrapper : public Interface {
public:
    explicit Wrapper(Interface* inner) : inner_(inner) {}
    virtual ~Wrapper() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, interfaceId()))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --count_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return inner_->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return inner_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override
    {
        return inner_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        return inner_->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
    }

protected:
    virtual const IID& interfaceId() const = 0;
    ComPtr<Interface> inner_;

private:
    ULONG count_ = 1;
};

class HiddenAxis final : public Wrapper<ITSTimeAxis> {
public:
    using Wrapper::Wrapper;
    HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override { return inner_->GetCount(count); }
    HRESULT STDMETHODCALLTYPE GetTimeType(LONG* timeType) override { return inner_->GetTimeType(timeType); }
    HRESULT STDMETHODCALLTYPE GetTime(LONG step, VARIANT* time) override { return inner_->GetTime(step, time); }

private:
    const IID& interfaceId() const override { return IID_ITSTimeAxis; }
};

class HiddenItem final : public Wrapper<ITSItem> {
public:
    using Wrapper::Wrapper;
    HRESULT STDMETHODCALLTYPE GetItemInfo(LONG* info) override { return inner_->GetItemInfo(info); }
    HRESULT STDMETHODCALLTYPE GetValueType(LONG* valueType) override { return inner_->GetValueType(valueType); }
    HRESULT STDMETHODCALLTYPE GetItemTime(VARIANT* time) override { return inner_->GetItemTime(time); }
    HRESULT STDMETHODCALLTYPE GetValue(LONG step, VARIANT* value) override { return inner_->GetValue(step, value); }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return inner_->get_Name(name); }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return inner_->get_Count(count); }

private:
    const IID& interfaceId() const override { return IID_ITSItem; }
};

class HiddenContainer final : public Wrapper<ITSObject> {
public:
    using Wrapper::Wrapper;
    HRESULT STDMETHODCALLTYPE GetTimeAxis(ITSTimeAxis** timeAxis) override
    {
        ComPtr<ITSTimeAxis> inner;
        const HRESULT hr = inner_->GetTimeAxis(inner.put());
        if (SUCCEEDED(hr))
            *timeAxis = new HiddenAxis(inner.get());
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetItem(VARIANT selector, ITSItem** item) override
    {
        ComPtr<ITSItem> inner;
        const HRESULT hr = inner_->GetItem(selector, inner.put());
        if (SUCCEEDED(hr))
            *item = new HiddenItem(inner.get());
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetTimeAxis(VARIANT times, LONG timeType) override
    {
        return inner_->SetTimeAxis(times, timeType);
    }
    HRESULT STDMETHODCALLTYPE AddItem(BSTR name, VARIANT values, LONG valueType, LONG* index) override
    {
        return inner_->AddItem(name, values, valueType, index);
    }
    HRESULT STDMETHODCALLTYPE SetItemTime(VARIANT selector, VARIANT time) override
    {
        return inner_->SetItemTime(selector, time);
    }
    HRESULT STDMETHODCALLTYPE LoadCsv(BSTR path) override { return inner_->LoadCsv(path); }
    HRESULT STDMETHODCALLTYPE get_ItemCount(LONG* count) override { return inner_->get_ItemCount(count); }

private:
    const IID& interfaceId() const override { return IID_ITSObject; }
};

}  // namespace

ITSObject* HideOptionalInterfaces(ITSObject* container) { return new HiddenContainer(container); }
