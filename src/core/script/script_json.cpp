/*
 * Implements ScriptJson by building small JScript statements around the instance's variable name
 * and running them in its private engine through the detail helpers. Most operations first turn
 * the path into an expression with path_expression(), so a refused path ends them before any code
 * runs. Values enter either as quoted string literals or as JSON text wrapped in a JSON.parse
 * call, never as raw code. parse() and init() replace the whole engine, so a copy that shared the
 * old engine keeps the old value. get_object() and the element getters return new instances with
 * engines of their own, filled by parsing JSON text.
 */
#include "core/script/script_json.h"

#include "core/script/detail/script_common.h"
#include "core/script/detail/script_prelude.h"
#include "platform/script_host.h"

namespace json {

using detail::eval;
using detail::eval_bool;
using detail::eval_number;
using detail::eval_text;
using detail::from_engine;
using detail::to_engine;
using platform::quote_script_string;
using platform::ScriptWant;

std::string escape_script_text(std::string_view text) {
    return from_engine(platform::escape_script_string(to_engine(text)));
}

std::string script_literal(std::string_view text) { return "'" + escape_script_text(text) + "'"; }

// escape_script_text keeps a data name such as "a'b" or "x].y" inside one quoted bracket step,
// which is_member_path then accepts as a single step.
std::string member_step(std::string_view name) { return "['" + escape_script_text(name) + "']"; }

namespace {

// A text as a script string literal.
std::u16string literal(std::string_view text) { return quote_script_string(to_engine(text)); }

// The JSON value of a text: handed over as a string, parsed by the engine.
std::u16string json_value(std::string_view text) { return detail::json_parse_expression(text); }

}  // namespace

ScriptJson::ScriptJson() : variable_("da") { init(); }

// host_ stays null here; the callers in this file call parse() at once, and parse() runs init().
ScriptJson::ScriptJson(NoEngine) : variable_("da") {}

ScriptJson::~ScriptJson() { release(); }

void ScriptJson::release() { host_.reset(); }

void ScriptJson::init() {
    // The old reference is dropped before a new engine is made; if creation fails host_ stays null
    // and every later call records the missing engine.
    host_.reset();
    host_ = detail::make_engine(com_.ok(), script_json_prelude(), u"var " + to_engine(variable_) + u"={}");
}

bool ScriptJson::parse(std::string_view text) {
    // init() comes first, so a failed parse leaves a fresh engine whose variable is null, not the
    // previous value.
    init();
    return detail::parse_into(host_, variable_, text);
}

std::string ScriptJson::to_json() const {
    return from_engine(eval_text(host_, u"JSON.stringify(" + to_engine(variable_) + u")"));
}

void ScriptJson::set_member(std::string_view path, std::string_view value, bool is_json) {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return;
    // With is_json, an empty value becomes "{}", so set_member(p, "", true) stores an empty
    // object. JSON that does not parse makes the right-hand side throw, and the member keeps its
    // old value.
    if (is_json) eval(host_, e + u"=" + json_value(value.empty() ? std::string_view("{}") : value), ScriptWant::nothing);
    else eval(host_, e + u"=" + literal(value), ScriptWant::nothing);
}

void ScriptJson::set_member_json(std::string_view path, std::string_view json_text) {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return;
    eval(host_, e + u"=" + json_value(json_text), ScriptWant::nothing);
}

void ScriptJson::set_member_number(std::string_view path, int64_t value) {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return;
    // The number is written as decimal text into the code; values beyond 2^53 are rounded by the
    // engine's double-precision numbers.
    eval(host_, e + u"=" + detail::decimal(value), ScriptWant::nothing);
}

double ScriptJson::get_number(std::string_view path) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return 0;
    return eval_number(host_, e);
}

std::string ScriptJson::get_member_json(std::string_view path) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return {};
    return from_engine(eval_text(host_, u"JSON.stringify(" + e + u")"));
}

std::string ScriptJson::get_text(std::string_view path, bool as_json) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return {};
    if (as_json) return from_engine(eval_text(host_, u"JSON.stringify(" + e + u")"));
    // Numbers come back as the engine's number and are written as decimal
    // text here; everything else as the table in script_host.h says.
    return from_engine(eval_text(host_, e));
}

ScriptJson ScriptJson::get_object(std::string_view path) const {
    // The copy travels as JSON text, so the new instance shares no engine with this one; a missing
    // member leaves its value null.
    ScriptJson out{NoEngine{}};
    out.parse(get_text(path, true));
    return out;
}

int ScriptJson::count(std::string_view path) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return 0;
    // get__count comes from the prelude; its result is truncated to int.
    return static_cast<int>(eval_number(host_, u"get__count(" + e + u")"));
}

void ScriptJson::push(std::string_view item, std::string_view path, bool is_json) {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return;
    // Object.prototype.toString gives '[object Array]' only for real arrays, unlike typeof; a
    // missing or non-array target is replaced by a new empty array, losing what it held.
    std::u16string make_array =
        u"if (Object.prototype.toString.call(" + e + u") != '[object Array]') { " + e + u"=new Array();} ";
    if (is_json) {
        // The item is parsed first, so text that does not parse changes nothing.
        eval(host_, u"(function (item) { " + make_array + e + u".push(item); })(" + json_value(item) + u")",
             ScriptWant::nothing);
    } else {
        eval(host_, make_array + e + u".push(" + literal(item) + u")", ScriptWant::nothing);
    }
}

ScriptJson ScriptJson::get_element_object(int index, std::string_view path) const {
    ScriptJson out{NoEngine{}};
    std::u16string e;
    std::string text;
    if (detail::path_expression(variable_, path, e))
        text = from_engine(eval_text(host_, u"JSON.stringify(" + e + u"[" + detail::decimal(index) + u"])"));
    out.parse(text);
    return out;
}

std::string ScriptJson::get_element_text(int index, std::string_view path, bool as_json) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return {};
    std::u16string element = e + u"[" + detail::decimal(index) + u"]";
    if (as_json) return from_engine(eval_text(host_, u"JSON.stringify(" + element + u")"));
    return from_engine(eval_text(host_, element));
}

void ScriptJson::set_element(int index, std::string_view value, bool is_json) {
    // Works on the root value only and checks no path; index 2 gives the expression da[2].
    std::u16string element = to_engine(variable_) + u"[" + detail::decimal(index) + u"]";
    eval(host_, element + u"=" + (is_json ? json_value(value) : literal(value)), ScriptWant::nothing);
}

void ScriptJson::remove_element(int index) {
    // splice(index, 1) removes one element and moves the later ones down; on a root that is not an
    // array the call throws and nothing changes.
    eval(host_, to_engine(variable_) + u".splice(" + detail::decimal(index) + u",1)", ScriptWant::nothing);
}

void ScriptJson::remove_path_element(std::string_view path) {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return;
    // The text before the first "[" names the array and the text inside the brackets gives the
    // index: "mods[2]" gives member "mods" and index "2". A path without "[" does nothing.
    size_t open = path.find('[');
    if (open == std::string_view::npos) return;
    size_t close = path.find(']', open + 1);
    std::string_view member = path.substr(0, open);
    std::string_view index =
        close == std::string_view::npos ? path.substr(open + 1) : path.substr(open + 1, close - open - 1);
    // The array is copied out as JSON, edited in a temporary instance and written back whole,
    // replacing the member.
    ScriptJson temp{NoEngine{}};
    temp.parse(get_text(member, true));
    // index_value gives 0 for text that is not a plain integer, so such a path removes element 0.
    temp.remove_element(detail::index_value(index));
    set_member_json(member, temp.to_json());
}

void ScriptJson::reset(int type) {
    std::u16string v = to_engine(variable_);
    // The var form declares the global again and replaces its value; type codes other than these
    // three leave the value alone.
    if (type == SCRIPT_JSON_NULL || type == SCRIPT_JSON_OBJECT) eval(host_, u"var " + v + u"={}", ScriptWant::nothing);
    else if (type == SCRIPT_JSON_ARRAY) eval(host_, u"var " + v + u"=new Array()", ScriptWant::nothing);
}

void ScriptJson::assign(std::string_view value, bool is_json) {
    eval(host_, to_engine(variable_) + u"=" + (is_json ? json_value(value) : literal(value)), ScriptWant::nothing);
}

bool ScriptJson::has_member(std::string_view path) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return false;
    // The loose != treats undefined like null, so a missing member and a null one both give false.
    return eval_bool(host_, e + u" !=null");
}

int ScriptJson::member_names(std::vector<std::string>& names, std::string_view path) const {
    names.clear();
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return 0;
    // The prelude's get__names text is read by decode_names; a malformed tail cuts the list short.
    names = detail::decode_names(eval_text(host_, u"get__names(" + e + u")"));
    return static_cast<int>(names.size());
}

ScriptJsonType ScriptJson::type_of(std::string_view path) const {
    std::u16string e;
    if (!detail::path_expression(variable_, path, e)) return SCRIPT_JSON_OTHER;
    // A failed call gives SCRIPT_JSON_OTHER; otherwise the prelude's number is cast straight to
    // the enum.
    auto r = eval(host_, u"get__type(" + e + u")", ScriptWant::number);
    if (!r.ok) return SCRIPT_JSON_OTHER;
    return static_cast<ScriptJsonType>(static_cast<int>(r.number));
}

// Plain assignment without var; the value becomes an empty object, as reset(SCRIPT_JSON_OBJECT)
// also makes it.
void ScriptJson::clear() { eval(host_, to_engine(variable_) + u"={}", ScriptWant::nothing); }

}  // namespace json
