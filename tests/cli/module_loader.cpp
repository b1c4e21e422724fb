/*
 * Opens the component's shared library, finds its class factory entry point and creates analysis
 * objects through it, with one set of small wrappers for Windows and one for other systems. load()
 * tries its candidate paths in order and proves the result by asking for a factory once; create()
 * asks again on each call. Objects made by create() should be released before unload(), which
 * closes the library only if the library agrees.
 */
#include "tests/cli/module_loader.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFunction)();

std::string CodeText(HRESULT hr)
{
    // "0x", eight digits and the terminator take 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

#ifdef _WIN32
const char moduleFile[] = "rivurorudo.dll";

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // Keeps the trailing separator so that a file name can be appended. Without any separator,
    // npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

void* OpenModule(const std::string& path) { return LoadLibraryA(path.c_str()); }
void* Symbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseModule(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
std::string LastError() { return "error " + std::to_string(GetLastError()); }
#else
const char moduleFile[] = "librivurorudo.so";

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0)
        return "";
    // readlink writes no terminator, so the string is built from the returned length.
    std::string folder(path, size_t(length));
    return folder.substr(0, folder.find_last_of('/') + 1);
}

// RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps the
// module's symbols from resolving those of other libraries.
void* OpenModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* Symbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseModule(void* handle) { dlclose(handle); }
std::string LastError()
{
    // dlerror clears its message when read, so it is called just once per failure.
    const char* text = dlerror();
    return text ? text : "unknown error";
}
#endif

}  // namespace

bool ComponentModule::load(const std::string& path, std::string* error)
{
    std::vector<std::string> candidates;
    if (!path.empty()) {
        candidates.push_back(path);
    } else {
        candidates.push_back(ProgramFolder() + moduleFile);
#ifdef RIVURORUDO_BUILD_MODULE
        candidates.push_back(RIVURORUDO_BUILD_MODULE);
#endif
    }
    std::string failures;
    for (const std::string& candidate : candidates) {
        handle_ = OpenModule(candidate);
        if (handle_)
            break;
        failures += "\n  " + candidate + ": " + LastError();
    }
    ComPtr<IClassFactory> factory;
    if (!handle_) {
#ifdef _WIN32
        // An explicit path that fails is an error, never replaced by the registered class. On
        // success here handle_ and getClassObject_ stay null, which keeps classFactory() on the
        // registered route and leaves unload() nothing to close.
        if (path.empty()) {
            const HRESULT hr = classFactory(factory);
            if (SUCCEEDED(hr))
                return true;
            failures += "\n  the registered class: " + CodeText(hr);
        }
#endif
        *error = "cannot load the component module:" + failures;
        return false;
    }
    getClassObject_ = Symbol(handle_, "DllGetClassObject");
    if (!getClassObject_) {
        *error = "the component module has no DllGetClassObject";
        // handle_ stays set on this failure and the next, so unload() or the destructor still
        // deals with the library.
        return false;
    }
    const HRESULT hr = classFactory(factory);
    if (FAILED(hr)) {
        *error = "the component module gives no class factory: " + CodeText(hr);
        return false;
    }
    return true;
}

HRESULT ComponentModule::classFactory(ComPtr<IClassFactory>& factory) const
{
    if (getClassObject_)
        return reinterpret_cast<GetClassObjectFunction>(getClassObject_)(CLSID_oskelan, IID_IClassFactory,
                                                                         factory.put_void());
#ifdef _WIN32
    return CoGetClassObject(CLSID_oskelan, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void());
#else
    return E_UNEXPECTED;
#endif
}

// The factory reference is dropped on return; the caller's analysis pointer holds its own.
bool ComponentModule::create(ComPtr<Ioskelan>& analysis, std::string* error) const
{
    ComPtr<IClassFactory> factory;
    HRESULT hr = classFactory(factory);
    if (SUCCEEDED(hr))
        hr = factory->CreateInstance(nullptr, IID_Ioskelan, analysis.put_void());
    if (FAILED(hr)) {
        *error = "cannot create the analysis object: " + CodeText(hr);
        return false;
    }
    return true;
}

// The entry point is cleared first, since it points into the library. Any answer but S_OK from
// DllCanUnloadNow leaves the library loaded, so code that live objects still need stays mapped.
// The handle is forgotten either way, and a second call does nothing.
void ComponentModule::unload()
{
    getClassObject_ = nullptr;
    if (!handle_)
        return;
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(Symbol(handle_, "DllCanUnloadNow"));
    if (canUnloadNow && canUnloadNow() == S_OK)
        CloseModule(handle_);
    handle_ = nullptr;
}
