// The three interfaces of the time-series library: a container of items that share one time axis.
// The operations that the analysis component calls come first in each interface, in this order;
// further operations follow. tsaccess.idl declares the same interfaces, with the same names, for
// the type library, and a host test proves that both agree slot by slot.
#pragma once

#include "platform/com.h"

extern "C" const IID IID_ITSObject;
extern "C" const IID IID_ITSItem;
extern "C" const IID IID_ITSTimeAxis;
extern "C" const IID LIBID_TSStoreLib;
extern "C" const CLSID CLSID_TSContainer;

struct ITSTimeAxis;
struct ITSItem;

// Container: items by selector, and the time axis that all of them share.
struct ITSObject : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetTimeAxis(ITSTimeAxis** timeAxis) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItem(VARIANT selector, ITSItem** item) = 0;
    // Filling a container (dispatch ids 3 to 7).
    virtual HRESULT STDMETHODCALLTYPE SetTimeAxis(VARIANT times, LONG timeType) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddItem(BSTR itemName, VARIANT values, LONG valueType, LONG* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetItemTime(VARIANT selector, VARIANT time) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadCsv(BSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ItemCount(LONG* pVal) = 0;

protected:
    ~ITSObject() = default;
};

// One value series. Every record is a VARIANT that the callee fills, tag and data.
struct ITSItem : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetItemInfo(LONG* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValueType(LONG* valueType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItemTime(VARIANT* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(LONG step, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pVal) = 0;

protected:
    ~ITSItem() = default;
};

struct ITSTimeAxis : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* stepCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeType(LONG* timeType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTime(LONG step, VARIANT* time) = 0;

protected:
    ~ITSTimeAxis() = default;
};
