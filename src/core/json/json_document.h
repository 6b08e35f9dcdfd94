// JsonDocument: the launcher's own JSON engine.
//
// An instance is a counted handle to one node of a JSON value tree; copies
// share the node. Methods name the value they work on by a path relative to
// that node: keys separated by dots, 0-based indexes in square brackets
// ("a.b[2].c"); an index on an object picks its n-th member in key order; a
// backslash makes a following '.', '[', ']' or backslash part of the key.
// An empty path names the instance's own value.
//
// Every method that takes or gives text comes twice: the plain name works
// with code page 936 text (std::string), the `_w` name with UTF-16
// (char16_t). Texts are read up to their first NUL. `assign_members` and
// `append_items` exist in the plain form only.
//
// Nothing here throws or fails loudly: a missing path or a value of another
// kind gives the empty result of the method (-1 for a type, false, 0, an
// empty text, an empty instance). Changing methods first make their path,
// turning values of the wrong kind on the way into the container they need.
// Lookups share the document's nodes; stored values and copies are deep
// copies.
//
// One tree (and every instance sharing its nodes) is used from one thread
// at a time; only copying and dropping instances is safe across threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_types.h"

namespace json {

struct JsonNode;



class JsonDocument {
public:
    JsonDocument() noexcept = default;  // empty: holds no value
    JsonDocument(const JsonDocument& other) noexcept;
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(const JsonDocument& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    ~JsonDocument();

    // ---- instances, parsing and writing ----

    // Holds a new empty object; with a text, parses it into that object.
    // False when the text does not parse (the node is left emptied) or the
    // object cannot be made (the old value is then kept).
    bool reset(std::string_view text = {}, bool decode_u = false);
    bool reset_w(std::u16string_view text = {}, bool decode_u = false);
    // Drops the held value; the instance is empty afterwards.
    void clear();
    // The held node, borrowed (no reference added); nullptr when empty.
    JsonNode* native_node() const noexcept;
    // Holds `node` (one more reference); nullptr changes nothing.
    void attach_node(JsonNode* node);

    // New values attached to nothing; an empty instance when out of memory.
    JsonDocument make_object() const;
    JsonDocument make_array() const;
    JsonDocument make_null() const;
    JsonDocument make_bool(bool flag) const;
    JsonDocument make_string_w(std::u16string_view text) const;
    JsonDocument make_string(std::string_view text) const;
    JsonDocument make_float(double value) const;
    JsonDocument make_integer(int64_t value) const;

    // Parses into the held node in place (every instance sharing it sees the
    // new value); an empty instance gets a new object first. An empty text
    // answers true and changes nothing.
    bool parse_w(std::u16string_view text, bool decode_u = false);
    bool parse(std::string_view text, bool decode_u = false);

    // The value at the path as JSON text: compact, or with CR LF breaks and
    // TAB indents; strings escaped unless `escape` is off. Empty text when
    // the path names nothing.
    std::u16string serialize_w(std::u16string_view path = {}, bool pretty = false, bool escape = true) const;
    std::string serialize(std::string_view path = {}, bool pretty = false, bool escape = true) const;

    // ---- access by path ----

    // JsonType code; -1 when missing (and for a raw literal: see has_path).
    int32_t type_at(std::string_view path = {}) const;
    int32_t type_at_w(std::u16string_view path = {}) const;
    // The array or object holding the value; empty for a root.
    JsonDocument parent_of(std::string_view path = {}) const;
    JsonDocument parent_of_w(std::u16string_view path = {}) const;
    // Members of an object or items of an array; 0 otherwise.
    int32_t count_at(std::string_view path = {}) const;
    int32_t count_at_w(std::u16string_view path = {}) const;
    // The held value leaves its container and stays held here as a root.
    void detach();
    bool remove_key_w(std::u16string_view path, std::u16string_view key);
    bool remove_key(std::string_view path, std::string_view key);
    bool remove_item(std::string_view path, int32_t index);
    bool remove_item_w(std::u16string_view path, int32_t index);
    // Empties the value in place: containers lose their children, strings
    // become empty, numbers 0, booleans false; the kind stays.
    void empty_at(std::string_view path = {});
    void empty_at_w(std::u16string_view path = {});
    // Stores a deep copy of `source`'s value as member `key` of the value at
    // the path (turned into an object when it is not one).
    bool set_member(std::string_view path, std::string_view key, const JsonDocument& source);
    bool set_member_w(std::u16string_view path, std::u16string_view key, const JsonDocument& source);
    JsonDocument member_at(std::string_view path, std::string_view key) const;
    JsonDocument member_at_w(std::u16string_view path, std::u16string_view key) const;
    // The key under which the value is stored; empty for roots and items.
    std::u16string key_name_at_w(std::u16string_view path = {}) const;
    std::string key_name_at(std::string_view path = {}) const;
    bool append_copy(std::string_view path, const JsonDocument& source);
    bool append_copy_w(std::u16string_view path, const JsonDocument& source);
    // 0 <= index <= count; index == count appends.
    bool insert_copy(std::string_view path, int32_t index, const JsonDocument& source);
    bool insert_copy_w(std::u16string_view path, int32_t index, const JsonDocument& source);
    // Item `index` of an array, or member `index` (key order) of an object.
    JsonDocument item_at(std::string_view path, int32_t index) const;
    JsonDocument item_at_w(std::u16string_view path, int32_t index) const;
    // Replaces item `index`, or pads with nulls up to it.
    bool set_item(std::string_view path, int32_t index, const JsonDocument& source);
    bool set_item_w(std::u16string_view path, int32_t index, const JsonDocument& source);
    // True when the path has a step and every step names a value.
    bool has_path_w(std::u16string_view path) const;
    bool has_path(std::string_view path) const;
    // Makes the path (missing steps become nulls) and answers its value.
    JsonDocument get_or_create(std::string_view path);
    JsonDocument get_or_create_w(std::u16string_view path);
    bool set_string(std::string_view path, std::string_view text);
    bool set_string_w(std::u16string_view path, std::u16string_view text);
    bool set_null_w(std::u16string_view path = {});
    bool set_null(std::string_view path = {});
    bool set_bool_w(std::u16string_view path, bool flag);
    bool set_bool(std::string_view path, bool flag);
    bool set_float_w(std::u16string_view path, double value);
    bool set_float(std::string_view path, double value);
    bool set_integer_w(std::u16string_view path, int64_t value);
    bool set_integer(std::string_view path, int64_t value);
    // The literal kept with a null, boolean, number or raw value ("1.50" as
    // read); empty for strings and containers.
    std::string literal_at(std::string_view path = {}) const;
    std::u16string literal_at_w(std::u16string_view path = {}) const;
    std::string get_string(std::string_view path = {}) const;
    std::u16string get_string_w(std::u16string_view path = {}) const;
    bool get_bool_w(std::u16string_view path = {}) const;
    bool get_bool(std::string_view path = {}) const;
    // An integer converted to the nearest double.
    double get_float_w(std::u16string_view path = {}) const;
    double get_float(std::string_view path = {}) const;
    // A float truncated toward zero; INT64_MIN for NaN and out of range.
    int64_t get_integer_w(std::u16string_view path = {}) const;
    int64_t get_integer(std::string_view path = {}) const;
    // An object's keys in key order; `out` is left alone when the value is
    // not an object.
    int32_t key_names_w(std::u16string_view path, std::vector<std::u16string>& out) const;
    int32_t key_names(std::string_view path, std::vector<std::string>& out) const;
    // One instance per member or item; `out` is left alone when there are
    // none.
    int32_t children_w(std::u16string_view path, std::vector<JsonDocument>& out) const;
    int32_t children(std::string_view path, std::vector<JsonDocument>& out) const;
    // A deep copy of the value (a missing path is made, as null, first).
    JsonDocument copy_at_w(std::u16string_view path = {});
    JsonDocument copy_at(std::string_view path = {});

    // ---- key sort and merge ----

    // Sorts an object's key order by a locale-style, case-sensitive
    // collation ("a" < "b" < "C"). False when the value is not an object.
    bool sort_keys_w(std::u16string_view path = {}, bool descending = false);
    bool sort_keys(std::string_view path = {}, bool descending = false);
    // Reads `text` and merges it into the value at the path: objects member
    // by member (new keys only with `add_new`), anything else replaces the
    // member it meets.
    bool merge_text_w(std::u16string_view path, std::u16string_view text, bool decode_u = false,
                      bool add_new = false);
    bool merge_text(std::string_view path, std::string_view text, bool decode_u = false, bool add_new = false);
    // Copies every member of `source`'s object into the object at the path.
    bool assign_members(std::string_view path, const JsonDocument& source);
    // Appends copies of every item of `source`'s array to the array at the path.
    bool append_items(std::string_view path, const JsonDocument& source);

private:
    // Takes over one reference the caller already owns.
    static JsonDocument adopt(JsonNode* node) noexcept;

    JsonNode* node_ = nullptr;
};

}  // namespace json
