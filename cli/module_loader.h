// Loads the component module and creates analysis objects through its class factory, as any COM
// client of an in-process server does, without needing the module to be registered.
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
    bool create(ComPtr<Ioskelan>& analysis, std::string* error);
    // Releases the factory and unloads the module once it says it may go.
    void unload();

private:
    void* handle_ = nullptr;
    ComPtr<IClassFactory> factory_;
};
