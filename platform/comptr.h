// Owners for COM resources: a counted interface pointer, a VARIANT, a BSTR and a SAFEARRAY.
// Each owns exactly one resource and frees it once.
#pragma once

#include <utility>

#include "platform/com.h"

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* pointer) : pointer_(pointer)
    {
        if (pointer_)
            pointer_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // Releases what is held and hands out the address for an [out] parameter.
    T** put()
    {
        reset();
        return &pointer_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // Gives up ownership, for an [out, retval] parameter.
    T* detach() { return std::exchange(pointer_, nullptr); }
    // Takes over a reference that the caller already owns.
    void attach(T* pointer)
    {
        reset();
        pointer_ = pointer;
    }
    void reset()
    {
        if (T* old = std::exchange(pointer_, nullptr))
            old->Release();
    }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    template <class U>
    HRESULT queryInterface(REFIID iid, ComPtr<U>& target) const
    {
        return pointer_->QueryInterface(iid, target.put_void());
    }

private:
    T* pointer_ = nullptr;
};

class VariantOwner {
public:
    VariantOwner() { VariantInit(&value_); }
    ~VariantOwner() { VariantClear(&value_); }
    VariantOwner(const VariantOwner&) = delete;
    VariantOwner& operator=(const VariantOwner&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT* get() const { return &value_; }
    VARIANT* operator->() { return &value_; }
    const VARIANT* operator->() const { return &value_; }
    // Read where a VARIANT is read (a selector handed to GetItem), as wil's unique_variant is.
    operator const VARIANT&() const { return value_; }
    HRESULT clear() { return VariantClear(&value_); }
    // Exchanges what the two owners hold; nothing is copied or released.
    void swap(VariantOwner& other) noexcept { std::swap(value_, other.value_); }

private:
    VARIANT value_;
};

class BstrOwner {
public:
    BstrOwner() = default;
    explicit BstrOwner(BSTR text) : text_(text) {}
    ~BstrOwner() { SysFreeString(text_); }
    BstrOwner(const BstrOwner&) = delete;
    BstrOwner& operator=(const BstrOwner&) = delete;

    BSTR get() const { return text_; }
    BSTR* put()
    {
        reset();
        return &text_;
    }
    BSTR detach() { return std::exchange(text_, nullptr); }
    void reset() { SysFreeString(std::exchange(text_, nullptr)); }

private:
    BSTR text_ = nullptr;
};

class SafeArrayOwner {
public:
    SafeArrayOwner() = default;
    explicit SafeArrayOwner(SAFEARRAY* array) : array_(array) {}
    ~SafeArrayOwner() { reset(); }
    SafeArrayOwner(const SafeArrayOwner&) = delete;
    SafeArrayOwner& operator=(const SafeArrayOwner&) = delete;

    SAFEARRAY* get() const { return array_; }
    SAFEARRAY* detach() { return std::exchange(array_, nullptr); }
    // Destroys what is held and takes replacement.
    void reset(SAFEARRAY* replacement = nullptr)
    {
        if (SAFEARRAY* old = std::exchange(array_, replacement))
            SafeArrayDestroy(old);
    }

private:
    SAFEARRAY* array_ = nullptr;
};

// The calling thread's membership of a single-threaded COM apartment for the guard's life:
// CoInitializeEx when it is made, and CoUninitialize when it goes only if that call succeeded
// (S_FALSE, already a member, counts too: COM wants the pair balanced). Natively there are no
// apartments and it does nothing.
class ComApartment {
public:
    ComApartment()
    {
#ifdef _WIN32
        initialised_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    }
    ~ComApartment()
    {
#ifdef _WIN32
        if (SUCCEEDED(initialised_))
            CoUninitialize();
#endif
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // CoInitializeEx's code; natively always S_OK.
    HRESULT initialised() const { return initialised_; }

private:
    HRESULT initialised_ = S_OK;
};
