/*
 * Forwards each call of ScriptEngine to one JScript host made in the constructor, converting code
 * page 936 text to UTF-16 on the way in and back on the way out. A host exists only if COM was
 * usable on the constructing thread; every method first checks for it and, without one, records
 * "no script engine" and returns an empty value. The setting methods write only when a value is
 * given and then read the setting back, so the result shows what the host holds afterwards.
 */
#include "core/script/script_engine.h"

#include "platform/script_host.h"
#include "platform/text.h"

namespace json {

using platform::ScriptArg;
using platform::ScriptWant;

namespace {

std::u16string u16(std::string_view text) { return platform::gbk_to_u16(text); }
std::string gbk(const std::u16string& text) { return platform::u16_to_gbk(text); }

void no_engine() { platform::set_last_com_error(u"no script engine"); }

}  // namespace

ScriptEngine::ScriptEngine() {
    if (!com_.ok()) {
        platform::set_last_com_error(u"COM is not usable on this thread");
        return;
    }
    host_ = platform::ScriptHost::create(u"JScript");
}



ScriptEngine::~ScriptEngine() { release(); }

void ScriptEngine::release() { host_.reset(); }

bool ScriptEngine::execute_statement(std::string_view statement) {
    // The comma operator records the error and still returns the empty result in one statement;
    // the methods below do the same.
    if (!host_) return no_engine(), false;
    return host_->execute(u16(statement));
}

std::string ScriptEngine::eval(std::string_view expression) {
    if (!host_) return no_engine(), std::string();
    return gbk(host_->eval(u16(expression), ScriptWant::text).text);
}

void ScriptEngine::reset() {
    if (!host_) return no_engine();
    host_->reset();
}

std::string ScriptEngine::last_error() const { return gbk(platform::last_com_error()); }

std::string ScriptEngine::run(std::string_view name, const std::optional<std::string>& arg1,
                              const std::optional<std::string>& arg2, const std::optional<std::string>& arg3,
                              const std::optional<std::string>& arg4, const std::optional<std::string>& arg5,
                              const std::optional<std::string>& arg6) {
    if (!host_) return no_engine(), std::string();
    std::vector<ScriptArg> args;
    // Stops at the first missing argument: run("f", "a", nullopt, "c") passes only "a".
    for (const auto* a : {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6}) {
        if (!a->has_value()) break;  // arguments after the first missing one are not passed
        args.push_back(ScriptArg::of(u16(**a)));
    }
    return gbk(host_->run(u16(name), args, ScriptWant::text).text);
}

std::string ScriptEngine::language(std::optional<int> which) {
    if (!host_) return no_engine(), std::string();
    int w = which.value_or(0);
    if (w == 0) host_->set_language(u"JScript");
    else if (w == 1) host_->set_language(u"vbs");
    else platform::set_last_com_error({});
    return gbk(host_->language());
}

int32_t ScriptEngine::timeout(std::optional<int32_t> ms) {
    if (!host_) return no_engine(), 0;
    // No value sets -1, so timeout() called without an argument removes any limit instead of only
    // reading it.
    host_->set_timeout(ms.value_or(-1));
    platform::set_last_com_error({});
    return host_->timeout();
}

int32_t ScriptEngine::state(std::optional<int32_t> value) {
    if (!host_) return no_engine(), 0;
    // Without a value only the error text is cleared; with one, the error text is left as
    // set_state left it.
    if (value) host_->set_state(*value);
    else platform::set_last_com_error({});
    return host_->state();
}

bool ScriptEngine::allow_ui(std::optional<bool> flag) {
    if (!host_) return no_engine(), false;
    if (flag) host_->set_allow_ui(*flag);
    platform::set_last_com_error({});
    return host_->allow_ui();
}

intptr_t ScriptEngine::site_hwnd(std::optional<intptr_t> hwnd) {
    if (!host_) return no_engine(), 0;
    if (hwnd) host_->set_site_window(*hwnd);
    platform::set_last_com_error({});
    return host_->site_window();
}

void ScriptEngine::add_code(std::string_view code) {
    if (!host_) return no_engine();
    host_->add_code(u16(code));
}

}  // namespace json
