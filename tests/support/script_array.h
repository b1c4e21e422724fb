// A script engine's array as an automation object sees it: JScript passes [1, , 3] as an object
// whose members "length", "0", "1", ... are found by name (GetIDsOfNames) and read by property
// get (Invoke). Members are set by name; a name that was never set is a hole, which the engine
// reports as an unknown name. Any member can be made to fail with a chosen code.
//
// The fake counts its references and every call, and it fails on what a reader of arrays must not
// do: a call other than a plain property get without arguments counts as unexpected.
#pragma once

#include <map>
#include <string>

#include "platform/com.h"
#include "platform/text.h"

class ScriptArray final : public IDispatch {
public:
    ScriptArray() = default;
    ~ScriptArray()
    {
        for (auto& member : members_)
            VariantClear(&member.second.value);
    }
    ScriptArray(const ScriptArray&) = delete;
    ScriptArray& operator=(const ScriptArray&) = delete;

    // A member with a copy of value ("length", or an index in decimal).
    void set(const OleString& name, const VARIANT& value)
    {
        Member& member = members_[name];
        VariantClear(&member.value);
        VariantCopy(&member.value, &value);
    }
    void setElement(unsigned index, const VARIANT& value) { set(NameOf(index), value); }
    // The member exists, but reading it gives code.
    void fail(const OleString& name, HRESULT code) { members_[name].failure = code; }

    static OleString NameOf(unsigned index)
    {
        const std::string digits = std::to_string(index);
        return OleString(digits.begin(), digits.end());
    }

    ULONG references() const { return references_; }
    int reads() const { return reads_; }
    int unexpectedCalls() const { return unexpected_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        ++unexpected_;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        ++unexpected_;
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* dispids) override
    {
        if (!IsEqualIID(iid, IID_NULL) || count != 1 || !names || !dispids) {
            ++unexpected_;
            return E_INVALIDARG;
        }
        const auto found = members_.find(OleString(names[0]));
        if (found == members_.end()) {
            dispids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        dispids[0] = DispidOf(found);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (!IsEqualIID(iid, IID_NULL) || flags != DISPATCH_PROPERTYGET || !params || params->cArgs != 0 ||
            params->cNamedArgs != 0 || !result) {
            ++unexpected_;
            return E_INVALIDARG;
        }
        ++reads_;
        for (auto member = members_.begin(); member != members_.end(); ++member) {
            if (DispidOf(member) != dispid)
                continue;
            if (FAILED(member->second.failure))
                return member->second.failure;
            return VariantCopy(result, &member->second.value);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    struct Member {
        Member() { VariantInit(&value); }
        VARIANT value;
        HRESULT failure = S_OK;
    };
    typedef std::map<OleString, Member> Members;

    // Dispatch ids are positions in the name order, from 1.
    DISPID DispidOf(Members::const_iterator member) const
    {
        DISPID dispid = 1;
        for (auto m = members_.begin(); m != member; ++m)
            ++dispid;
        return dispid;
    }

    Members members_;
    ULONG references_ = 1;
    int reads_ = 0;
    int unexpected_ = 0;
};
