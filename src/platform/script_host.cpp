/*
 * Runs code in an Active Scripting engine chosen by language name. start creates the engine,
 * checks that it can parse text, requires and sets its safety options, gives it a Site and sets
 * its state; the engine goes into impl_ only when every step succeeded. add_code, execute and eval
 * each pass through Impl::parse_text, and run calls a global function through call_dispatch. The
 * Site collects the script's own errors for both of these paths, and refuses every object a script
 * asks the engine to create. Each public method either records why it failed on this thread or
 * clears that record.
 */
#include "platform/script_host.h"

#include "platform/com_helpers.h"
#include "platform/detail/com_calls.h"

#include <windows.h>
#include <activscp.h>
#include <objsafe.h>
#include <oleauto.h>
#include <urlmon.h>

#include <cstdio>
#include <cstring>

namespace platform {

using namespace com_calls;

namespace {

// Interface ids spelled out here: not every SDK's import libraries carry them.
#ifdef _WIN64
const IID kIID_ActiveScriptParse = {0xc7ef7658, 0xe1ee, 0x480e, {0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17}};
#else
const IID kIID_ActiveScriptParse = {0xbb1a2ae2, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
#endif
const IID kIID_ActiveScript = {0xbb1a2ae1, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIID_ActiveScriptSite = {0xdb01a1e3, 0xa42b, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIID_ActiveScriptSiteWindow = {0xd10f6761, 0x83e9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIID_ObjectSafety = {0xcb5bdc81, 0x93c1, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIID_ServiceProvider = {0x6d5140c1, 0x7436, 0x11ce, {0x80, 0x34, 0x00, 0xaa, 0x00, 0x60, 0x09, 0xfa}};
const IID kIID_InternetHostSecurityManager = {0x3af280b6, 0xcb3f, 0x11d0, {0x89, 0x1e, 0x00, 0xc0, 0x4f, 0xb6, 0xbf, 0xc4}};

// char16_t and wchar_t are both 16 bits on Windows, so the text is passed as it is; the pointer
// lives only as long as s.
const wchar_t* wz(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// ---------------------------------------------------------------------------
// The site. Besides the usual callbacks it answers the engines' question for
// a host security manager, and that manager refuses every ActiveX/COM object
// a script asks for.

class Site final : public IActiveScriptSite,
                   public IActiveScriptSiteWindow,
                   public IServiceProvider,
                   public IInternetHostSecurityManager,
                   public ScriptErrors {
public:
    ScriptHost* owner = nullptr;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the IActiveScriptSite base, so every query for IUnknown gives
        // the same pointer, as COM identity requires.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIID_ActiveScriptSite))
            *out = static_cast<IActiveScriptSite*>(this);
        else if (IsEqualIID(riid, kIID_ActiveScriptSiteWindow))
            *out = static_cast<IActiveScriptSiteWindow*>(this);
        else if (IsEqualIID(riid, kIID_ServiceProvider))
            *out = static_cast<IServiceProvider*>(this);
        else if (IsEqualIID(riid, kIID_InternetHostSecurityManager))
            *out = static_cast<IInternetHostSecurityManager*>(this);
        else
            return E_NOINTERFACE;
        // A successful QueryInterface hands out a reference, so it counts one.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        // The last Release deletes the site, so nothing may touch it after that.
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IActiveScriptSite
    HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
    // No named items are ever added to the engine, so there is nothing to find.
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR, DWORD, IUnknown** unk, ITypeInfo** ti) override {
        if (unk) *unk = nullptr;
        if (ti) *ti = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* e) override {
        has_error = true;
        error.clear();
        if (!e) return S_OK;
        EXCEPINFO ei{};
        if (SUCCEEDED(e->GetExceptionInfo(&ei))) error = excepinfo_text(ei, E_FAIL);
        DWORD context = 0;
        ULONG line = 0;
        LONG column = 0;
        if (SUCCEEDED(e->GetSourcePosition(&context, &line, &column))) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " (line %lu, column %ld)", static_cast<unsigned long>(line + 1),
                          static_cast<long>(column + 1));
            error += ascii16(buf);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

    // IActiveScriptSiteWindow: windows only when the host allows them.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = nullptr;
        // Without an owner, or when the host allows no UI, the engine gets no window.
        if (!owner || !owner->allow_ui()) return E_FAIL;
        *hwnd = reinterpret_cast<HWND>(owner->site_window());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

    // IServiceProvider
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Only the host security manager service is offered, and the site itself is that manager.
        if (IsEqualGUID(service, kIID_InternetHostSecurityManager)) return QueryInterface(riid, out);
        return E_NOINTERFACE;
    }

    // IInternetHostSecurityManager: no object creation, no custom policy.
    HRESULT STDMETHODCALLTYPE GetSecurityId(BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(DWORD, BYTE* policy, DWORD size, BYTE*, DWORD, DWORD,
                                               DWORD) override {
        // Every URL action is answered with URLPOLICY_DISALLOW, written only when the buffer can
        // hold a DWORD; S_FALSE tells the engine the action is not allowed.
        if (policy && size >= sizeof(DWORD)) {
            DWORD deny = URLPOLICY_DISALLOW;
            std::memcpy(policy, &deny, sizeof deny);
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(REFGUID, BYTE** policy, DWORD* size, BYTE*, DWORD, DWORD) override {
        if (!policy || !size) return E_POINTER;
        *policy = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(DWORD)));
        if (!*policy) return E_OUTOFMEMORY;
        DWORD deny = URLPOLICY_DISALLOW;
        std::memcpy(*policy, &deny, sizeof deny);
        *size = sizeof(DWORD);
        return S_OK;
    }

private:
    // Starts at 1: the creator's reference, which ComPtr<Site>::adopt takes over.
    LONG refs_ = 1;
};

// Only ASCII letters are folded for the match, so "VBS" and "JavaScript" map to their ProgIDs. Any
// other name is passed on unchanged, and CLSIDFromProgID decides whether it exists.
std::u16string progid_for(std::u16string_view language) {
    std::u16string l(language);
    std::u16string lower;
    for (char16_t c : l) lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    if (lower == u"vbs" || lower == u"vbscript") return u"VBScript";
    if (lower == u"js" || lower == u"jscript" || lower == u"javascript") return u"JScript";
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------

std::u16string escape_script_string(std::u16string_view text) {
    // Both quote kinds are escaped, so the result fits inside either a '...' or a "..." literal.
    // U+2028 and U+2029 end lines in JScript and are escaped too. For example, a'b followed by a
    // newline becomes a\'b\n. The reserve leaves room for roughly one escape in eight characters.
    std::u16string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char16_t c : text) {
        switch (c) {
        case u'\\': out += u"\\\\"; break;
        case u'\'': out += u"\\'"; break;
        case u'"': out += u"\\\""; break;
        case u'\r': out += u"\\r"; break;
        case u'\n': out += u"\\n"; break;
        case u'\0': out += u"\\u0000"; break;
        case 0x2028: out += u"\\u2028"; break;
        case 0x2029: out += u"\\u2029"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::u16string quote_script_string(std::u16string_view text) { return u"'" + escape_script_string(text) + u"'"; }

struct ScriptHost::Impl {
    ComPtr<Site> site;
    ComPtr<IActiveScript> script;
    ComPtr<IActiveScriptParse> parse;

    ~Impl() {
        // Close runs before the references go, so the engine drops its own hold on the site.
        if (script) script->Close();
        parse.reset();
        script.reset();
        if (site) {
            // The site may outlive the host if the engine still holds it, so it must not keep
            // calling back into a host that is gone.
            site->owner = nullptr;
            site.reset();
        }
    }

    // One ParseScriptText call; the site collects the script's own error.
    ScriptResult parse_text(std::u16string_view code, DWORD flags, ScriptWant want) {
        if (!parse) return failed(u"no script engine");
        std::u16string text(code);
        Variant result;
        EXCEPINFO ei{};
        // The error is reset per call, so only this text's errors count.
        site->has_error = false;
        site->error.clear();
        HRESULT hr = parse->ParseScriptText(wz(text), nullptr, nullptr, nullptr, 0, 0, flags,
                                            (flags & SCRIPTTEXT_ISEXPRESSION) ? result.put() : nullptr, &ei);
        if (FAILED(hr) || site->has_error) {
            std::u16string why;
            // Preference order: the script's own message, then the exception info from
            // DISP_E_EXCEPTION, then the bare HRESULT text.
            if (site->has_error && !site->error.empty()) why = site->error;
            else if (hr == DISP_E_EXCEPTION) why = excepinfo_text(ei, hr);
            else why = hresult_text(hr);
            // Frees the exception info's strings on both paths.
            clear_excepinfo(ei);
            return failed(why);
        }
        clear_excepinfo(ei);
        ScriptResult r = convert(*result.get(), want);
        clear_last_error();
        return r;
    }
};

std::shared_ptr<ScriptHost> ScriptHost::create(std::u16string_view language) {
    std::shared_ptr<ScriptHost> host(new ScriptHost());
    // On failure the reason is already recorded by start, and the caller gets null.
    if (!host->start(language)) return nullptr;
    clear_last_error();
    return host;
}

ScriptHost::~ScriptHost() { stop(); }

// Once impl_ is gone, every later call fails with "no script engine" until start succeeds again.
void ScriptHost::stop() { impl_.reset(); }

bool ScriptHost::start(std::u16string_view language) {
    // Everything is built in a local Impl. On any failure it is destroyed with what it holds, and
    // impl_ stays as it was; set_language relies on this.
    auto impl = std::make_unique<Impl>();
    std::u16string progid = progid_for(language);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wz(progid), &clsid);
    if (FAILED(hr)) {
        failed(u"no script engine for " + progid + u": " + hresult_text(hr));
        return false;
    }
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_ActiveScript, impl->script.put_void());
    if (FAILED(hr)) {
        failed(u"cannot create the script engine " + progid + u": " + hresult_text(hr));
        return false;
    }
    hr = impl->script.query(kIID_ActiveScriptParse, impl->parse);
    if (FAILED(hr)) {
        failed(u"the script engine cannot parse text: " + hresult_text(hr));
        return false;
    }
    // Untrusted data, and every object creation goes through our security
    // manager (which refuses): the combination browsers use for page scripts.
    ComPtr<IObjectSafety> safety;
    // An engine without IObjectSafety is refused, not run without the options.
    if (SUCCEEDED(impl->script.query(kIID_ObjectSafety, safety))) {
        const DWORD opts = INTERFACESAFE_FOR_UNTRUSTED_DATA | INTERFACE_USES_DISPEX | INTERFACE_USES_SECURITY_MANAGER;
        hr = safety->SetInterfaceSafetyOptions(kIID_ActiveScriptParse, opts, opts);
        if (FAILED(hr)) {
            failed(u"the script engine refuses the safety options: " + hresult_text(hr));
            return false;
        }
    } else {
        failed(u"the script engine offers no safety options");
        return false;
    }
    impl->site = ComPtr<Site>::adopt(new Site());
    impl->site->owner = this;
    hr = impl->parse->InitNew();
    if (SUCCEEDED(hr)) hr = impl->script->SetScriptSite(impl->site.get());
    // state_ carries the state chosen by set_state, so a restarted engine comes back in it: 1
    // means connected, anything else means started.
    if (SUCCEEDED(hr)) hr = impl->script->SetScriptState(state_ == 1 ? SCRIPTSTATE_CONNECTED : SCRIPTSTATE_STARTED);
    if (FAILED(hr)) {
        failed(u"cannot start the script engine: " + hresult_text(hr));
        return false;
    }
    impl_ = std::move(impl);
    language_ = std::u16string(language);
    return true;
}

bool ScriptHost::add_code(std::u16string_view code) {
    if (!impl_) return failed(u"no script engine").ok;
    // SCRIPTTEXT_ISVISIBLE makes the code's names part of the global scope, where run and later
    // code find them.
    return impl_->parse_text(code, SCRIPTTEXT_ISVISIBLE, ScriptWant::nothing).ok;
}

bool ScriptHost::execute(std::u16string_view statements) {
    if (!impl_) return failed(u"no script engine").ok;
    return impl_->parse_text(statements, 0, ScriptWant::nothing).ok;
}

ScriptResult ScriptHost::eval(std::u16string_view expression, ScriptWant want) {
    if (!impl_) return failed(u"no script engine");
    return impl_->parse_text(expression, SCRIPTTEXT_ISEXPRESSION, want);
}

ScriptResult ScriptHost::run(std::u16string_view name, const std::vector<ScriptArg>& args, ScriptWant want) {
    if (!impl_) return failed(u"no script engine");
    ComPtr<IDispatch> global;
    // Functions defined by add_code are members of this global object, called as methods.
    HRESULT hr = impl_->script->GetScriptDispatch(nullptr, global.put());
    if (FAILED(hr) || !global) return failed(u"the script engine has no global object: " + hresult_text(hr));
    // The site serves as the ScriptErrors, so an error the script raises inside the function fails
    // the call with the script's message.
    return call_dispatch(global.get(), name, DISPATCH_METHOD, args, want, impl_->site.get());
}

bool ScriptHost::reset() {
    std::u16string lang = language_;
    // The old engine is gone before the new one starts. If start fails, the host is left with no
    // engine at all.
    stop();
    return start(lang) ? (clear_last_error(), true) : false;
}

bool ScriptHost::set_language(std::u16string_view language) {
    // Two names with the same ProgID, such as "js" and "JScript", keep the running engine and only
    // change the stored name.
    if (impl_ && progid_for(language) == progid_for(language_)) {
        language_ = std::u16string(language);
        clear_last_error();
        return true;
    }
    auto old = std::move(impl_);
    if (!start(language)) {
        // If the new engine cannot start, the old one is put back; start has already recorded the
        // reason. On success the old engine is destroyed when old leaves scope.
        impl_ = std::move(old);
        return false;
    }
    clear_last_error();
    return true;
}

bool ScriptHost::set_state(int32_t state) {
    if (!impl_) return failed(u"no script engine").ok;
    // Only 0 (started) and 1 (connected) are accepted. The value is stored only after the engine
    // accepts it.
    if (state != 0 && state != 1) return failed(u"invalid script state").ok;
    HRESULT hr = impl_->script->SetScriptState(state == 1 ? SCRIPTSTATE_CONNECTED : SCRIPTSTATE_STARTED);
    if (FAILED(hr)) return failed(hresult_text(hr)).ok;
    state_ = state;
    clear_last_error();
    return true;
}

}  // namespace platform
