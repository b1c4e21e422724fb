// The standard class factory: creates the objects of one class through the object map's creation
// routine, stand-alone or aggregated.
//
// The module caches one factory per class (CComModule::GetClassObject) and holds the first
// reference itself. Every further reference is a client's, and while any client holds one the
// module counts one lock, so that DllCanUnloadNow says no while a client can still create objects:
// the lock is taken when the count rises from 1 to 2 and dropped when it falls back to 1.
#pragma once

#include <atomic>

#include "platform/atl.h"

class CComClassFactory final : public IClassFactory {
public:
    // The object map's class-object routine: makes a factory for createInstance and queries it for
    // iid. The new factory's only reference is then the caller's.
    static HRESULT CreateInstance(AtlCreateFunction createInstance, REFIID iid, void** object);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // E_POINTER for a null out-pointer, which is otherwise nulled first; CLASS_E_NOAGGREGATION when
    // an outer object asks for anything but IUnknown; else the class's creation routine decides.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    // Takes (TRUE) or drops (FALSE) one module lock.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    explicit CComClassFactory(AtlCreateFunction createInstance) : createInstance_(createInstance) {}
    ~CComClassFactory() = default;

    AtlCreateFunction createInstance_;
    // A factory may be asked for from any apartment; its count is shared by all of them.
    std::atomic<ULONG> references_{0};
};
