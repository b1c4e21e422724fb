// The analysis component's COM module as a host loads it: rivurorudo.dll with LoadLibrary under
// Wine, librivurorudo.so with dlopen natively. Class objects, the cached factory, creation and
// aggregation through it, and the unload test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "component/ioskelan.h"
#include "platform/comptr.h"
#include "tests/support/hresult.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {


// The exports are looked up by name as untyped pointers, so nothing checks these signatures
// against the module; parameters and calling convention have to match the exported functions
// exactly.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFunction)();
typedef HRESULT(STDAPICALLTYPE* RegisterServerFunction)();
typedef HRESULT(STDAPICALLTYPE* InstallFunction)(BOOL, LPCOLESTR);

// The module, loaded once for the whole program.
struct Module {
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
    RegisterServerFunction registerServer = nullptr;
    RegisterServerFunction unregisterServer = nullptr;
    InstallFunction install = nullptr;
    // Empty once loading and every lookup succeeded; otherwise it holds the reason, which SetUp
    // reports before a case starts.
    std::string error;

    // The handle is kept only in a local variable and never closed, so the module stays loaded and
    // the function pointers stay valid until the program ends.
    Module()
    {
#ifdef _WIN32
        HMODULE handle = LoadLibraryA(RIVURORUDO_SERVER_MODULE);
        if (!handle) {
            error = "LoadLibrary failed: " + std::to_string(GetLastError());
            return;
        }
        auto find = [handle](const char* name) { return reinterpret_cast<void*>(GetProcAddress(handle, name)); };
#else
        // RTLD_NOW resolves the module's undefined functions here, so a missing one shows up as a
        // load error rather than at some later call. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded afterwards.
        void* handle = dlopen(RIVURORUDO_SERVER_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = dlerror();
            return;
        }
        auto find = [handle](const char* name) { return dlsym(handle, name); };
#endif
        getClassObject = reinterpret_cast<GetClassObjectFunction>(find("DllGetClassObject"));
        canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(find("DllCanUnloadNow"));
        registerServer = reinterpret_cast<RegisterServerFunction>(find("DllRegisterServer"));
        unregisterServer = reinterpret_cast<RegisterServerFunction>(find("DllUnregisterServer"));
        install = reinterpret_cast<InstallFunction>(find("DllInstall"));
        if (!getClassObject || !canUnloadNow || !registerServer || !unregisterServer || !install)
            error = "an export is missing";
    }
};

Module& TheModule()
{
    // Built on the first call, which comes from the first ModuleTest fixture, so a program run
    // that selects no such case never loads the module.
    static Module module;
    return module;
}

class ModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ("", module.error) << RIVURORUDO_SERVER_MODULE;
        // Cases share one loaded module and its counts. Checking here keeps a leftover reference
        // from being blamed on the case about to run.
        ASSERT_HR(S_OK, module.canUnloadNow()) << "a previous case left something alive";
    }
    // Runs after the test body has returned, so the ComPtr locals of the body have already let go
    // of their references.
    void TearDown() override { EXPECT_HR(S_OK, module.canUnloadNow()) << "something is still alive"; }

    // The caller owns the returned reference, and that reference alone makes canUnloadNow answer
    // S_FALSE. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    ComPtr<IClassFactory> factory()
    {
        ComPtr<IClassFactory> factory;
        EXPECT_HR(S_OK, module.getClassObject(CLSID_oskelan, IID_IClassFactory, factory.put_void()));
        return factory;
    }

    Module& module = TheModule();
};

// A stand-in for an aggregating object: it counts what reaches its IUnknown and hands every
// interface but IUnknown to the inner object.
class Outer final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        ++queries;
        // COM identity requires an aggregate to show one IUnknown, the outer object's, so this
        // request must not reach the inner object.
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (!inner) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return inner->QueryInterface(iid, object);
    }
    // The comma operator bumps the call counter first and then returns the new reference count.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++addRefs, ++references; }
    // Reaching zero deletes nothing, because the test keeps this object on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return ++releases, --references; }

    // A raw pointer that owns one reference; the test that fills it has to release it by hand.
    IUnknown* inner = nullptr;
    int queries = 0;
    int addRefs = 0;
    int releases = 0;
    // Starts at 1 for the test's own hold, so a return to 1 means that all references taken
    // through interfaces were given back.
    ULONG references = 1;
};

TEST_F(ModuleTest, ClassObjectRequests)
{
    // A non-null start value, so that finding nullptr afterwards proves the call cleared the
    // output on failure.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, module.getClassObject(IID_Ioskelan, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    object = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, module.getClassObject(CLSID_oskelan, IID_IDispatch, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_HR(E_POINTER, module.getClassObject(CLSID_oskelan, IID_IClassFactory, nullptr));

    // Every request is served by the one cached factory, also after all clients let go of it.
    ComPtr<IClassFactory> first = factory();
    ComPtr<IUnknown> second;
    ASSERT_HR(S_OK, module.getClassObject(CLSID_oskelan, IID_IUnknown, second.put_void()));
    // Kept only to compare addresses after the references are gone; it is never dereferenced.
    const IUnknown* cached = second.get();
    EXPECT_EQ(static_cast<IUnknown*>(first.get()), cached);
    second.reset();
    first.reset();
    ComPtr<IUnknown> later;
    ASSERT_HR(S_OK, module.getClassObject(CLSID_oskelan, IID_IUnknown, later.put_void()));
    EXPECT_EQ(cached, later.get());
}

TEST_F(ModuleTest, FactoryCreatesWorkingObjects)
{
    ComPtr<IClassFactory> classFactory = factory();
    ComPtr<Ioskelan> object;
    ASSERT_HR(S_OK, classFactory->CreateInstance(nullptr, IID_Ioskelan, object.put_void()));
    ASSERT_HR(S_OK, object->put_minThreshold(2.5));
    double threshold = 0.0;
    ASSERT_HR(S_OK, object->get_minThreshold(&threshold));
    EXPECT_EQ(2.5, threshold);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, classFactory->CreateInstance(nullptr, IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_HR(E_POINTER, classFactory->CreateInstance(nullptr, IID_Ioskelan, nullptr));
}

// S_FALSE while anything a client holds is alive: an object, a reference to the factory, a
// factory lock. Each case lets go of it and then expects S_OK.
TEST_F(ModuleTest, UnloadTestCountsObjectsFactoryReferencesAndLocks)
{
    {
        ComPtr<Ioskelan> object;
        // The temporary factory pointer is released at the end of this statement, so only the
        // object itself can cause the S_FALSE below.
        ASSERT_HR(S_OK, factory()->CreateInstance(nullptr, IID_Ioskelan, object.put_void()));
        EXPECT_HR(S_FALSE, module.canUnloadNow()) << "object alive";
        ComPtr<IDispatch> second;
        ASSERT_HR(S_OK, object->QueryInterface(IID_IDispatch, second.put_void()));
        object.reset();
        EXPECT_HR(S_FALSE, module.canUnloadNow()) << "object alive through a second interface";
    }
    EXPECT_HR(S_OK, module.canUnloadNow()) << "object released";
    {
        ComPtr<IClassFactory> held = factory();
        EXPECT_HR(S_FALSE, module.canUnloadNow()) << "factory referenced";
        ComPtr<IClassFactory> again = factory();
        again.reset();
        EXPECT_HR(S_FALSE, module.canUnloadNow()) << "factory still referenced once";
        EXPECT_HR(S_OK, held->LockServer(TRUE));
        // With the last reference gone, the lock alone has to keep the module in use.
        held.reset();
        EXPECT_HR(S_FALSE, module.canUnloadNow()) << "factory locked";
        // The lock belongs to the shared factory, so a newly fetched pointer can undo what the
        // released one locked.
        ComPtr<IClassFactory> unlocking = factory();
        EXPECT_HR(S_OK, unlocking->LockServer(FALSE));
        EXPECT_HR(S_FALSE, module.canUnloadNow()) << "unlocked but referenced";
    }
    EXPECT_HR(S_OK, module.canUnloadNow()) << "factory released";
}

TEST_F(ModuleTest, AggregationGivesOnlyIUnknownAndDelegatesToTheOuterObject)
{
    ComPtr<IClassFactory> classFactory = factory();
    Outer outer;
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_NOAGGREGATION, classFactory->CreateInstance(&outer, IID_Ioskelan, &refused));
    EXPECT_EQ(nullptr, refused);
    EXPECT_HR(CLASS_E_NOAGGREGATION, classFactory->CreateInstance(&outer, IID_IDispatch, &refused));
    EXPECT_HR(E_POINTER, classFactory->CreateInstance(&outer, IID_IUnknown, nullptr));

    // An aggregated object can only be created through IUnknown. The pointer received is the inner
    // object's own IUnknown, whose counting does not go through the outer object.
    ASSERT_HR(S_OK, classFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    ASSERT_NE(nullptr, outer.inner);
    EXPECT_HR(S_FALSE, module.canUnloadNow()) << "aggregated object alive";
    // Later checks compare with this value, so calls made during creation do not matter.
    const int addRefsBefore = outer.addRefs;
    Ioskelan* object = nullptr;
    ASSERT_HR(S_OK, outer.inner->QueryInterface(IID_Ioskelan, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(addRefsBefore + 1, outer.addRefs) << "the interface's reference is the outer object's";

    // Ioskelan's IUnknown operations are the outer object's.
    const int queriesBefore = outer.queries;
    object->AddRef();
    object->Release();
    // One AddRef from the QueryInterface above and one from the explicit call; the Release is
    // counted separately.
    EXPECT_EQ(addRefsBefore + 2, outer.addRefs);
    ComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, object->QueryInterface(IID_IUnknown, identity.put_void()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());
    EXPECT_EQ(queriesBefore + 1, outer.queries);
    identity.reset();
    ASSERT_HR(S_OK, object->put_maxThreshold(4.0));
    object->Release();
    // The count went 1, 2 with the interface, 3 and back with the AddRef pair, 3 and back with
    // identity, then 1 after this last Release.
    EXPECT_EQ(1u, outer.references);

    // Outer has no destructor that does this; without it TearDown would still find the aggregated
    // object alive.
    outer.inner->Release();
    outer.inner = nullptr;
}

// Natively there is no registry: registration fails. DllInstall knows only "user".
TEST_F(ModuleTest, RegistrationEntryPoints)
{
    // Spelled out character by character, so the array fits whatever width OLECHAR has on the
    // platform.
    const OLECHAR other[] = {'m', 'a', 'c', 'h', 'i', 'n', 'e', 0};
    EXPECT_HR(E_INVALIDARG, module.install(TRUE, other));
    EXPECT_HR(E_INVALIDARG, module.install(FALSE, nullptr));
#ifndef _WIN32
    // Compiled only natively, since under Windows these calls could change the registry. Any
    // failure code is accepted.
    const OLECHAR user[] = {'U', 's', 'E', 'r', 0};
    EXPECT_TRUE(FAILED(module.registerServer()));
    EXPECT_TRUE(FAILED(module.unregisterServer()));
    EXPECT_TRUE(FAILED(module.install(TRUE, user)));
#endif
}

}  // namespace
