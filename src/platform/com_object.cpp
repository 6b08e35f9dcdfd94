// Late-bound calls on COM objects: ComObject, the call with script
// arguments, the conversion of its result for the caller and the thread's
// record of how the last call failed (last_com_error).
#include "platform/detail/com_calls.h"

#include "platform/com_helpers.h"
#include "platform/script_host.h"
#include "platform/thread_owned.h"

#include <windows.h>
#include <oleauto.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {

namespace com_calls {

namespace {

// How the thread's last call failed: a thread's own object, freed at its
// end (no C++ thread-local with a destructor: see thread_owned.h).
using LastErrors = platform::ThreadOwned<std::u16string>;

// Reads the whole string as a number: any character above 0x7F fails it, outer blanks are trimmed,
// and one '+' is skipped because from_chars takes none. Every remaining character must be
// consumed, so " +2.5 " gives 2.5, but "2.5x" or an all-blank string fails.
bool parse_number(const std::u16string& s, double& out) {
    std::string a;
    for (char16_t c : s) {
        if (c > 0x7F) return false;
        a.push_back(static_cast<char>(c));
    }
    size_t b = a.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    size_t e = a.find_last_not_of(" \t\r\n");
    a = a.substr(b, e - b + 1);
    const char* first = a.c_str();
    if (*first == '+') ++first;
    auto res = std::from_chars(first, a.c_str() + a.size(), out);
    return res.ec == std::errc() && res.ptr == a.c_str() + a.size();
}

// Only s is folded to lower case, so word must be given in lower case; "TRUE" matches "true", but
// "true " does not.
bool equals_ascii_nocase(const std::u16string& s, const char* word) {
    size_t n = std::strlen(word);
    if (s.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// The text form of an object result: what the object gives as its value.
std::u16string object_text(VARIANT& v) {
    // Asking for VT_BSTR makes the automation conversion read the object's default value. If that
    // fails, the text is empty.
    Variant t;
    if (FAILED(VariantChangeType(t.put(), &v, 0, VT_BSTR))) return {};
    return t.bstr_text();
}

// A late-bound call with script arguments.
HRESULT invoke(IDispatch* d, std::u16string_view name, WORD flags, const std::vector<ScriptArg>& args, VARIANT* result,
               std::u16string& error) {
    // The Variants must outlive invoke_member, which gets only pointers into this vector.
    std::vector<Variant> values;
    values.reserve(args.size());
    for (const ScriptArg& a : args) {
        if (a.kind == ScriptArg::number) values.push_back(Variant::real(a.number_value));
        else if (a.kind == ScriptArg::boolean) values.push_back(Variant::boolean(a.bool_value));
        else values.push_back(Variant::text(a.text_value));
    }
    std::vector<const VARIANT*> pointers;
    pointers.reserve(values.size());
    for (const Variant& v : values) pointers.push_back(v.get());
    return invoke_member(d, name, flags, pointers.data(), pointers.size(), result, &error);
}

}  // namespace

void clear_last_error() {
    // find, not get: a thread with no record is left without one.
    if (std::u16string* e = LastErrors::find()) e->clear();
}

// Shortest round-trip digits from to_chars are placed by n, the exponent in 0.digits × 10^n. For
// example, 1234.5 is "1.2345e+03", giving digits "12345", k = 5 and n = 4. The sign is cut off
// first and put back at the end; both zeros print "0".
std::u16string js_number_text(double v) {
    if (std::isnan(v)) return u"NaN";
    if (v == 0) return u"0";
    if (std::isinf(v)) return v < 0 ? u"-Infinity" : u"Infinity";
    std::u16string sign;
    if (v < 0) {
        sign = u"-";
        v = -v;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);  // d[.ddd]e[+-]xx, shortest round trip
    size_t e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    int exp10 = std::atoi(sci.c_str() + e + 1);
    int k = static_cast<int>(digits.size());
    int n = exp10 + 1;  // value = 0.digits * 10^n
    std::string out;
    // Whole numbers up to 21 digits are padded with zeros: 100 ("1e+02", k = 1, n = 3) gives
    // "100".
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        int x = n - 1;
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += x < 0 ? "e-" : "e+";
        out += std::to_string(x < 0 ? -x : x);
    }
    return sign + ascii16(out.c_str());
}

ScriptResult convert(VARIANT& v, ScriptWant want) {
    ScriptResult r;
    r.ok = true;
    VARIANT* p = &v;
    // A by-reference VARIANT is followed one level, so it converts as its target.
    if (V_VT(p) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(p)) p = V_VARIANTREF(p);
    VARTYPE vt = V_VT(p);
    switch (vt) {
    case VT_EMPTY: r.kind = ScriptKind::empty; break;
    case VT_NULL: r.kind = ScriptKind::null; break;
    case VT_BOOL:
        r.kind = ScriptKind::boolean;
        r.boolean = V_BOOL(p) != VARIANT_FALSE;
        // VARIANT_TRUE is -1, so true reads as the number -1 and the text "-1".
        r.number = r.boolean ? -1 : 0;
        r.text = r.boolean ? u"-1" : u"0";
        return r;
    case VT_BSTR:
        r.kind = ScriptKind::string;
        r.text = Bstr::text_of(V_BSTR(p));
        // As a number, an unparsable string is 0. As a boolean, "true" in any case is true, a
        // number is true when it is not zero, and anything else keeps the default.
        if (want == ScriptWant::number) {
            if (!parse_number(r.text, r.number)) r.number = 0;
        } else if (want == ScriptWant::boolean) {
            double d = 0;
            if (equals_ascii_nocase(r.text, "true")) r.boolean = true;
            else if (parse_number(r.text, d)) r.boolean = d != 0;
        }
        // "12" asked for as a number gives number 12 and empty text.
        if (want != ScriptWant::text) r.text.clear();
        return r;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        r.kind = ScriptKind::object;
        if (want == ScriptWant::text) r.text = object_text(*p);
        return r;
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: {
        r.kind = ScriptKind::number;
        Variant d;
        // Every numeric kind goes through double; boolean follows number.
        if (SUCCEEDED(VariantChangeType(d.put(), p, 0, VT_R8))) r.number = V_R8(d.get());
        r.boolean = r.number != 0;
        if (want == ScriptWant::text) r.text = js_number_text(r.number);
        return r;
    }
    default: {
        r.kind = ScriptKind::other;
        Variant t;
        // Other kinds (dates, arrays, ...) get text only, and only when text is asked for.
        if (want == ScriptWant::text && SUCCEEDED(VariantChangeType(t.put(), p, 0, VT_BSTR))) r.text = t.bstr_text();
        return r;
    }
    }
    return r;
}

// An empty reason is stored as "unknown failure". The default-made result is returned, and bool
// callers pass on its ok.
ScriptResult failed(std::u16string why) {
    std::u16string& e = LastErrors::get();
    e = std::move(why);
    if (e.empty()) e = u"unknown failure";
    return ScriptResult{};
}

ScriptResult call_dispatch(IDispatch* d, std::u16string_view name, WORD flags, const std::vector<ScriptArg>& args,
                           ScriptWant want, ScriptErrors* errors, IDispatch** object) {
    Variant result;
    std::u16string error;
    // Reset before the call, so only errors reported during this call count.
    if (errors) errors->has_error = false;
    HRESULT hr = invoke(d, name, flags, args, result.put(), error);
    if (FAILED(hr) || (errors && errors->has_error)) {
        // The engine's own message wins. An engine error fails the call even when invoke
        // succeeded.
        return failed(errors && errors->has_error && !errors->error.empty() ? errors->error : error);
    }
    ScriptResult r = convert(*result.get(), want);
    if (object) {
        *object = nullptr;
        if (result.type() == VT_DISPATCH && V_DISPATCH(result.get())) {
            *object = V_DISPATCH(result.get());
            (*object)->AddRef();
        }
    }
    clear_last_error();
    return r;
}

}  // namespace com_calls

using namespace com_calls;

const std::u16string& last_com_error() {
    // A thread with no record gets this empty string. Otherwise the reference is the thread's own
    // record, which its next call may change.
    static const std::u16string none;
    const std::u16string* e = LastErrors::find();
    return e ? *e : none;
}
void set_last_com_error(std::u16string description) {
    // Empty means no failure, so the record is cleared, unlike failed, which stores a reason.
    if (description.empty()) {
        clear_last_error();
        return;
    }
    LastErrors::get() = std::move(description);
}

std::u16string number_text(double value) { return js_number_text(value); }

ComObject::~ComObject() { reset(); }

ComObject::ComObject(const ComObject& other) : dispatch_(other.dispatch_) {
    if (dispatch_) static_cast<IDispatch*>(dispatch_)->AddRef();
}

ComObject& ComObject::operator=(const ComObject& other) {
    if (this != &other) {
        // The new reference is taken before the old one is released, so a shared object never
        // reaches zero in between.
        if (other.dispatch_) static_cast<IDispatch*>(other.dispatch_)->AddRef();
        reset();
        dispatch_ = other.dispatch_;
    }
    return *this;
}

void ComObject::reset() {
    if (dispatch_) {
        static_cast<IDispatch*>(dispatch_)->Release();
        dispatch_ = nullptr;
    }
}

// No AddRef: the caller hands over a reference it owned.
ComObject ComObject::adopt(void* dispatch) {
    ComObject o;
    o.dispatch_ = dispatch;
    return o;
}

ComObject ComObject::create(std::u16string_view progid) {
    ComPtr<IDispatch> d;
    HRESULT hr = create_dispatch(progid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, d);
    if (FAILED(hr)) {
        failed(u"cannot create " + std::u16string(progid) + u": " + hresult_text(hr));
        return {};
    }
    clear_last_error();
    // detach passes d's reference on without a Release and AddRef pair.
    return adopt(d.detach());
}

ScriptResult ComObject::get(std::u16string_view property, ScriptWant want, const std::vector<ScriptArg>& args) const {
    if (!dispatch_) return failed(u"no object");
    // Both flags are given, so a name works as a property or as a method with args.
    return call_dispatch(static_cast<IDispatch*>(dispatch_), property, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args,
                         want);
}

bool ComObject::put(std::u16string_view property, const ScriptArg& value) const {
    if (!dispatch_) return failed(u"no object").ok;
    std::u16string error;
    HRESULT hr = invoke(static_cast<IDispatch*>(dispatch_), property, DISPATCH_PROPERTYPUT, {value}, nullptr, error);
    if (FAILED(hr)) return failed(error).ok;
    clear_last_error();
    return true;
}

ScriptResult ComObject::call(std::u16string_view method, const std::vector<ScriptArg>& args, ScriptWant want) const {
    if (!dispatch_) return failed(u"no object");
    return call_dispatch(static_cast<IDispatch*>(dispatch_), method, DISPATCH_METHOD, args, want);
}

ComObject ComObject::get_object(std::u16string_view name, const std::vector<ScriptArg>& args, bool method) const {
    // The comma operator records the failure, then returns an empty object.
    if (!dispatch_) return failed(u"no object"), ComObject{};
    IDispatch* object = nullptr;
    WORD flags = method ? DISPATCH_METHOD : (DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    ScriptResult r =
        call_dispatch(static_cast<IDispatch*>(dispatch_), name, flags, args, ScriptWant::nothing, nullptr, &object);
    if (!r.ok) return {};
    if (!object) {
        // A successful call that gives no object still fails, with this reason.
        failed(u"the result of " + std::u16string(name) + u" is not an object");
        return {};
    }
    return adopt(object);
}

}  // namespace platform

