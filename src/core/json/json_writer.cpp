/*
 * Turns a JSON node tree into text, compact or pretty. write_json_value walks containers with an
 * explicit stack of frames, each holding a container and the index of its next child. open_value
 * writes a scalar whole, or writes a container's opening bracket and raises the shared depth; the
 * loop writes the closing bracket and lowers the depth when a frame runs out of children. Strings
 * go through append_escaped, which copies unescaped runs in one piece.
 */
#include "core/json/json_writer.h"

#include <vector>

namespace json {

namespace {

inline char16_t escape_for(char16_t c) {
    switch (c) {
        case u'\\': return u'\\';
        case u'/': return u'/';
        case u'"': return u'"';
        case 0x08: return u'b';
        case 0x09: return u't';
        case 0x0A: return u'n';
        case 0x0D: return u'r';
        case 0x0C: return u'f';
        default: return 0;
    }
}

// Every character below 0x20 is escaped, not only the five with a short
// form: a raw control character is no JSON, and the files this writes must
// read back (the readers decode \u escapes).
inline bool needs_escape(char16_t c) { return c < 0x20 || c == u'\\' || c == u'/' || c == u'"'; }

void append_tabs(std::u16string& out, int depth) {
    if (depth > 0) out.append(static_cast<size_t>(depth), u'\t');
}

void append_string(std::u16string& out, std::u16string_view s, bool escape) {
    out.push_back(u'"');
    if (escape)
        append_escaped(out, s);
    else
        out.append(s);
    out.push_back(u'"');
}

// Writes a scalar whole, or opens a container; answers whether a container
// was opened (and then has children to follow).
bool open_value(const JsonNode* n, std::u16string& out, bool pretty, int& depth, bool escape) {
    switch (n->type) {
        case JSON_NULL: out.append(u"null"); return false;
        case JSON_BOOL: out.append(n->value.b ? u"true" : u"false"); return false;
        case JSON_STRING: append_string(out, n->string_view(), escape); return false;
        case JSON_FLOAT:
        case JSON_INTEGER:
            if (n->has_literal()) {
                char16_t buf[kLiteralUnits];
                out.append(n->literal_view(buf));
            } else {
                // Emptied numbers have lost their literal; they hold 0.
                char16_t buf[40];
                size_t len = n->type == JSON_FLOAT ? format_float_literal(n->value.f, buf)
                                                   : format_integer_literal(n->value.i, buf);
                out.append(buf, len);
            }
            return false;
        case JSON_RAW:
            if (n->has_literal())
                out.append(n->literal_view(nullptr));  // raw texts are kept
            else
                out.append(u"null");
            return false;
        case JSON_ARRAY:
            if (!n->value.vec) return false;
            out.push_back(u'[');
            ++depth;
            return true;
        case JSON_OBJECT:
            if (!n->value.map) return false;
            out.push_back(u'{');
            if (pretty) out.append(u"\r\n");
            ++depth;
            return true;
        default: return false;
    }
}

}  // namespace

// `run` marks where the current unescaped stretch began, and each escape first flushes s[run, i):
// for ab"c this writes ab, then \", then c by the final append.
void append_escaped(std::u16string& out, std::u16string_view s) {
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (!needs_escape(c)) continue;
        out.append(s.data() + run, i - run);
        out.push_back(u'\\');
        if (char16_t short_form = escape_for(c)) {
            out.push_back(short_form);
        } else {
            static constexpr char16_t kHex[] = u"0123456789abcdef";
            out.append(u"u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
}

std::u16string escape_json_string(std::u16string_view text) {
    std::u16string out;
    // Room for the text plus an eighth more for escapes; the string still grows if more are
    // needed.
    out.reserve(text.size() + text.size() / 8 + 2);
    append_escaped(out, text);
    return out;
}

void write_json_value(const JsonNode* node, std::u16string& out, bool pretty, int depth, bool escape) {
    if (!node) return;
    struct Frame {
        const JsonNode* node;
        uint32_t next;
    };
    // A scalar is written whole here and needs no stack.
    if (!open_value(node, out, pretty, depth, escape)) return;
    std::vector<Frame> stack;
    stack.push_back({node, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        const JsonNode* c = f.node;
        bool is_object = c->type == JSON_OBJECT;
        uint32_t count = child_count(c);
        // A frame with no children left closes. Pretty output of {"a":1,"b":[2,3]} comes out as {,
        // CR LF, TAB "a":1, CR LF, TAB "b":[2,3], CR LF, }, with the closing brace at the depth of
        // the opening one.
        if (f.next >= count) {
            // Members end with their line break; the last one has it too.
            if (is_object && pretty && count > 0) out.append(u"\r\n");
            --depth;
            if (is_object) {
                if (pretty) append_tabs(out, depth);
                out.push_back(u'}');
            } else {
                out.push_back(u']');
            }
            stack.pop_back();
            continue;
        }
        // The frame's index is advanced before any push, since push_back can move the stack and
        // leave `f` dangling.
        uint32_t i = f.next++;
        const JsonNode* child = child_at(c, i);
        if (i > 0) {
            out.push_back(u',');
            if (is_object && pretty) out.append(u"\r\n");
        }
        if (is_object) {
            if (pretty) append_tabs(out, depth);
            append_string(out, child->key_view(), escape);
            out.push_back(u':');
        }
        // A child container is pushed and written from its first child on the next turns; its
        // parent resumes after it closes.
        if (open_value(child, out, pretty, depth, escape)) stack.push_back({child, 0});
    }
}

}  // namespace json
