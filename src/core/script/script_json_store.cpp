/*
 * Keeps one JSON document as the value of a script variable inside a script engine that runs the
 * store prelude, and reads or changes it by building script source text and evaluating it. Every
 * path-taking method first calls resolve(), which checks the path and turns it into a script
 * expression; an invalid path returns false, 0, an empty string or SCRIPT_JSON_OTHER without
 * evaluating anything. Strings written as text go in through marked_literal, and reads undo the
 * mark with unmark_text or unmark_json. parse() and init() replace the engine, so references taken
 * earlier through engine() or copies keep the old one.
 */
#include "core/script/script_json_store.h"

#include <unordered_map>

#include "core/script/detail/script_common.h"
#include "core/script/detail/script_prelude.h"
#include "platform/script_host.h"
#include "platform/text.h"

namespace json {

using detail::eval;
using detail::eval_bool;
using detail::eval_number;
using detail::eval_text;
using detail::from_engine;
using detail::to_engine;
using platform::quote_script_string;
using platform::ScriptWant;

namespace {

// Strings stored as text hold their backslashes as this character (str_Code);
// every read maps it back.
constexpr char16_t kBackslashMark = 0x2400;

// A text as a script string literal whose value holds the text's backslashes
// as the mark.
std::u16string marked_literal(std::string_view text) {
    // Converting to UTF-16 first lets the mark replace each backslash code unit one for one.
    std::u16string t = to_engine(text);
    for (auto& c : t)
        if (c == u'\\') c = kBackslashMark;
    // No backslash of the text reaches the quoting, so none can be read as an escape; e.g. C:\x is
    // stored as C:, the mark, x.
    return quote_script_string(t);
}

// set, push and set_element splice this expression into their statements for every is_json write.
std::u16string json_value(std::string_view text) { return detail::json_parse_expression(text); }

// Whether code page 936 holds the character as it is (no "?", no look-alike).
bool code_page_holds(char16_t c, std::unordered_map<char16_t, bool>& known) {
    // ASCII survives the code page unchanged, so it needs no round trip.
    if (c < 0x80) return true;
    if (c >= 0xD800 && c <= 0xDFFF) return false;  // half of a character beyond the code page's reach
    // Results are cached per unmark_json call, because each new character costs a conversion there
    // and back.
    auto it = known.find(c);
    if (it != known.end()) return it->second;
    const std::u16string one(1, c);
    // Held only when the round trip through code page 936 gives the same unit back; a "?" or a
    // look-alike fails the comparison.
    const bool held = platform::gbk_to_u16(from_engine(one)) == one;
    known.emplace(c, held);
    return held;
}

// Marks back to backslashes in plain text...
std::string unmark_text(std::u16string t) {
    // Plain text has no escaping, so each mark becomes a single backslash.
    for (auto& c : t)
        if (c == kBackslashMark) c = u'\\';
    return from_engine(t);
}

// ...and to the JSON escape of a backslash in JSON text. A character code
// page 936 lacks stands only inside a string there, where its \u escape
// says the same: the text reads back whole instead of with "?" (a name
// another program stored so).
std::string unmark_json(const std::u16string& t) {
    std::u16string out;
    out.reserve(t.size());
    std::unordered_map<char16_t, bool> known;
    for (char16_t c : t) {
        // A mark becomes an escaped backslash, so a stored a, mark, b reads back as the JSON
        // string "a\\b".
        if (c == kBackslashMark) {
            out += u"\\\\";
        } else if (code_page_holds(c, known)) {
            out.push_back(c);
        } else {
            static const char16_t kHex[] = u"0123456789abcdef";
            out += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
        }
    }
    return from_engine(out);
}

std::u16string json_text_of(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& expression) {
    // The result still holds marks; every caller passes it to unmark_json or unmark_text.
    return eval_text(host, u"JSON.stringify(" + expression + u")");
}

// E.g. p "da.list" and index 2 give da.list[2].
std::u16string element(const std::u16string& p, int index) { return p + u"[" + detail::decimal(index) + u"]"; }

}  // namespace

ScriptJsonStore::ScriptJsonStore() : variable_("da") { init(); }

// Leaves host_ null; get_object and get_element_object follow it with parse(), which makes the
// engine.
ScriptJsonStore::ScriptJsonStore(NoEngine) : variable_("da") {}

// Drops only this instance's reference; the engine lives while copies or engine() results hold it.
ScriptJsonStore::~ScriptJsonStore() { release(); }

void ScriptJsonStore::release() { host_.reset(); }

void ScriptJsonStore::init() {
    // Releasing the old reference first means that, when it was the last one, the old engine is
    // gone before the new one is made.
    host_.reset();
    // The start statement makes the variable an empty object, str_Code the same character as
    // kBackslashMark (9216 is 0x2400) and str_reg a global pattern for it.
    host_ = detail::make_engine(
        com_.ok(), script_json_store_prelude(),
        u"var " + to_engine(variable_) + u" = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')");
}

bool ScriptJsonStore::parse(std::string_view text) {
    // Always a fresh engine, so a failed parse leaves no trace of the earlier document.
    init();
    return detail::parse_into(host_, variable_, text);
}

// Keeps the engine, so the prelude functions and str_Code stay defined.
bool ScriptJsonStore::clear() { return eval_bool(host_, to_engine(variable_) + u" = {}"); }

std::string ScriptJsonStore::to_json() const { return unmark_json(json_text_of(host_, to_engine(variable_))); }

namespace {

// resolve_path on the engine's side of the text: P for `path`, and whether it
// names a non-null value. False in `valid` when the path is not a member path.
struct Resolved {
    bool valid = false;
    bool not_null = false;
    std::u16string p;
};

Resolved resolve(const std::shared_ptr<platform::ScriptHost>& host, const std::string& variable,
                 std::string_view path) {
    Resolved r;
    std::u16string p = to_engine(path);
    // Rejected before any evaluation; the reason is recorded as the last COM error.
    if (!detail::is_member_path(p)) {
        platform::set_last_com_error(u"not a member path: " + p);
        return r;
    }
    r.valid = true;
    // A path that already starts with the variable name and names a non-null value is used as
    // given, so a path returned by resolve_path can be passed straight back in.
    if (path.compare(0, variable.size(), variable) == 0 && eval_bool(host, p + u" != null")) {
        r.p = p;
        r.not_null = true;
        return r;
    }
    // Also reached for a prefixed path whose value is null or missing.
    detail::path_expression(variable, path, r.p);
    r.not_null = eval_bool(host, r.p + u" != null");
    return r;
}

}  // namespace

bool ScriptJsonStore::resolve_path(std::string& path) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // The path is rewritten even when the value is null, so the caller still gets the expression
    // to assign to.
    path = from_engine(r.p);
    return r.not_null;
}

bool ScriptJsonStore::set(std::string_view path, std::string_view value, bool is_json) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // Text always replaces the old value, whatever its type.
    if (!is_json) return eval_bool(host_, r.p + u" = " + marked_literal(value));
    std::u16string j = json_value(value.empty() ? std::string_view("{}") : value);
    // Existing value: get__extend merges, e.g. [1] with [2] gives [1,2] and {x:1} with {y:2} gives
    // {x:1,y:2}; a non-object on either side is replaced.
    if (r.not_null) return eval_bool(host_, r.p + u" = get__extend(" + r.p + u", " + j + u")");
    return eval_bool(host_, r.p + u" = " + j);
}

bool ScriptJsonStore::set_eval(std::string_view path, std::string_view expression) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // The parentheses keep the expression whole, so "1, 2" assigns 2 and an object literal is not
    // read as a block.
    return eval_bool(host_, r.p + u" = (" + to_engine(expression) + u")");
}

ScriptJsonType ScriptJsonStore::type_of(std::string_view path) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return SCRIPT_JSON_OTHER;
    // The store's get__type gives 0 for null or undefined, 1 boolean, 2 number, 4 plain object, 5
    // array, 6 string and -1 otherwise; the number is cast straight to ScriptJsonType.
    auto result = eval(host_, u"get__type(" + r.p + u")", ScriptWant::number);
    if (!result.ok) return SCRIPT_JSON_OTHER;
    return static_cast<ScriptJsonType>(static_cast<int>(result.number));
}

std::string ScriptJsonStore::get_text(std::string_view path, bool as_json) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return {};
    if (as_json) return unmark_json(json_text_of(host_, r.p));
    return unmark_text(eval_text(host_, u"(" + r.p + u").toString()"));
}

int ScriptJsonStore::member_names(std::vector<std::string>& names, std::string_view path) const {
    names.clear();
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return 0;
    // Each name comes back as length:name, so {a:1, bc:2} gives "1:a2:bc"; anything but a plain
    // object gives an empty text.
    std::u16string encoded = eval_text(host_, u"get__names(" + r.p + u")");
    // One unit replaces one unit, so the length prefixes still match after unmarking.
    for (auto& c : encoded)
        if (c == kBackslashMark) c = u'\\';
    names = detail::decode_names(encoded);
    return static_cast<int>(names.size());
}

int ScriptJsonStore::array_length(std::string_view path) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return 0;
    // The store's get__count gives an array's length and 0 for any other value.
    return static_cast<int>(eval_number(host_, u"get__count(" + r.p + u")"));
}

ScriptJsonStore ScriptJsonStore::get_object(std::string_view path) const {
    ScriptJsonStore out{NoEngine{}};
    // The value is copied through JSON text, so later changes to the result never reach this
    // store.
    out.parse(to_json_at(path));
    return out;
}

bool ScriptJsonStore::push(std::string_view item, std::string_view path, bool is_json) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // Any value that is not an array, an object included, is replaced by an empty array before the
    // push.
    std::u16string make_array =
        u"if (Object.prototype.toString.call(" + r.p + u") != '[object Array]') { " + r.p + u" = new Array() } ";
    if (is_json) {
        // Parsed first: text that does not parse changes nothing.
        return eval_bool(host_, u"(function (item) { " + make_array + u"return " + r.p + u".push(item); })(" +
                                    json_value(item) + u")");
    }
    return eval_bool(host_, make_array + r.p + u".push(" + marked_literal(item) + u")");
}

ScriptJsonStore ScriptJsonStore::get_element_object(int index, std::string_view path) const {
    ScriptJsonStore out{NoEngine{}};
    Resolved r = resolve(host_, variable_, path);
    // An invalid path hands parse() an empty text.
    out.parse(r.valid ? unmark_json(json_text_of(host_, element(r.p, index))) : std::string());
    return out;
}

std::string ScriptJsonStore::get_element_text(int index, std::string_view path, bool as_json) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return {};
    if (as_json) return unmark_json(json_text_of(host_, element(r.p, index)));
    return unmark_text(eval_text(host_, u"(" + element(r.p, index) + u").toString()"));
}

bool ScriptJsonStore::set_element(int index, std::string_view path, std::string_view value, bool is_json) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // No merge here, unlike set; an index past the end leaves holes that stringify writes as null.
    return eval_bool(host_, element(r.p, index) + u" = " + (is_json ? json_value(value) : marked_literal(value)));
}

bool ScriptJsonStore::remove_element(int index, std::string_view path) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // splice removes one element and moves the later ones down one place.
    return eval_bool(host_, r.p + u".splice(" + detail::decimal(index) + u", 1)");
}

bool ScriptJsonStore::remove(std::string_view path) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    // delete removes the member itself, so stringify and get__names no longer see it.
    return eval_bool(host_, u"delete " + r.p);
}

bool ScriptJsonStore::set_number(std::string_view path, int64_t value) {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return false;
    return eval_bool(host_, r.p + u" = " + detail::decimal(value));
}

double ScriptJsonStore::get_number(std::string_view path) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return 0;
    return eval_number(host_, r.p);
}

std::string ScriptJsonStore::to_json_at(std::string_view path) const {
    Resolved r = resolve(host_, variable_, path);
    if (!r.valid) return {};
    return unmark_json(json_text_of(host_, r.p));
}

}  // namespace json
