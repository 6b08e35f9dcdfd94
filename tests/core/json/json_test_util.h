// Helpers of the JSON engine's tests: a typed picture of a tree.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "core/json/json_document.h"
#include "core/json/detail/json_node.h"

namespace json_test {

// N null, B:true, I:<literal>, F:<literal>, S:"<text>", R:<literal>,
// A[...], O{key:...}; a missing literal shows as <none>.
inline std::u16string dump(const json::JsonNode* n) {
    using namespace json;
    if (!n) return u"<nothing>";
    auto lit = [n]() {
        char16_t buf[kLiteralUnits];
        return n->has_literal() ? std::u16string(n->literal_view(buf)) : std::u16string(u"<none>");
    };
    switch (n->type) {
        case JSON_NULL: return u"N";
        case JSON_BOOL: return n->value.b ? u"B:true" : u"B:false";
        case JSON_INTEGER: return u"I:" + lit();
        case JSON_FLOAT: return u"F:" + lit();
        case JSON_RAW: return u"R:" + lit();
        case JSON_STRING: return u"S:\"" + std::u16string(n->string_view()) + u"\"";
        case JSON_ARRAY: {
            std::u16string out = u"A[";
            for (uint32_t i = 0; i < child_count(n); ++i) {
                if (i) out += u",";
                out += dump(child_at(n, i));
            }
            return out + u"]";
        }
        case JSON_OBJECT: {
            std::u16string out = u"O{";
            for (uint32_t i = 0; i < child_count(n); ++i) {
                const JsonNode* c = child_at(n, i);
                if (i) out += u",";
                out += std::u16string(c->key_view()) + u":" + dump(c);
            }
            return out + u"}";
        }
        default: return u"?";
    }
}

inline std::u16string dump(const json::JsonDocument& d) { return dump(d.native_node()); }

// A short label of a table row for test listings: letters and digits of
// its text, everything else as '_'.
template <typename Char>
std::string label(const Char* text) {
    std::string out;
    for (; *text && out.size() < 32; ++text) {
        auto c = static_cast<uint32_t>(*text);
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        out.push_back(plain ? static_cast<char>(c) : '_');
    }
    return out.empty() ? "empty" : out;
}

// The most memory the process has held at once so far, in bytes (the peak
// working set on Windows, which Wine reads from the kernel's figure; the
// peak resident size elsewhere); 0 when it cannot be read.
inline size_t peak_memory_bytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
#else
    rusage u{};
    return getrusage(RUSAGE_SELF, &u) == 0 ? static_cast<size_t>(u.ru_maxrss) * 1024 : 0;
#endif
}

}  // namespace json_test
