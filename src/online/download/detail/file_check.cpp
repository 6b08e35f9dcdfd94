#include "online/download/detail/file_check.h"

#include <windows.h>

#include <cctype>
#include <vector>

#include "core/util/files.h"
#include "core/util/text.h"
#include "platform/text.h"

namespace online::detail {

std::string file_sha1(std::string_view path) { return file_digest(path, Hash::Kind::sha1); }

std::string file_digest(std::string_view path, Hash::Kind kind) {
    HANDLE f = CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    Hash sha(kind);
    std::string block(256 * 1024, '\0');
    bool ok = sha.ok();
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        sha.add(block.data(), got);
    }
    CloseHandle(f);
    return ok ? sha.hex() : std::string();
}

int64_t file_size(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(platform::to_wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool is_sha1_text(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

namespace {

constexpr uint64_t kMostCheckedBytes = uint64_t{64} << 20;

std::string_view without_bom(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that end an XML name where this check looks for one.
bool ends_name(char c) { return is_space(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '\0'; }

// A reader of one XML document for well-formedness only.
class XmlCheck {
public:
    explicit XmlCheck(std::string_view text) : t_(text) {}

    bool run() {
        bool root_seen = false;
        while (at_ < t_.size()) {
            if (t_[at_] != '<') {
                // Text: only space outside the root; references well formed.
                const size_t end = std::min(t_.find('<', at_), t_.size());
                const std::string_view text = t_.substr(at_, end - at_);
                if (stack_.empty()) {
                    for (char c : text)
                        if (!is_space(c)) return false;
                } else if (!references_ok(text)) {
                    return false;
                }
                at_ = end;
                continue;
            }
            if (starts("<?")) {
                if (!skip_past("?>")) return false;
            } else if (starts("<!--")) {
                if (!skip_past("-->")) return false;
            } else if (starts("<![CDATA[")) {
                if (stack_.empty() || !skip_past("]]>")) return false;
            } else if (starts("<!")) {
                // A document type, before the root only; its internal subset
                // is skipped as a whole.
                if (root_seen || !stack_.empty() || !skip_declaration()) return false;
            } else if (starts("</")) {
                at_ += 2;
                const std::string_view name = read_name();
                skip_space();
                if (name.empty() || at_ >= t_.size() || t_[at_] != '>') return false;
                ++at_;
                if (stack_.empty() || stack_.back() != name) return false;
                stack_.pop_back();
            } else {
                if (root_seen && stack_.empty()) return false;  // a second root
                ++at_;
                const std::string_view name = read_name();
                if (name.empty()) return false;
                bool empty_element = false;
                if (!read_attributes(empty_element)) return false;
                root_seen = true;
                if (!empty_element) stack_.push_back(name);
            }
        }
        return root_seen && stack_.empty();
    }

private:
    bool starts(std::string_view s) const { return t_.substr(at_, s.size()) == s; }
    bool skip_past(std::string_view s) {
        const size_t end = t_.find(s, at_);
        if (end == std::string_view::npos) return false;
        at_ = end + s.size();
        return true;
    }
    void skip_space() {
        while (at_ < t_.size() && is_space(t_[at_])) ++at_;
    }
    std::string_view read_name() {
        const size_t from = at_;
        while (at_ < t_.size() && !ends_name(t_[at_]) && t_[at_] != '"' && t_[at_] != '\'') ++at_;
        return t_.substr(from, at_ - from);
    }
    bool skip_declaration() {
        int depth = 0;
        char quote = 0;
        for (at_ += 2; at_ < t_.size(); ++at_) {
            const char c = t_[at_];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (--depth < 0) return false;
            } else if (c == '>' && depth == 0) {
                ++at_;
                return true;
            }
        }
        return false;
    }
    bool read_attributes(bool& empty_element) {
        for (;;) {
            const size_t before = at_;
            skip_space();
            if (at_ >= t_.size()) return false;
            if (t_[at_] == '>') {
                ++at_;
                return true;
            }
            if (starts("/>")) {
                at_ += 2;
                empty_element = true;
                return true;
            }
            if (at_ == before) return false;  // attributes are parted by space
            if (read_name().empty()) return false;
            skip_space();
            if (at_ >= t_.size() || t_[at_] != '=') return false;
            ++at_;
            skip_space();
            if (at_ >= t_.size() || (t_[at_] != '"' && t_[at_] != '\'')) return false;
            const char quote = t_[at_++];
            const size_t end = t_.find(quote, at_);
            if (end == std::string_view::npos) return false;
            const std::string_view value = t_.substr(at_, end - at_);
            if (value.find('<') != std::string_view::npos || !references_ok(value)) return false;
            at_ = end + 1;
        }
    }
    // Every '&' starts a reference closed by ';' (a name or a number).
    static bool references_ok(std::string_view text) {
        for (size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
            const size_t end = text.find(';', i);
            if (end == std::string_view::npos || end == i + 1) return false;
            for (size_t k = i + 1; k < end; ++k)
                if (ends_name(text[k]) || text[k] == '&') return false;
        }
        return true;
    }

    std::string_view t_;
    size_t at_ = 0;
    std::vector<std::string_view> stack_;
};

}  // namespace

namespace {

// One pass over a JSON text by the standard's grammar, with a stack of the
// open containers and nothing else: no tree is built, so the check costs
// the text's bytes and no more. The launcher's own reader is lenient (it
// stops at the end of the first document and takes unquoted words); what
// it would read past is what this check is for.
class JsonCheck {
public:
    explicit JsonCheck(std::string_view text) : t_(text) {}

    bool run() {
        skip_blanks();
        // What is downloaded is an object or a list, never a lone value.
        if (at_ >= t_.size() || (t_[at_] != '{' && t_[at_] != '[')) return false;
        Want want = Want::value;
        for (;;) {
            skip_blanks();
            if (at_ >= t_.size()) return false;  // something is still open
            const char c = t_[at_];
            switch (want) {
                case Want::value:
                case Want::value_or_close:
                    if (c == ']' && want == Want::value_or_close) {
                        if (!close(']')) return false;
                        want = Want::comma_or_close;
                    } else if (c == '{' || c == '[') {
                        if (open_.size() >= kMostDepth) return false;
                        open_.push_back(c);
                        ++at_;
                        want = c == '{' ? Want::key_or_close : Want::value_or_close;
                    } else {
                        if (!scalar()) return false;
                        want = Want::comma_or_close;
                    }
                    break;
                case Want::key_or_close:
                case Want::key:
                    if (c == '}' && want == Want::key_or_close) {
                        if (!close('}')) return false;
                        want = Want::comma_or_close;
                    } else {
                        if (c != '"' || !string()) return false;
                        want = Want::colon;
                    }
                    break;
                case Want::colon:
                    if (c != ':') return false;
                    ++at_;
                    want = Want::value;
                    break;
                case Want::comma_or_close:
                    if (c == ',') {
                        ++at_;
                        want = open_.back() == '{' ? Want::key : Want::value;
                    } else if (!close(c)) {
                        return false;
                    }
                    break;
            }
            if (open_.empty()) {
                // The document has ended: nothing but blanks may follow.
                skip_blanks();
                return at_ == t_.size();
            }
        }
    }

private:
    // The depth the program's JSON reader refuses to pass.
    static constexpr size_t kMostDepth = 1000;
    enum class Want { value, value_or_close, key_or_close, key, colon, comma_or_close };

    bool close(char c) {
        const char opener = c == '}' ? '{' : c == ']' ? '[' : 0;
        if (opener == 0 || open_.empty() || open_.back() != opener) return false;
        open_.pop_back();
        ++at_;
        return true;
    }
    void skip_blanks() {
        while (at_ < t_.size() && is_space(t_[at_])) ++at_;
    }
    bool digits() {
        const size_t from = at_;
        while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') ++at_;
        return at_ > from;
    }
    bool literal(std::string_view word) {
        if (t_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool scalar() {
        const char c = t_[at_];
        if (c == '"') return string();
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        if (c == '-') ++at_;
        if (at_ >= t_.size()) return false;
        if (t_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        if (at_ < t_.size() && t_[at_] == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            ++at_;
            if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-')) ++at_;
            if (!digits()) return false;
        }
        return true;
    }
    // A string at the opening quote; control characters (a NUL above all)
    // never stand in one unescaped.
    bool string() {
        for (++at_; at_ < t_.size(); ++at_) {
            const unsigned char c = static_cast<unsigned char>(t_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (++at_ >= t_.size()) return false;
            const char e = t_[at_];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k) {
                    if (++at_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[at_]))) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }

    std::string_view t_;
    size_t at_ = 0;
    std::vector<char> open_;
};

}  // namespace

bool text_reads_as_json(std::string_view bytes) { return JsonCheck(without_bom(bytes)).run(); }

bool text_reads_as_xml(std::string_view bytes) { return XmlCheck(without_bom(bytes)).run(); }

bool file_reads_as_json(std::string_view path, uint64_t max_bytes) {
    bool ok = false;
    const std::string bytes = util::read_file(path, &ok, max_bytes);
    return ok && text_reads_as_json(bytes);
}

bool file_reads_as_xml(std::string_view path) {
    bool ok = false;
    const std::string bytes = util::read_file(path, &ok, kMostCheckedBytes);
    return ok && text_reads_as_xml(bytes);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace online::detail
