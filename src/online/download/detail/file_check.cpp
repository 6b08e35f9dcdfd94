/*
 * Checks downloaded files: whole-file digests read in 256 KiB blocks through Hash, the size taken
 * from file attributes, a 40-hex-digit test, and whether the bytes read back as JSON or
 * well-formed XML. JSON goes to a strict scanner that is limited to containers. XML goes to
 * XmlCheck, one forward pass that keeps a stack of open element names. The file variants read the
 * file first under a byte cap.
 */
#include "online/download/detail/file_check.h"

#include <windows.h>

#include <vector>

#include "core/json/strict_scan.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "platform/text.h"

namespace online::detail {

std::string file_sha1(std::string_view path) { return file_digest(path, Hash::Kind::sha1); }

std::string file_digest(std::string_view path, Hash::Kind kind) {
    // FILE_SHARE_WRITE lets the file open even while another handle still holds it for writing.
    HANDLE f = CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    Hash sha(kind);
    std::string block(256 * 1024, '\0');
    // If the hash could not be set up, the result is empty even though the file is still read
    // through.
    bool ok = sha.ok();
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        // ReadFile succeeds with zero bytes at end of file, so an empty file yields the digest of
        // no bytes.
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
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967301 bytes.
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

// 64 MiB, the cap on bytes read for an XML check.
constexpr uint64_t kMostCheckedBytes = uint64_t{64} << 20;

std::string_view without_bom(std::string_view bytes) {
    // Only the UTF-8 byte-order mark is stripped. A UTF-16 mark stays, and the check fails on it
    // as non-space text before the root.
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

    // Each '<' is classified by its prefix: processing instruction, comment, CDATA, declaration,
    // end tag or start tag. The longer "<!--" and "<![CDATA[" are tested before "<!", so neither
    // is taken for a document type.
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
                // CDATA is accepted only inside an element.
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
                // An end tag must match the innermost open name exactly, so "<a><b></a>" fails
                // here.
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
                // Names are views into the text, so the text must outlive the checker.
                if (!empty_element) stack_.push_back(name);
            }
        }
        // Empty text, or text holding only space, comments and declarations, fails because no root
        // was seen.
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
        // Starts just after "<!". Brackets nest the internal subset, and quoted text hides any '>'
        // or bracket inside it, so only a '>' at depth 0 ends the declaration.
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
            // No space was consumed since the previous attribute, so <a x="1"y="2"> fails here.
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
            // A raw '<' in a value fails. Only the opening quote character ends the value, so the
            // other kind of quote may appear inside it.
            if (value.find('<') != std::string_view::npos || !references_ok(value)) return false;
            at_ = end + 1;
        }
    }
    // Every '&' starts a reference closed by ';' (a name or a number).
    static bool references_ok(std::string_view text) {
        for (size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
            const size_t end = text.find(';', i);
            // "&;" or an '&' with no later ';' fails. "&amp;" and "&#38;" pass, but the name is
            // never checked against known entities.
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

bool text_reads_as_json(std::string_view bytes) {
    // What is downloaded is an object or a list, never a lone value.
    json::StrictScanOptions options;
    options.container_only = true;
    options.skip_bom = true;
    return json::StrictScan<char>(bytes, options).run();
}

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
        // Only 'A' to 'Z' change; every other byte, including those of multibyte UTF-8, is copied
        // as it is.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace online::detail
