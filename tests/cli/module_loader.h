// Loads the component module and creates analysis objects through its class factory, as any COM
// client of an in-process server does, without needing the module to be registered.
//
// The module is loaded once; every thread that scores asks it for the class factory itself (the
// module makes it once, under its own critical section) and creates its own analysis object.
#pragma once

#include <string>

#include "component/ioskelan.h"
#include "platform/comptr.h"

class ComponentModule {
public:
    ComponentModule() = default;
    ~ComponentModule() { unload(); }
    ComponentModule(const ComponentModule&) = delete;
    ComponentModule& operator=(const ComponentModule&) = delete;

    // path empty: the module installed beside this program (natively also the one of its build);
    // on Windows, when there is none, the registered class.
    bool load(const std::string& path, std::string* error);
    // A new analysis object, through a class factory asked for on the calling thread. Thread-safe
    // once load() has succeeded.
    bool create(ComPtr<Ioskelan>& analysis, std::string* error) const;
    // Releases the factory and unloads the module once it says it may go.
    void unload();

private:
    HRESULT classFactory(ComPtr<IClassFactory>& factory) const;

    void* handle_ = nullptr;
    void* getClassObject_ = nullptr;  // the module's DllGetClassObject; null for the registered class
};
