/*
 * Implements the owning COM wrappers and the late-bound calls. The Bstr and Variant factories
 * allocate with SysAllocStringLen, SafeArray calls and the VARIANT macros, and hand ownership to
 * the wrapper. invoke_member resolves a name to a DISPID, reverses the arguments into DISPPARAMS
 * and calls Invoke; LateBound's call, get and put only pick the dispatch flag. hresult_text and
 * excepinfo_text turn errors into text and free the strings Invoke left behind.
 */
#include "platform/com_helpers.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// char16_t and OLECHAR are both 16-bit UTF-16 units on Windows, so the data passes through
// unchanged.
const OLECHAR* ole(std::u16string_view s) { return reinterpret_cast<const OLECHAR*>(s.data()); }

// Widens byte by byte, which is right only for ASCII text such as the hex code built below.
std::u16string ascii16(const char* s) {
    std::u16string out;
    while (*s) out.push_back(static_cast<unsigned char>(*s++));
    return out;
}

}  // namespace

Bstr::Bstr(std::u16string_view text) : b_(SysAllocStringLen(ole(text), static_cast<UINT>(text.size()))) {}

Bstr::Bstr(std::wstring_view text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

std::u16string Bstr::text_of(BSTR b) {
    if (!b) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

Variant Variant::text(std::u16string_view s) {
    Variant v;
    V_VT(&v.v_) = VT_BSTR;
    // release() hands the BSTR to the VARIANT, and the Variant destructor frees it with
    // VariantClear.
    V_BSTR(&v.v_) = Bstr(s).release();
    return v;
}

Variant Variant::text(std::wstring_view s) {
    Variant v;
    V_VT(&v.v_) = VT_BSTR;
    V_BSTR(&v.v_) = Bstr(s).release();
    return v;
}

Variant Variant::int32(long n) {
    Variant v;
    V_VT(&v.v_) = VT_I4;
    V_I4(&v.v_) = n;
    return v;
}

Variant Variant::real(double d) {
    Variant v;
    V_VT(&v.v_) = VT_R8;
    V_R8(&v.v_) = d;
    return v;
}

Variant Variant::boolean(bool b) {
    Variant v;
    V_VT(&v.v_) = VT_BOOL;
    V_BOOL(&v.v_) = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::bytes(std::string_view b) {
    Variant v;
    // SafeArrayCreateVector counts in ULONG, so a larger input would be cut short; it yields
    // VT_EMPTY instead.
    if (b.size() > 0xFFFFFFFFu) return v;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(b.size()));
    if (!sa) return v;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(sa, &data))) {
        SafeArrayDestroy(sa);
        return v;
    }
    if (!b.empty()) std::memcpy(data, b.data(), b.size());
    SafeArrayUnaccessData(sa);
    // The type is set only after the copy, so every failure above leaves VT_EMPTY and nothing to
    // free.
    V_VT(&v.v_) = VT_ARRAY | VT_UI1;
    V_ARRAY(&v.v_) = sa;
    return v;
}

bool Variant::convert(VARTYPE type, Variant& out) const {
    // out.put() clears out before the call. The invariant locale makes the text 1.5 convert to the
    // same number whatever the user's settings.
    return SUCCEEDED(VariantChangeTypeEx(out.put(), const_cast<VARIANT*>(&v_), LOCALE_INVARIANT, 0, type));
}

std::u16string Variant::bstr_text() const { return V_VT(&v_) == VT_BSTR ? Bstr::text_of(V_BSTR(&v_)) : u""; }

std::string Variant::array_bytes() const {
    if (V_VT(&v_) != (VT_ARRAY | VT_UI1) || !V_ARRAY(&v_)) return {};
    SAFEARRAY* sa = V_ARRAY(&v_);
    if (SafeArrayGetDim(sa) != 1) return {};
    // The defaults 0 and -1 make failed bound queries end in the hi < lo check.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(sa, 1, &lo);
    SafeArrayGetUBound(sa, 1, &hi);
    if (hi < lo) return {};
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(sa, &data))) return {};
    // Bounds 0 and 3, for example, give 3 - 0 + 1 = 4 bytes.
    std::string out(static_cast<const char*>(data), static_cast<size_t>(hi) - static_cast<size_t>(lo) + 1);
    SafeArrayUnaccessData(sa);
    return out;
}

void clear_excepinfo(EXCEPINFO& info) {
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
}

std::u16string hresult_text(HRESULT hr) {
    char code[32];
    // The code always shows as eight hex digits, for example 0x80070005 for E_ACCESSDENIED.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    std::u16string out = u"COM call failed (" + ascii16(code) + u")";
    wchar_t* msg = nullptr;
    // With ALLOCATE_BUFFER the system stores a LocalAlloc pointer in msg, hence the cast of its
    // address. n counts characters without the terminator.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
    if (n && msg) {
        std::u16string text(reinterpret_cast<const char16_t*>(msg), n);
        while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
        if (!text.empty()) out = text + u" (" + ascii16(code) + u")";
    }
    if (msg) LocalFree(msg);
    return out;
}

std::u16string excepinfo_text(EXCEPINFO& info, HRESULT hr) {
    // A server may leave the description to be filled in on request; this fills it before it is
    // read.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    std::u16string text = Bstr::text_of(info.bstrDescription);
    if (text.empty()) text = hresult_text(info.scode ? info.scode : hr);
    clear_excepinfo(info);
    return text;
}

HRESULT invoke_member(IDispatch* object, std::u16string_view name, WORD flags, const VARIANT* const* args,
                      size_t count, VARIANT* result, std::u16string* error) {
    if (!object) {
        if (error) *error = u"no object";
        return E_POINTER;
    }
    // The copy gives GetIDsOfNames a null-terminated string, which a view does not promise.
    std::u16string n(name);
    LPOLESTR names[1] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(n.c_str()))};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        if (error) *error = u"unknown name: " + n;
        return hr;
    }
    // Shallow copies, last first: the callee only reads them.
    std::vector<VARIANT> reversed(count);
    // Arguments a, b, c become rgvarg c, b, a. These are plain struct copies, so the caller keeps
    // ownership of the values.
    for (size_t i = 0; i < count; ++i) reversed[count - 1 - i] = *args[i];
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(count);
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    DISPID put_id = DISPID_PROPERTYPUT;
    // IDispatch requires the value of a property put to be the named argument DISPID_PROPERTYPUT.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &put_id;
    }
    EXCEPINFO info{};
    UINT arg_error = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, &arg_error);
    // Only DISP_E_EXCEPTION fills EXCEPINFO with meaning; on every other path it is still cleared,
    // so its strings are freed.
    if (hr == DISP_E_EXCEPTION) {
        std::u16string text = excepinfo_text(info, hr);
        if (error) *error = std::move(text);
    } else {
        if (FAILED(hr) && error) *error = hresult_text(hr);
        clear_excepinfo(info);
    }
    return hr;
}

HRESULT LateBound::invoke(std::u16string_view name, WORD flags, std::initializer_list<const Variant*> args,
                          VARIANT* result, std::u16string* error) const {
    std::vector<const VARIANT*> values;
    values.reserve(args.size());
    for (const Variant* a : args) values.push_back(a->get());
    return invoke_member(object_, name, flags, values.data(), values.size(), result, error);
}

HRESULT LateBound::call(std::u16string_view method, std::initializer_list<const Variant*> args, VARIANT* result,
                        std::u16string* error) const {
    return invoke(method, DISPATCH_METHOD, args, result, error);
}

HRESULT LateBound::get(std::u16string_view property, VARIANT* result, std::initializer_list<const Variant*> args,
                       std::u16string* error) const {
    return invoke(property, DISPATCH_PROPERTYGET, args, result, error);
}

HRESULT LateBound::put(std::u16string_view property, std::initializer_list<const Variant*> args,
                       std::u16string* error) const {
    return invoke(property, DISPATCH_PROPERTYPUT, args, nullptr, error);
}

HRESULT create_dispatch(std::u16string_view progid, DWORD context, ComPtr<IDispatch>& out) {
    std::u16string id(progid);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(reinterpret_cast<const OLECHAR*>(id.c_str()), &clsid);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, context, IID_IDispatch, out.put_void());
    // A success that hands back no pointer becomes E_NOINTERFACE, so callers need to check only
    // the HRESULT.
    if (SUCCEEDED(hr) && !out) hr = E_NOINTERFACE;
    return hr;
}

}  // namespace platform
