/*
 * A JsonDocument holds one counted reference to a JsonNode, either a tree's root or a node inside
 * some tree, and releases it when it goes. Every narrow-text method widens its path, keys and
 * texts to UTF-16 and forwards to its _w twin. Reading methods find their value with resolve_path
 * and answer a neutral default (empty, 0, false, JSON_RAW) when it is missing. Changing methods
 * find theirs with create_path, which builds the missing steps. Methods that put another
 * document's value into this one insert a deep copy, so the source and the target never share
 * nodes afterwards.
 */
#include "core/json/json_document.h"

#include <cmath>
#include <new>

#include "core/json/detail/json_node.h"
#include "core/json/json_path.h"
#include "core/json/detail/json_reader.h"
#include "core/json/json_text.h"
#include "core/json/json_writer.h"

namespace json {

namespace {

inline std::u16string to16(std::string_view text) { return json_text_to_utf16(text); }
inline std::string from16(std::u16string_view text) { return json_text_from_utf16(text); }
// w is applied to every path, key and text a _w method passes on to the tree routines.
inline std::u16string_view w(std::u16string_view text) { return until_nul(text); }

}  // namespace

// ---------------------------------------------------------------- instances

JsonDocument::JsonDocument(const JsonDocument& other) noexcept : node_(other.node_) {
    // The copy shares the node rather than the tree being copied: changes made through either
    // document show in the other.
    if (node_) add_ref(node_);
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }

JsonDocument& JsonDocument::operator=(const JsonDocument& other) noexcept {
    // The new reference is taken before the old one is dropped, so assigning a document to itself
    // (refs 1: add_ref to 2, release back to 1) never frees the node in between.
    if (other.node_) add_ref(other.node_);
    JsonNode* old = node_;
    node_ = other.node_;
    if (old) release(old);
    return *this;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    // Without this check a self-move would set node_ to nullptr and then release the node it still
    // needs.
    if (this != &other) {
        JsonNode* old = node_;
        node_ = other.node_;
        other.node_ = nullptr;
        if (old) release(old);
    }
    return *this;
}

JsonDocument::~JsonDocument() {
    if (node_) release(node_);
}

JsonDocument JsonDocument::adopt(JsonNode* node) noexcept {
    // Takes over the caller's reference as its own without add_ref, so it suits nodes that were
    // just made; a nullptr gives an empty document.
    JsonDocument d;
    d.node_ = node;
    return d;
}

bool JsonDocument::reset_w(std::u16string_view text, bool decode_u) {
    // The fresh object is made before the old node is released, so running out of memory here
    // leaves the document as it was.
    JsonNode* fresh = new_object_node();
    if (!fresh) return false;
    JsonNode* old = node_;
    node_ = fresh;
    // From here the old content is gone, even when the parse below fails.
    if (old) release(old);
    text = w(text);
    if (text.empty()) return true;
    return parse_json_text(node_, text, decode_u) == JSON_PARSE_OK;
}

bool JsonDocument::reset(std::string_view text, bool decode_u) {
    try {
        // A std::bad_alloc thrown while widening or parsing answers false instead of escaping.
        Utf16Scratch wide(text);
        return reset_w(wide.text(), decode_u);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void JsonDocument::clear() {
    JsonNode* old = node_;
    node_ = nullptr;
    if (old) release(old);
}

JsonNode* JsonDocument::native_node() const noexcept { return node_; }

void JsonDocument::attach_node(JsonNode* node) {
    if (!node) return;
    add_ref(node);
    JsonNode* old = node_;
    node_ = node;
    if (old) release(old);
}

JsonDocument JsonDocument::make_object() const { return adopt(new_object_node()); }
JsonDocument JsonDocument::make_array() const { return adopt(new_array_node()); }
JsonDocument JsonDocument::make_null() const { return adopt(new_null_node()); }
JsonDocument JsonDocument::make_bool(bool flag) const { return adopt(new_bool_node(flag)); }
JsonDocument JsonDocument::make_string_w(std::u16string_view text) const { return adopt(new_string_node(w(text))); }
JsonDocument JsonDocument::make_string(std::string_view text) const { return adopt(new_string_node(to16(text))); }
JsonDocument JsonDocument::make_float(double value) const { return adopt(new_float_node(value)); }
JsonDocument JsonDocument::make_integer(int64_t value) const { return adopt(new_integer_node(value)); }

bool JsonDocument::parse_w(std::u16string_view text, bool decode_u) {
    // Unlike reset_w, an existing node is kept and parse_json_text replaces its content in place,
    // so every document sharing that node sees the new content.
    if (!node_) {
        node_ = new_object_node();
        if (!node_) return false;
    }
    // An empty text leaves the content unchanged and answers true.
    if (text.empty()) return true;  // also a view of no text at all
    return parse_json_text(node_, text, decode_u) == JSON_PARSE_OK;
}

bool JsonDocument::parse(std::string_view text, bool decode_u) {
    try {
        Utf16Scratch wide(text);
        return parse_w(wide.text(), decode_u);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::u16string JsonDocument::serialize_w(std::u16string_view path, bool pretty, bool escape) const {
    JsonNode* n = resolve_path(node_, w(path));
    std::u16string out;
    if (!n) return out;
    try {
        // The output starts at indent level 0; a path that resolves to nothing gives an empty
        // string.
        write_json_value(n, out, pretty, 0, escape);
    } catch (const std::bad_alloc&) {
        // What was written before memory ran out is kept, as a builder that
        // cannot grow drops the rest.
    }
    return out;
}

std::string JsonDocument::serialize(std::string_view path, bool pretty, bool escape) const {
    try {
        // A failure to convert the path or the result also gives an empty string.
        return from16(serialize_w(to16(path), pretty, escape));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ---------------------------------------------------------------- reading

int32_t JsonDocument::type_at_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    // A missing value reports JSON_RAW as well, so has_path is what tells a missing value from a
    // raw one.
    return n ? n->type : JSON_RAW;
}
int32_t JsonDocument::type_at(std::string_view path) const { return type_at_w(to16(path)); }

JsonDocument JsonDocument::parent_of_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    JsonDocument d;
    // The returned document shares the parent node; a root or a missing value gives an empty
    // document.
    if (n && n->parent) d.attach_node(n->parent);
    return d;
}
JsonDocument JsonDocument::parent_of(std::string_view path) const { return parent_of_w(to16(path)); }

int32_t JsonDocument::count_at_w(std::u16string_view path) const {
    // The uint32_t count is narrowed to int32_t; a scalar counts 0.
    return static_cast<int32_t>(child_count(resolve_path(node_, w(path))));
}
int32_t JsonDocument::count_at(std::string_view path) const { return count_at_w(to16(path)); }

JsonDocument JsonDocument::member_at_w(std::u16string_view path, std::u16string_view key) const {
    JsonNode* n = resolve_path(node_, w(path));
    JsonDocument d;
    // The member document shares its node with this tree, so changes through it change this
    // document; a missing key or a path that is not an object gives an empty document.
    if (n && n->type == JSON_OBJECT) d.attach_node(map_find(n->value.map, w(key)));
    return d;
}
JsonDocument JsonDocument::member_at(std::string_view path, std::string_view key) const {
    return member_at_w(to16(path), to16(key));
}

std::u16string JsonDocument::key_name_at_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    // A root and an array item have no key and give an empty string.
    return n ? std::u16string(n->key_view()) : std::u16string();
}
std::string JsonDocument::key_name_at(std::string_view path) const { return from16(key_name_at_w(to16(path))); }

JsonDocument JsonDocument::item_at_w(std::u16string_view path, int32_t index) const {
    JsonDocument d;
    // An index outside 0..count-1, or a path that is no container, gives an empty document.
    d.attach_node(child_at(resolve_path(node_, w(path)), index));
    return d;
}
JsonDocument JsonDocument::item_at(std::string_view path, int32_t index) const { return item_at_w(to16(path), index); }

bool JsonDocument::has_path_w(std::u16string_view path) const {
    path = w(path);
    PathReader reader(path);
    PathReader::Step s;
    // A path from which no step can be read answers false, so has_path only reports values below
    // the root.
    if (!node_ || !reader.next(s)) return false;
    return resolve_path(node_, path) != nullptr;
}
bool JsonDocument::has_path(std::string_view path) const { return has_path_w(to16(path)); }

std::u16string JsonDocument::literal_at_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    if (!n || n->type == JSON_STRING || n->type == JSON_ARRAY || n->type == JSON_OBJECT) return {};
    // A number kept only by its shape is rebuilt into buf; the std::u16string copies it before buf
    // goes out of scope.
    char16_t buf[kLiteralUnits];
    return std::u16string(n->literal_view(buf));
}
std::string JsonDocument::literal_at(std::string_view path) const { return from16(literal_at_w(to16(path))); }

std::u16string JsonDocument::get_string_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    if (!n || n->type != JSON_STRING) return {};
    return std::u16string(n->string_view());
}
std::string JsonDocument::get_string(std::string_view path) const { return from16(get_string_w(to16(path))); }

bool JsonDocument::get_bool_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    // Only a boolean true answers true; the string "true" or the number 1 gives false.
    return n && n->type == JSON_BOOL && n->value.b != 0;
}
bool JsonDocument::get_bool(std::string_view path) const { return get_bool_w(to16(path)); }

double JsonDocument::get_float_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    if (!n) return 0.0;
    if (n->type == JSON_FLOAT) return n->value.f;
    // Integers above 2^53 lose precision: 9007199254740993 comes back as 9007199254740992.0.
    if (n->type == JSON_INTEGER) return static_cast<double>(n->value.i);
    return 0.0;
}
double JsonDocument::get_float(std::string_view path) const { return get_float_w(to16(path)); }

int64_t JsonDocument::get_integer_w(std::u16string_view path) const {
    JsonNode* n = resolve_path(node_, w(path));
    if (!n) return 0;
    if (n->type == JSON_INTEGER) return n->value.i;
    if (n->type == JSON_FLOAT) {
        double f = n->value.f;
        // Integers saturate: out-of-range values (1e400 reads as infinity)
        // give the nearest end of the range. Not-a-number has no nearest
        // end and keeps what the processor's conversion gives.
        if (std::isnan(f)) return INT64_MIN;
        // 9223372036854775808.0 is 2^63, the first double above INT64_MAX; -2^63 itself converts
        // exactly and passes on to the cast below.
        if (f >= 9223372036854775808.0) return INT64_MAX;
        if (f < -9223372036854775808.0) return INT64_MIN;
        // The cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
        return static_cast<int64_t>(f);
    }
    return 0;
}
int64_t JsonDocument::get_integer(std::string_view path) const { return get_integer_w(to16(path)); }

namespace {
// The object at the path, or nullptr when the value is missing or no object.
const JsonMap* object_map(JsonNode* n) { return n && n->type == JSON_OBJECT ? n->value.map : nullptr; }
}  // namespace

int32_t JsonDocument::key_names_w(std::u16string_view path, std::vector<std::u16string>& out) const {
    // Names come in key order, the order of the map's entries; `out` is only replaced when the
    // path is an object, so a missing value leaves it as it was and answers 0.
    const JsonMap* m = object_map(resolve_path(node_, w(path)));
    if (!m) return 0;
    std::vector<std::u16string> names;
    names.reserve(m->entries.count);
    for (uint32_t i = 0; i < m->entries.count; ++i) names.emplace_back(m->entries.items[i]->key_view());
    out = std::move(names);
    return static_cast<int32_t>(m->entries.count);
}
int32_t JsonDocument::key_names(std::string_view path, std::vector<std::string>& out) const {
    const JsonMap* m = object_map(resolve_path(node_, to16(path)));
    if (!m) return 0;
    std::vector<std::string> names;
    names.reserve(m->entries.count);
    // Each key is converted from UTF-16 on its own; the names are gathered in a local vector so
    // `out` is not touched if a conversion throws.
    for (uint32_t i = 0; i < m->entries.count; ++i) names.push_back(from16(m->entries.items[i]->key_view()));
    out = std::move(names);
    return static_cast<int32_t>(m->entries.count);
}

int32_t JsonDocument::children_w(std::u16string_view path, std::vector<JsonDocument>& out) const {
    JsonNode* n = resolve_path(node_, w(path));
    uint32_t count = child_count(n);
    // An empty container answers 0 and leaves `out` untouched instead of clearing it.
    if (count == 0) return 0;
    std::vector<JsonDocument> kids;
    kids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        JsonDocument d;
        // Each child document shares its node with this tree.
        d.attach_node(child_at(n, i));
        kids.push_back(std::move(d));
    }
    out = std::move(kids);
    return static_cast<int32_t>(count);
}
int32_t JsonDocument::children(std::string_view path, std::vector<JsonDocument>& out) const {
    return children_w(to16(path), out);
}

// ---------------------------------------------------------------- changing

void JsonDocument::detach() {
    // An empty document, or one holding a root, is left as it is.
    if (!node_ || !node_->parent) return;
    detach_from_parent(node_);
    // The container's reference goes; this instance keeps its own.
    release(node_);
}

bool JsonDocument::remove_key_w(std::u16string_view path, std::u16string_view key) {
    // create_path builds the path if it is missing before the key is looked for, so a failed
    // removal can still leave new empty steps behind.
    JsonNode* t = create_path(node_, w(path));
    if (!t || t->type != JSON_OBJECT) return false;
    JsonNode* member = map_find(t->value.map, w(key));
    if (!member) return false;
    map_remove_node(t->value.map, member);
    // The parent link is cleared before the release, so any other document still holding the
    // member keeps it alive as a root of its own.
    member->parent = nullptr;
    release(member);
    return true;
}
bool JsonDocument::remove_key(std::string_view path, std::string_view key) { return remove_key_w(to16(path), to16(key)); }

bool JsonDocument::remove_item(std::string_view path, int32_t index) { return remove_item_w(to16(path), index); }
bool JsonDocument::remove_item_w(std::u16string_view path, int32_t index) {
    JsonNode* t = create_path(node_, w(path));
    if (!t || t->type != JSON_ARRAY) return false;
    JsonNode* item = vector_get(t->value.vec, index);
    // vector_get answers nullptr outside 0..count-1, which makes a bad index answer false; a
    // removal shifts the later items down by one.
    if (!item) return false;
    vector_remove_at(t->value.vec, index);
    item->parent = nullptr;
    release(item);
    return true;
}

void JsonDocument::empty_at(std::string_view path) { empty_at_w(to16(path)); }
// A missing path is created first and then emptied.
void JsonDocument::empty_at_w(std::u16string_view path) { empty_content(create_path(node_, w(path))); }

bool JsonDocument::set_member(std::string_view path, std::string_view key, const JsonDocument& source) {
    return set_member_w(to16(path), to16(key), source);
}
bool JsonDocument::set_member_w(std::u16string_view path, std::u16string_view key, const JsonDocument& source) {
    JsonNode* t = create_path(node_, w(path));
    if (!t || !source.node_) return false;
    // The value goes in as a heap copy that keeps its number literals, so later changes to
    // `source` do not reach this document; a copy the target refuses is released.
    JsonNode* copy = deep_copy_node(source.node_);
    if (!copy) return false;
    if (!set_member_node(t, w(key), copy)) {
        release(copy);
        return false;
    }
    return true;
}

bool JsonDocument::append_copy(std::string_view path, const JsonDocument& source) {
    return append_copy_w(to16(path), source);
}
bool JsonDocument::append_copy_w(std::u16string_view path, const JsonDocument& source) {
    JsonNode* t = create_path(node_, w(path));
    if (!t || !source.node_) return false;
    // Appends a deep copy of `source`; when the append fails, the copy is released.
    JsonNode* copy = deep_copy_node(source.node_);
    if (!copy) return false;
    if (!append_child(t, copy)) {
        release(copy);
        return false;
    }
    return true;
}

bool JsonDocument::insert_copy(std::string_view path, int32_t index, const JsonDocument& source) {
    return insert_copy_w(to16(path), index, source);
}
bool JsonDocument::insert_copy_w(std::u16string_view path, int32_t index, const JsonDocument& source) {
    JsonNode* t = create_path(node_, w(path));
    if (!t || !source.node_) return false;
    JsonNode* copy = deep_copy_node(source.node_);
    if (!copy) return false;
    // The target is turned into an array first; the copy's parent is set only after the insert has
    // succeeded.
    to_array(t);
    if (vector_insert_at(t->value.vec, index, copy, nullptr) < 0) {
        release(copy);
        return false;
    }
    copy->parent = t;
    return true;
}

bool JsonDocument::set_item(std::string_view path, int32_t index, const JsonDocument& source) {
    return set_item_w(to16(path), index, source);
}
bool JsonDocument::set_item_w(std::u16string_view path, int32_t index, const JsonDocument& source) {
    JsonNode* t = create_path(node_, w(path));
    if (!t || !source.node_) return false;
    JsonNode* copy = deep_copy_node(source.node_);
    if (!copy) return false;
    to_array(t);
    JsonVector* v = t->value.vec;
    if (index < 0 || !v) {
        release(copy);
        return false;
    }
    // An index inside the array replaces that item in place and keeps its position; the old item's
    // parent is cleared before its release.
    if (static_cast<uint32_t>(index) < v->count) {
        JsonNode* old = v->items[index];
        v->items[index] = copy;
        copy->parent = t;
        old->parent = nullptr;
        release(old);
        return true;
    }
    // An index past the end pads with nulls: with 2 items and index 5, nulls go to 2, 3 and 4 and
    // the copy to 5.
    while (v->count < static_cast<uint32_t>(index)) {
        JsonNode* pad = new_null_node();
        if (!pad || !append_child(t, pad)) {
            if (pad) release(pad);
            release(copy);
            return false;
        }
    }
    if (!append_child(t, copy)) {
        release(copy);
        return false;
    }
    return true;
}

JsonDocument JsonDocument::get_or_create(std::string_view path) { return get_or_create_w(to16(path)); }
JsonDocument JsonDocument::get_or_create_w(std::u16string_view path) {
    JsonDocument d;
    // Builds any missing steps; the returned document shares the node at the path.
    d.attach_node(create_path(node_, w(path)));
    return d;
}

bool JsonDocument::set_string(std::string_view path, std::string_view text) {
    return set_string_w(to16(path), to16(text));
}
bool JsonDocument::set_string_w(std::u16string_view path, std::u16string_view text) {
    JsonNode* t = create_path(node_, w(path));
    // A path that cannot be created answers false.
    return t && set_string_value(t, w(text));
}
bool JsonDocument::set_null_w(std::u16string_view path) { return set_null_value(create_path(node_, w(path))); }
bool JsonDocument::set_null(std::string_view path) { return set_null_w(to16(path)); }
bool JsonDocument::set_bool_w(std::u16string_view path, bool flag) {
    return set_bool_value(create_path(node_, w(path)), flag);
}
bool JsonDocument::set_bool(std::string_view path, bool flag) { return set_bool_w(to16(path), flag); }
bool JsonDocument::set_float_w(std::u16string_view path, double value) {
    return set_float_value(create_path(node_, w(path)), value);
}
bool JsonDocument::set_float(std::string_view path, double value) { return set_float_w(to16(path), value); }
bool JsonDocument::set_integer_w(std::u16string_view path, int64_t value) {
    return set_integer_value(create_path(node_, w(path)), value);
}
bool JsonDocument::set_integer(std::string_view path, int64_t value) { return set_integer_w(to16(path), value); }

JsonDocument JsonDocument::copy_at_w(std::u16string_view path) {
    // create_path means that copying a missing path first creates it in this document; the copy
    // returned lives on the heap and shares nothing with this tree.
    return adopt(deep_copy_node(create_path(node_, w(path))));
}
JsonDocument JsonDocument::copy_at(std::string_view path) { return copy_at_w(to16(path)); }

}  // namespace json
