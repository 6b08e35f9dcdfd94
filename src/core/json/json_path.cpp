/*
 * Walks paths over the value tree. PathReader turns the path into key and index steps one at a
 * time, working from a copy of the path with its escaping backslashes removed. parse_json_path
 * collects those steps into owned PathStep values. resolve_path follows the steps and only reads
 * the tree, while create_path builds whatever a step finds missing.
 */
#include "core/json/json_path.h"

namespace json {

namespace {
inline bool is_path_special(char16_t c) { return c == u'.' || c == u'[' || c == u']' || c == u'\\'; }
}  // namespace

int32_t read_path_index(std::u16string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    int64_t v = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        v = v * 10 + (t[i] - u'0');
        // Clamping at one past INT32_MAX keeps long digit runs from overflowing, and lets
        // "-2147483648" come out as exactly INT32_MIN.
        if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

PathReader::PathReader(std::u16string_view path) : path_(path) { resolved_.reserve(path.size()); }

// Separators are copied into resolved_ as well, so a key is the view from segment_ up to the
// separator. For "a.b[2]" the '.' yields key "a", the '[' yields key "b", and the ']' yields index
// 2, read from index_start_. An empty segment, as in "a..b", yields no step.
bool PathReader::next(Step& step) {
    while (!done_) {
        if (pos_ >= path_.size()) {
            done_ = true;
            // Text after the last separator becomes the final key step.
            if (resolved_.size() > segment_) {
                step = Step{PATH_KEY, std::u16string_view(resolved_).substr(segment_), 0};
                return true;
            }
            return false;
        }
        char16_t c = path_[pos_];
        // An escaped special character goes into the key and never acts as a separator.
        if (c == u'\\' && pos_ + 1 < path_.size() && is_path_special(path_[pos_ + 1])) {
            resolved_.push_back(path_[pos_ + 1]);
            pos_ += 2;
            continue;
        }
        ++pos_;
        // `resolved_` never outgrows the path it was reserved for, so views
        // into it stay valid while it grows.
        std::u16string_view r(resolved_.data(), resolved_.size());
        size_t from = segment_;
        if (c == u'.') {
            resolved_.push_back(c);
            segment_ = resolved_.size();
            if (r.size() > from) {
                step = Step{PATH_KEY, r.substr(from), 0};
                return true;
            }
        } else if (c == u'[') {
            resolved_.push_back(c);
            segment_ = index_start_ = resolved_.size();
            bracket_ = true;
            if (r.size() > from) {
                step = Step{PATH_KEY, r.substr(from), 0};
                return true;
            }
        } else if (c == u']') {
            resolved_.push_back(c);
            segment_ = resolved_.size();
            if (bracket_) {
                step = Step{PATH_INDEX, {}, read_path_index(r.substr(index_start_))};
                return true;
            }
        } else {
            resolved_.push_back(c);
        }
    }
    return false;
}

std::vector<PathStep> parse_json_path(std::u16string_view path) {
    std::vector<PathStep> steps;
    PathReader reader(path);
    PathReader::Step s;
    while (reader.next(s)) steps.push_back(PathStep{s.kind, std::u16string(s.key), s.index});
    return steps;
}

// A key step on a non-object ends the walk with nullptr; index steps are left to child_at.
JsonNode* resolve_path(JsonNode* node, std::u16string_view path) {
    if (!node) return nullptr;
    PathReader reader(path);
    PathReader::Step s;
    JsonNode* cur = node;
    while (reader.next(s)) {
        if (s.kind == PATH_KEY) {
            cur = cur->type == JSON_OBJECT ? map_find(cur->value.map, s.key) : nullptr;
        } else {
            cur = child_at(cur, s.index);
        }
        if (!cur) return nullptr;
    }
    return cur;
}

// An empty path returns `node` unchanged, even when it is nullptr.
JsonNode* create_path(JsonNode* node, std::u16string_view path) {
    PathReader reader(path);
    PathReader::Step s;
    JsonNode* cur = node;
    while (reader.next(s)) {
        if (!cur) return nullptr;
        if (s.kind == PATH_KEY) {
            to_object(cur);
            // A missing map after to_object means the conversion could not allocate.
            if (!cur->value.map) return nullptr;
            uint32_t h = key_hash(s.key);
            JsonNode* member = map_find_hashed(cur->value.map, s.key, h);
            if (!member) {
                member = new_null_node();
                // If the member cannot be added, cur becomes nullptr, so the next step or the
                // final return gives nullptr.
                if (member && !set_member_node_hashed(cur, s.key, h, member, nullptr)) {
                    release(member);
                    member = nullptr;
                }
            }
            cur = member;
        } else {
            to_array(cur);
            JsonVector* v = cur->value.vec;
            if (!v || s.index < 0) return nullptr;
            // The array is padded with nulls until the index exists: index 3 on an empty array
            // appends four nulls, and the last one is returned.
            while (v->count <= static_cast<uint32_t>(s.index)) {
                JsonNode* pad = new_null_node();
                if (!pad) return nullptr;
                if (!append_child(cur, pad)) {
                    release(pad);
                    return nullptr;
                }
            }
            cur = v->items[s.index];
        }
    }
    return cur;
}

}  // namespace json
