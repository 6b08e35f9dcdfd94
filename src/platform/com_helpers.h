// Owning COM types and late-bound calls, shared by the script host, the
// WinHTTP request object and the WMI queries.
//
// ComPtr holds one reference of an interface; Bstr and Variant free what
// they hold; invoke_member calls a member of an IDispatch object by name.
// COM itself must be initialised on the thread (ComScope, platform/com.h).
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over one reference.
    static ComPtr adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static ComPtr share(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) reset(share(other.p_).detach());
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(other.detach());
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Releases the reference held and takes over `p` (one reference).
    void reset(T* p = nullptr) {
        T* old = std::exchange(p_, p);
        if (old) old->Release();
    }
    T* detach() { return std::exchange(p_, nullptr); }
    // For calls that hand out a new reference (CoCreateInstance, QueryInterface).
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    template <class U>
    HRESULT query(REFIID iid, ComPtr<U>& out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, out.put_void());
    }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text);
    explicit Bstr(std::wstring_view text);
    ~Bstr() { SysFreeString(b_); }
    Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) {
            SysFreeString(b_);
            b_ = std::exchange(other.b_, nullptr);
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return b_; }
    BSTR* put() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    BSTR release() { return std::exchange(b_, nullptr); }
    // The whole text, embedded NULs included; "" for a null BSTR.
    std::u16string text() const { return text_of(b_); }
    static std::u16string text_of(BSTR b);

private:
    BSTR b_ = nullptr;
};

// A VARIANT that clears itself.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            VariantClear(&v_);
            v_ = other.v_;
            VariantInit(&other.v_);
        }
        return *this;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    static Variant text(std::u16string_view s);
    static Variant text(std::wstring_view s);
    static Variant int32(long n);
    static Variant real(double d);
    static Variant boolean(bool b);
    // A one-dimensional byte array (VT_ARRAY | VT_UI1); VT_EMPTY when the
    // array cannot be made.
    static Variant bytes(std::string_view b);

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARTYPE type() const { return V_VT(&v_); }
    // Clears the value and gives its address to a call that fills it in.
    VARIANT* put() {
        VariantClear(&v_);
        return &v_;
    }

    // The value converted to `type` (VariantChangeTypeEx, invariant
    // locale); false when it does not convert.
    bool convert(VARTYPE type, Variant& out) const;
    // The text of a VT_BSTR value, "" for anything else.
    std::u16string bstr_text() const;
    // The bytes of a one-dimensional VT_ARRAY | VT_UI1 value, "" otherwise.
    std::string array_bytes() const;

private:
    VARIANT v_;
};

// "<system text> (0x8007...)" for a result code.
std::u16string hresult_text(HRESULT hr);
// The description an EXCEPINFO carries (filled in first when deferred), or
// the text of its code; frees the EXCEPINFO's strings.
std::u16string excepinfo_text(EXCEPINFO& info, HRESULT hr);
// Frees an EXCEPINFO's strings and zeroes it.
void clear_excepinfo(EXCEPINFO& info);

// Calls member `name` of `object` late-bound (GetIDsOfNames, then Invoke).
// `args` are in their natural order (Invoke wants them last first); for a
// property put, the value is the last argument. `result` may be null.
// On failure `error`, when given, describes it: the object's own exception
// text, the system's text of the code, or the unknown name.
HRESULT invoke_member(IDispatch* object, std::u16string_view name, WORD flags, const VARIANT* const* args,
                      size_t count, VARIANT* result, std::u16string* error = nullptr);

// The common shapes of a late-bound call.
class LateBound {
public:
    explicit LateBound(IDispatch* object) : object_(object) {}
    HRESULT call(std::u16string_view method, std::initializer_list<const Variant*> args = {},
                 VARIANT* result = nullptr, std::u16string* error = nullptr) const;
    HRESULT get(std::u16string_view property, VARIANT* result, std::initializer_list<const Variant*> args = {},
                std::u16string* error = nullptr) const;
    // The last of `args` is the value.
    HRESULT put(std::u16string_view property, std::initializer_list<const Variant*> args,
                std::u16string* error = nullptr) const;

private:
    HRESULT invoke(std::u16string_view name, WORD flags, std::initializer_list<const Variant*> args, VARIANT* result,
                   std::u16string* error) const;
    IDispatch* object_;
};

// A new instance of the class a ProgID names, through its IDispatch.
HRESULT create_dispatch(std::u16string_view progid, DWORD context, ComPtr<IDispatch>& out);

}  // namespace platform
